#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "network/MqttConnection.h"

namespace zuva::network {
namespace {

// A TCP listener on 127.0.0.1 that takes every connection and never sends a byte:
// a hung broker, or a port that is no MQTT broker's.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    const int client = ::accept(fd_, nullptr, nullptr);
                    if (client >= 0) clients_.push_back(client);
                }
            }
        });
    }
    ~SilentListener() {
        stop_ = true;
        thread_.join();
        for (int c : clients_) ::close(c);
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> clients_;
    std::thread thread_;
};

class Failures final : public MqttConnection::Handler {
public:
    void connected() override {}
    void connectionFailed(MqttConnection::Failure kind, const std::string& reason) override {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.emplace_back(kind, reason);
    }
    void published(int) override {}
    void message(const std::string&, const std::string&) override {}
    void idle() override {}
    std::vector<std::pair<MqttConnection::Failure, std::string>> wait(std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!failures_.empty()) return failures_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    // The failures a connection with options `o` reports first (none within a minute: empty).
    static std::vector<std::pair<MqttConnection::Failure, std::string>> of(const MqttConnection::Options& o) {
        Failures handler;
        MqttConnection connection(o, handler);
        connection.start();
        auto failures = handler.wait(std::chrono::seconds(60));
        connection.stop();
        return failures;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<MqttConnection::Failure, std::string>> failures_;
};

struct SilentBrokerCase {
    const char* name;
    std::chrono::milliseconds connectTimeout;
    int keepAliveSeconds;
    int seconds;  // what the message says
};

void PrintTo(const SilentBrokerCase& c, std::ostream* os) {
    *os << "connect time-out " << c.connectTimeout.count() << " ms, keep-alive " << c.keepAliveSeconds << " s";
}

class SilentBroker : public ::testing::TestWithParam<SilentBrokerCase> {};

// The connect time-out, and the keep-alive time when it is the shorter: the line says
// which broker gave no answer within how long, never "Unknown error".
TEST_P(SilentBroker, SaysNoAnswerFromTheBrokerWithinTheTimeOut) {
    SilentListener listener;
    MqttConnection::Options o;
    o.host = "127.0.0.1";
    o.port = listener.port();
    o.clientId = "silent-test";
    o.connectTimeout = GetParam().connectTimeout;
    o.keepAliveSeconds = GetParam().keepAliveSeconds;
    const auto failures = Failures::of(o);
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures[0].first, MqttConnection::Failure::Unreachable);
    EXPECT_EQ(failures[0].second, "accepts connections but does not answer: no answer from 127.0.0.1:" +
                                      std::to_string(listener.port()) + " within " +
                                      std::to_string(GetParam().seconds) + " s");
}

// A port nobody listens on is told at once, as the system says it.
TEST(MqttConnectionTest, AClosedPortIsRefusedAtOnce) {
    int port = 0;
    {
        SilentListener gone;
        port = gone.port();
    }
    MqttConnection::Options o;
    o.host = "127.0.0.1";
    o.port = port;
    o.clientId = "closed-port-test";
    const auto failures = Failures::of(o);
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures[0].second, "cannot connect: Connection refused");
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentBroker,
                         ::testing::Values(SilentBrokerCase{"ConnectTimeOut", std::chrono::milliseconds(2000), 10, 2},
                                           SilentBrokerCase{"KeepAliveFirst", std::chrono::milliseconds(15000), 5, 5}),
                         [](const ::testing::TestParamInfo<SilentBrokerCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zuva::network
