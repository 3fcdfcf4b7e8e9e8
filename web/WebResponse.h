#pragma once

#include <string>

#include "web/ResponseBody.h"

namespace zuva::web {

// What a route answers, before the HTTP server sends it.
struct WebResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    ResponseBody body;
    std::string cacheControl = "no-cache";

    static constexpr const char* kText = "text/plain; charset=utf-8";
    static constexpr const char* kJson = "application/json";
    static constexpr const char* kGeoJson = "application/geo+json";
};

}  // namespace zuva::web
