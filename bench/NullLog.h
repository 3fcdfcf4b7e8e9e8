#pragma once

#include <string>

#include "recording/LogSink.h"

namespace zuva::bench {

// Drops the event-log lines of the parts measured: writing them is no part of the figure.
struct NullLog final : recording::LogSink {
    void addlogfile(const std::string&, recording::Severity) override {}
};

}  // namespace zuva::bench
