#pragma once

// A client as programs that fetch data files use one (curl with a large buffer, a
// script's HTTP library): one kept-alive connection, the request written once, the
// answer's header read, the body's room reserved from its Content-Length and filled
// by large reads straight into it. cpp-httplib's own client reads 4 KiB at a time and
// grows the body as it goes, which measures that client rather than the server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zuva::bench {

class LoopbackHttpClient {
public:
    explicit LoopbackHttpClient(int port) : port_(port) {}
    ~LoopbackHttpClient() { close(); }
    LoopbackHttpClient(const LoopbackHttpClient&) = delete;
    LoopbackHttpClient& operator=(const LoopbackHttpClient&) = delete;

    // GET `target`; the status (0 when the exchange failed) and the body in `body`.
    int get(const std::string& target, std::string& body) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd_ < 0 && !connect()) return 0;
            const int status = exchange(target, body);
            if (status != 0) return status;
            close();  // the server ended the kept-alive connection: once more on a new one
        }
        return 0;
    }

    // Reads exactly `size` bytes from a connected socket into `out` with large reads.
    static bool readExactly(int fd, std::string& out, std::size_t size) {
        out.resize(size);
        std::size_t have = 0;
        while (have < size) {
            const std::size_t want = std::min(kReadSize, size - have);
            const ssize_t n = ::recv(fd, out.data() + have, want, 0);
            if (n <= 0) return false;
            have += static_cast<std::size_t>(n);
        }
        return true;
    }

    static int connectTo(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }

    static constexpr std::size_t kReadSize = 1u << 20;

private:
    bool connect() {
        fd_ = connectTo(port_);
        pending_.clear();
        return fd_ >= 0;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int exchange(const std::string& target, std::string& body) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
        // The header, with whatever part of the body came with it.
        std::size_t end;
        char chunk[16384];
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0 || pending_.size() > 65536) return 0;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
        const std::string head = pending_.substr(0, end);
        const std::size_t lengthAt = lowered(head).find("\r\ncontent-length:");
        if (head.compare(0, 9, "HTTP/1.1 ") != 0 || lengthAt == std::string::npos) return 0;
        const int status = std::atoi(head.c_str() + 9);
        const std::size_t size = std::strtoull(head.c_str() + lengthAt + 17, nullptr, 10);
        const std::size_t early = std::min(size, pending_.size() - end - 4);
        body.resize(size);
        std::memcpy(body.data(), pending_.data() + end + 4, early);
        pending_.erase(0, end + 4 + early);
        std::size_t have = early;
        while (have < size) {
            const ssize_t n = ::recv(fd_, body.data() + have, std::min(kReadSize, size - have), 0);
            if (n <= 0) return 0;
            have += static_cast<std::size_t>(n);
        }
        return status;
    }

    static std::string lowered(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    int port_;
    int fd_ = -1;
    std::string pending_;
};

}  // namespace zuva::bench
