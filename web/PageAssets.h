#pragma once

#include <string>
#include <string_view>

namespace zuva::web {

// The pages of zuva-web and the script and style they share; everything a page
// needs comes from this program, nothing from elsewhere.
class PageAssets {
public:
    static std::string statusPage(const std::string& title);
    // `code`: three letters, checked by the caller.
    static std::string stationPage(const std::string& title, const std::string& code);
    static std::string_view script();
    static std::string_view style();

    // Text made safe to stand in HTML.
    static std::string escape(std::string_view text);
};

}  // namespace zuva::web
