#pragma once

#include <string>

#include "recording/Severity.h"

namespace zuva::recording {

// Where every part of the program writes its event-log messages, each with the
// severity its writer gives it (information unless said). The program's
// implementation is EventLog ("zuva.log" plus the ten-line list); tests record them.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void addlogfile(const std::string& message, Severity severity = Severity::Info) = 0;
};

}  // namespace zuva::recording
