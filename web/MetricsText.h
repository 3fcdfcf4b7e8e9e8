#pragma once

#include <string>

#include "web/NetworkOverview.h"

namespace zuva::web {

// The overview in Prometheus' text exposition format (version 0.0.4). A value a
// station does not report is left out rather than invented.
class MetricsText {
public:
    static std::string render(const Overview& overview);
    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";
};

}  // namespace zuva::web
