#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zuva::network {

// Untrusted JSON text read with nlohmann-json's SAX interface: text longer than
// `maxBytes` is refused before it is read, and nesting deeper than `maxDepth` ends the
// parse at once, so a hostile message costs neither stack nor memory beyond its size.
// Refuses anything that is not one complete JSON value; `problem` then says why.
class BoundedJson {
public:
    static constexpr std::size_t kMaxBytes = 4u * 1024u * 1024u;
    static constexpr std::size_t kMaxDepth = 32;

    static std::optional<nlohmann::json> parse(std::string_view text, std::string& problem,
                                               std::size_t maxBytes = kMaxBytes, std::size_t maxDepth = kMaxDepth);
};

}  // namespace zuva::network
