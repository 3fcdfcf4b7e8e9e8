/*
 * Returns the first reason found, in order: empty path, stat failure, directory, not a regular
 * file, unreadable. An empty string means the path can be used.
 */
#include "settings/GivenSettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zuva::settings {

std::string GivenSettingsFile::problem(const std::string& path) {
    const std::string named = "the settings file " + path + " named by --config";
    if (path.empty()) return "--config needs the path of a settings file";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a missing file gets its own wording. Other stat errors, such as EACCES on a parent
        // directory, show strerror.
        if (errno == ENOENT) return named + " does not exist";
        return named + " cannot be used: " + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return named + " is a directory";
    if (!S_ISREG(st.st_mode)) return named + " is not a regular file";
    // access() checks read permission with the real user and group IDs.
    if (::access(path.c_str(), R_OK) != 0) return named + " cannot be read: " + std::strerror(errno);
    return "";
}

}  // namespace zuva::settings
