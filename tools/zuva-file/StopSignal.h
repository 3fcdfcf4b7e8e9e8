#pragma once

namespace zuva::tools {

// SIGINT and SIGTERM ask zuva-file's long conversions to stop: the handler only
// notes the signal; the conversions look at it between blocks of records and
// before each file they write, remove what they began and end with one line.
class StopSignal {
public:
    // Installs the handlers (once, at the start of main).
    static void install();
    static bool requested();
    // 128 + the signal's number: the exit status of a conversion stopped by it.
    static int exitStatus();
    // "SIGINT" or "SIGTERM".
    static const char* name();
};

}  // namespace zuva::tools
