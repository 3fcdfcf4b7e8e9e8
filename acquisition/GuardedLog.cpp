/*
 * Forwards each line to the wrapped log and counts, instead of passing on, any exception it
 * throws.
 */
#include "acquisition/GuardedLog.h"

namespace zuva::acquisition {

void GuardedLog::addlogfile(const std::string& message, recording::Severity severity) {
    try {
        log_.addlogfile(message, severity);
    } catch (...) {
        ++failedWrites_;
    }
}

}  // namespace zuva::acquisition
