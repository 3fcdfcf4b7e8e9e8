#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fakes/HeldGate.h"
#include "settings/AtomicFileWriter.h"

namespace zuva::fakes {

// A file writer that holds the worker at its first file until the test opens the
// gate, and notes the thread each file is written on; the files themselves are
// written as the program writes them.
struct HeldFileWriter {
    int operator()(const std::string& path, std::string_view bytes) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        if (holdFirst.exchange(false)) gate.pass();
        return settings::AtomicFileWriter::replace(path, bytes);
    }
    std::vector<std::thread::id> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }
    HeldGate gate;
    std::atomic<bool> holdFirst{true};
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

}  // namespace zuva::fakes
