#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuva::settings {

// The known name closest to a misspelt one, letter case ignored (as the settings
// file ignores it): the fewest single-letter insertions, deletions, changes or
// swaps of two neighbours. "" when there are no names.
class NearestName {
public:
    static std::string find(std::string_view name, const std::vector<std::string>& known);
    static std::size_t distance(std::string_view a, std::string_view b);
};

}  // namespace zuva::settings
