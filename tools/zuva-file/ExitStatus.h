#pragma once

namespace zuva::tools {

// The exit statuses of zuva-file's commands (a stopped conversion ends with
// StopSignal::exitStatus(), 128 + the signal).
inline constexpr int kOk = 0;         // done
inline constexpr int kFileError = 1;  // a file missing, unreadable or not writable; the broker failed
inline constexpr int kUsage = 2;      // the command line is wrong
inline constexpr int kBadData = 3;    // input that cannot be read or converted, a file that breaks a rule

}  // namespace zuva::tools
