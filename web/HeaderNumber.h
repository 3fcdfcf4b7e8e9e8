#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zuva::web {

// The number an IAGA-2002 header text begins with ("40.137", "254.763", "1682",
// "0.00390625 second") as a JSON number; null when it begins with none or is not finite.
nlohmann::json headerNumber(const std::string& text);

}  // namespace zuva::web
