#pragma once

#include <string>
#include <utility>

namespace zuva::recording {

// An output file written under a passing name (e.g. "x.zuv.txt.part") that takes
// its final name only once it is whole: an output stopped half-way (a signal, a
// full disk) leaves no half file under the final name, and an older whole file of
// that name stays as it was. Removed with the object unless kept.
class PassingFile {
public:
    explicit PassingFile(std::string path) : path_(std::move(path)) {}
    ~PassingFile();
    PassingFile(const PassingFile&) = delete;
    PassingFile& operator=(const PassingFile&) = delete;

    const std::string& path() const { return path_; }
    // Gives it its final name (replacing a file of that name); throws IoError when
    // the rename fails (the passing file is then removed with the object).
    void keepAs(const std::string& finalName);

private:
    std::string path_;
    bool kept_ = false;
};

}  // namespace zuva::recording
