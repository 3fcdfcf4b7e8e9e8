/*
 * Starts a chromedriver child process on a free loopback port, waits until it answers, opens one
 * headless Chromium session and drives it with WebDriver JSON requests. Opening pages, running
 * scripts, polling for a condition and taking screenshots all go through call(), which throws when
 * the request fails or the status is not 200 and otherwise returns the answer's value member. The
 * destructor deletes the session, then stops and reaps the child. The temporary directory holds
 * the driver's log and the browser profile.
 */
#pragma once

// Debian's chromium, headless, driven through Debian's chromedriver (the W3C WebDriver
// protocol: JSON over HTTP on a loopback port), for the tests of the pages.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "network/MosquittoBroker.h"
#include "network/NetworkTempDir.h"

namespace zuva::web::testing {

class ChromeDriver {
public:
    static constexpr const char* kDriver = "/usr/bin/chromedriver";
    static constexpr const char* kBrowser = "/usr/bin/chromium";

    // port_ is declared before http_, so it is set before the client is built with it.
    ChromeDriver(int width, int height) : port_(network::testing::freeLoopbackPort()), http_("127.0.0.1", port_) {
        http_.set_read_timeout(120);
        pid_ = ::fork();
        // In the child: stdout and stderr go to a log file in the temporary directory. The exit
        // code is 126 when that log cannot be opened and 127 when the driver cannot be executed.
        // _exit skips the parent's atexit handlers and stream flushes, which the child must not
        // run twice.
        if (pid_ == 0) {
            const std::string log = profile_.file("chromedriver.log");
            if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(126);
            const std::string portArg = "--port=" + std::to_string(port_);
            ::execl(kDriver, "chromedriver", portArg.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Polls the driver's status endpoint every 100 ms for up to 60 seconds before giving up.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (true) {
            if (auto r = http_.Get("/status"); r && r->status == 200) break;
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("chromedriver did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // As root, chromium needs --no-sandbox; nothing may reach beyond this machine.
        const nlohmann::json args = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                     "--disable-dev-shm-usage", "--hide-scrollbars",
                                     "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                     "--user-data-dir=" + profile_.file("profile")};
        // A new-session request whose alwaysMatch capabilities name the browser binary and its
        // command-line arguments.
        const nlohmann::json caps = {
            {"capabilities", {{"alwaysMatch", {{"goog:chromeOptions", {{"binary", kBrowser}, {"args", args}}}}}}}};
        const auto answer = call("POST", "/session", caps);
        // Every later request path is built on this session prefix.
        session_ = "/session/" + answer["sessionId"].get<std::string>();
    }
    ~ChromeDriver() {
        // Deleting the session first makes the driver close its browser.
        if (!session_.empty()) http_.Delete(session_.c_str());
        // SIGTERM, then waitpid, which reaps the child. With pid_ at -1 (no child) nothing is
        // sent.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ChromeDriver(const ChromeDriver&) = delete;
    ChromeDriver& operator=(const ChromeDriver&) = delete;

    void open(const std::string& url) { call("POST", session_ + "/url", {{"url", url}}); }
    // Runs `script` (a function body) in the page and returns its value.
    nlohmann::json run(const std::string& script) {
        // No arguments are passed, so scripts take everything from the page.
        return call("POST", session_ + "/execute/sync", {{"script", script}, {"args", nlohmann::json::array()}});
    }
    // Polls `script` until it returns true.
    bool waitFor(const std::string& script, std::chrono::seconds limit = std::chrono::seconds(60)) {
        // Polls every 200 ms. Only a JSON true counts, not other truthy values. A last check after
        // the deadline catches a condition met during the final sleep.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (run(script) == true) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return run(script) == true;
    }
    void screenshot(const std::string& path) {
        // The screenshot endpoint returns the PNG as one base64 string.
        const std::string png = decodeBase64(call("GET", session_ + "/screenshot", nullptr).get<std::string>());
        std::ofstream(path, std::ios::binary) << png;
    }

private:
    nlohmann::json call(const std::string& method, const std::string& path, const nlohmann::json& body) {
        // Only GET and POST go through here; the session is deleted directly in the destructor.
        httplib::Result r = method == "GET" ? http_.Get(path.c_str())
                                            : http_.Post(path.c_str(), body.dump(), "application/json");
        if (!r) throw std::runtime_error("chromedriver " + path + ": " + httplib::to_string(r.error()));
        const auto j = nlohmann::json::parse(r->body);
        // The driver's error answer is cut to 400 characters for the exception message.
        if (r->status != 200) throw std::runtime_error("chromedriver " + path + ": " + j.dump().substr(0, 400));
        return j["value"];
    }
    // Each base64 character adds 6 bits, and a byte is emitted whenever 8 are available. Padding
    // and any other characters are skipped. For example, "TWE=": T (19) and W (22) make 12 bits,
    // giving 77 ('M'); E (4) brings the count to 8 again, giving 97 ('a'); the result is "Ma".
    static std::string decodeBase64(const std::string& in) {
        std::string out;
        int bits = 0, value = 0;
        for (char c : in) {
            int d = -1;
            if (c >= 'A' && c <= 'Z') d = c - 'A';
            else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
            else if (c >= '0' && c <= '9') d = c - '0' + 52;
            else if (c == '+') d = 62;
            else if (c == '/') d = 63;
            if (d < 0) continue;
            value = (value << 6) | d;
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out += static_cast<char>((value >> bits) & 0xff);
            }
        }
        return out;
    }

    // Declared first, so it is built before the child process uses its files.
    network::testing::NetworkTempDir profile_;
    int port_;
    httplib::Client http_;
    pid_t pid_ = -1;
    std::string session_;
};

}  // namespace zuva::web::testing
