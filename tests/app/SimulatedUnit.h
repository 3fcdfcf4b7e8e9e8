#pragma once

// zuva-sim run for an end-to-end test: started in the test's folder with its output in
// "<name>.out" and "<name>.err" there, and the port it registered read from its first
// line of output. Killed when the test ends, like every child process.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SimJournal.h"

namespace zuva::app::testing {

// The environment that gives a program the test's folder as its runtime directory, so
// that its ports directory is the test's own.
inline std::vector<std::string> runtimeIn(const std::filesystem::path& dir) {
    return {"XDG_RUNTIME_DIR=" + dir.string()};
}

class SimulatedUnit {
public:
    SimulatedUnit(const std::filesystem::path& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const std::string& name = "sim")
        : errors_(dir / (name + ".err")),
          process_(ZUVA_BIN_DIR "/zuva-sim", args, dir.string(), env, (dir / (name + ".out")).string(),
                   errors_.string()),
          port_(registeredPortOfSim(dir / (name + ".out"))) {}

    // The port it registered; empty when it did not within five seconds.
    const std::string& port() const { return port_; }
    // What it wrote to standard error, for a failure's message.
    std::string errors() const { return readFile(errors_); }
    void signal(int sig) const { process_.signal(sig); }
    int wait(std::chrono::milliseconds limit) { return process_.wait(limit); }
    bool running() { return process_.running(); }

private:
    std::filesystem::path errors_;
    ChildProcess process_;
    std::string port_;
};

}  // namespace zuva::app::testing
