#include "archive/ArchiveLayout.h"

#include "products/IagaFormat.h"

namespace zuva::archive {

bool ArchiveLayout::validCode(std::string_view code) {
    if (code.size() != 3) return false;
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

std::string ArchiveLayout::lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ArchiveLayout::upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<char> ArchiveLayout::typeLetter(std::string_view dataType) {
    if (dataType == "variation") return 'v';
    if (dataType == "provisional") return 'p';
    if (dataType == "quasi-definitive") return 'q';
    if (dataType == "definitive") return 'd';
    return std::nullopt;
}

std::string ArchiveLayout::stationFolder(std::string_view code) const {
    if (!validCode(code)) return {};
    return root_ + "/" + lower(code);
}

std::string ArchiveLayout::dayFile(std::string_view code, std::int64_t dayTime, char typeLetter,
                                   products::Interval interval) const {
    if (!validCode(code)) return {};
    return stationFolder(code) + "/" + products::IagaFormat::fileName(lower(code), dayTime, typeLetter, interval);
}

}  // namespace zuva::archive
