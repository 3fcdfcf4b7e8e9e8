#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording/LogSink.h"

namespace zuva::fakes {

// A log sink that keeps every message in order, and beside it the severity each
// was given. failCount makes the next calls throw as a refused log file write would.
class RecordingLog final : public recording::LogSink {
public:
    void addlogfile(const std::string& message, recording::Severity severity = recording::Severity::Info) override {
        if (failCount > 0) {
            --failCount;
            throw std::runtime_error("I/O error 30");
        }
        lines.push_back(message);
        severities.push_back(severity);
    }
    void clear() {
        lines.clear();
        severities.clear();
    }
    // The severity of the first line that begins with `prefix`; nullopt when none does.
    std::optional<recording::Severity> severityOf(const std::string& prefix) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return severities[i];
        return std::nullopt;
    }

    std::vector<std::string> lines;
    std::vector<recording::Severity> severities;
    int failCount = 0;
};

}  // namespace zuva::fakes
