#include "recording/PassingFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "recording/IoError.h"

namespace zuva::recording {

PassingFile::~PassingFile() {
    if (!kept_) ::unlink(path_.c_str());
}

void PassingFile::keepAs(const std::string& finalName) {
    if (std::rename(path_.c_str(), finalName.c_str()) != 0) throw IoError(errno);
    kept_ = true;
}

}  // namespace zuva::recording
