#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "products/FieldValue.h"

namespace zuva::archive {

// Where the archive keeps what: DIR/<code>/ (the code in lower case) holds the
// station's IAGA-2002 day files, named as the products name them, with the data
// type's first letter (v, p, q, d).
class ArchiveLayout {
public:
    explicit ArchiveLayout(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }

    // Three ASCII letters, any case: the only station codes that ever become a path.
    static bool validCode(std::string_view code);
    static std::string lower(std::string_view text);
    static std::string upper(std::string_view text);
    // The letter of a data type's files: "variation" v, "provisional" p,
    // "quasi-definitive" q, "definitive" d; nullopt for anything else.
    static std::optional<char> typeLetter(std::string_view dataType);

    // The folder of a valid code; empty for any other text.
    std::string stationFolder(std::string_view code) const;
    // The day file of a valid code for the UTC day that holds `dayTime`; empty for an invalid code.
    std::string dayFile(std::string_view code, std::int64_t dayTime, char typeLetter, products::Interval interval) const;

private:
    std::string root_;
};

}  // namespace zuva::archive
