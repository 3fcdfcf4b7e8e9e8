#pragma once

#include <cstdio>
#include <string>

#include "recording/LogSink.h"

namespace zuva::tools {

// The event-log lines of the readers and conversions go to standard error, as "log: ...".
class StderrLog final : public recording::LogSink {
public:
    void addlogfile(const std::string& message, recording::Severity) override {
        std::fprintf(stderr, "log: %s\n", message.c_str());
    }
};

}  // namespace zuva::tools
