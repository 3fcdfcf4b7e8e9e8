#pragma once

// zuva-logger --headless (or zuva-station, the same recorder) recording for a while from a simulated instrument: the
// settings (gain 0, the given rate index, automatic start, data into dir/data) are
// written to dir/zuva.ini, the logger runs in dir with its output in dir/logger.out
// and dir/logger.err, and after `duration` it is stopped with SIGTERM.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "SimulatedUnit.h"

namespace zuva::app::testing {

struct HeadlessRun {
    bool ranToTheEnd = false;  // still running when the time was up
    int exitCode = -1;         // after SIGTERM
};

// The [Config] section of a recorder's settings: the port, gain 0, the rate index,
// the start (automatic with "Yes") and the output directory.
inline std::string recorderSettings(const std::string& port, int rateIndex, const std::filesystem::path& output,
                                    const std::string& start = "Yes") {
    return "[Config]\nComPort=" + port + "\nGain=0\nsensitivity=2,393E-5\nSamplingRate=" + std::to_string(rateIndex) +
           "\nStart=" + start + "\nOutputDirectory=" + output.string() + "\n";
}

// zuva-logger --headless with the settings dir/zuva.ini, run in dir, its output in
// dir/<name>.out and dir/<name>.err.
inline std::unique_ptr<ChildProcess> startHeadless(const std::filesystem::path& dir, const std::vector<std::string>& env,
                                                   const std::string& name = "logger") {
    return std::make_unique<ChildProcess>(
        ZUVA_BIN_DIR "/zuva-logger", std::vector<std::string>{"--headless", "--config", (dir / "zuva.ini").string()},
        dir.string(), env, (dir / (name + ".out")).string(), (dir / (name + ".err")).string());
}

// zuva-logger --headless as startHeadless starts it, still running after `length`, then
// ended by `signal`: within `patience` it exits 0 after SIGTERM, or is killed by SIGKILL.
// Call it inside ASSERT_NO_FATAL_FAILURE.
inline void runHeadlessUntilSignal(const std::filesystem::path& dir, const std::vector<std::string>& env,
                                   const std::string& name, std::chrono::seconds length, int signal,
                                   std::chrono::seconds patience) {
    const std::unique_ptr<ChildProcess> logger = startHeadless(dir, env, name);
    std::this_thread::sleep_for(length);
    ASSERT_TRUE(logger->running()) << readFile(dir / (name + ".err"));
    logger->signal(signal);
    ASSERT_EQ(logger->wait(patience), signal == SIGKILL ? 128 + SIGKILL : 0) << readFile(dir / (name + ".err"));
}

inline HeadlessRun recordHeadlessFor(const std::filesystem::path& dir, const std::vector<std::string>& env,
                                     const std::string& port, int rateIndex, std::chrono::seconds duration,
                                     const std::string& program = "zuva-logger") {
    const std::filesystem::path ini = dir / "zuva.ini";
    std::ofstream(ini) << recorderSettings(port, rateIndex, dir / "data");
    std::vector<std::string> args{"--config", ini.string()};
    if (program == "zuva-logger") args.insert(args.begin(), "--headless");
    ChildProcess logger(ZUVA_BIN_DIR "/" + program, args, dir.string(), env,
                        (dir / "logger.out").string(), (dir / "logger.err").string());
    std::this_thread::sleep_for(duration);
    HeadlessRun run;
    run.ranToTheEnd = logger.running();
    if (!run.ranToTheEnd) return run;
    logger.signal(SIGTERM);
    run.exitCode = logger.wait(std::chrono::seconds(10));
    return run;
}

// A headless recording of `duration` from a simulated unit that runs to the end and
// ends cleanly on SIGTERM; then the unit is stopped, and ends cleanly too. Call it
// inside ASSERT_NO_FATAL_FAILURE.
inline void recordThenStop(SimulatedUnit& sim, const std::filesystem::path& dir, const std::vector<std::string>& env,
                           int rateIndex, std::chrono::seconds duration, const std::string& program = "zuva-logger") {
    const HeadlessRun run = recordHeadlessFor(dir, env, sim.port(), rateIndex, duration, program);
    ASSERT_TRUE(run.ranToTheEnd) << readFile(dir / "logger.err");
    ASSERT_EQ(run.exitCode, 0) << readFile(dir / "logger.err");
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(std::chrono::seconds(5)), 0) << sim.errors();
}

}  // namespace zuva::app::testing
