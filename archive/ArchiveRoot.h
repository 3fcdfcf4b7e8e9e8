#pragma once

#include <string>
#include <vector>

#include "archive/Descriptor.h"

namespace zuva::archive {

// The archive's root folder, resolved once when the collector starts (a symbolic
// link given as the root itself is followed then) and held open; every station
// folder below it is opened relative to it without following symbolic links, so
// nothing below the root can lead the archive's writes elsewhere.
class ArchiveRoot {
public:
    // Throws std::runtime_error naming the folder when it cannot be opened.
    explicit ArchiveRoot(const std::string& path);

    // The resolved path, for messages.
    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }

    // The folder of station `code`, made when missing and `create` is set. An invalid
    // descriptor with errno set when it is missing, or refused (ELOOP for a symbolic
    // link, ENOTDIR for anything but a folder).
    Descriptor station(const std::string& code, bool create) const;

    // The station folders present (names that are station codes; no links).
    std::vector<std::string> stations() const;

    // A station code the archive takes as a folder name: 1 to 16 lower-case
    // letters and digits.
    static bool isCode(const std::string& code);

private:
    std::string path_;
    Descriptor fd_;
};

}  // namespace zuva::archive
