/*
 * Writes one log line to standard error, after the current UTC time in ISO form and the program's
 * name, and flushes it at once.
 */
#include "tools/common/StampedLine.h"

#include <cstdio>
#include <ctime>

namespace zuva::tools {

void stampedLine(const char* program, const std::string& line) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(stderr, "%s %s: %s\n", stamp, program, line.c_str());
    std::fflush(stderr);
}

}  // namespace zuva::tools
