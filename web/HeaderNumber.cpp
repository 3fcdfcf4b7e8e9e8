#include "web/HeaderNumber.h"

#include <cmath>
#include <exception>

namespace zuva::web {

nlohmann::json headerNumber(const std::string& text) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used > 0 && std::isfinite(v)) return v;
    } catch (const std::exception&) {
        // No number at the start, or one out of range.
    }
    return nullptr;
}

}  // namespace zuva::web
