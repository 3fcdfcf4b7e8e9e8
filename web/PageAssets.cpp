/*
 * Serves the built-in page texts with the title and station code filled in after HTML escaping,
 * and hands out the shared script and style unchanged.
 */
#include "web/PageAssets.h"

namespace zuva::web {

namespace assets {
extern const std::string_view status_html;
extern const std::string_view station_html;
extern const std::string_view zuva_js;
extern const std::string_view zuva_css;
}  // namespace assets

namespace {

// Replaces every occurrence of key. The search resumes after the inserted value, so a value that
// itself contains the key is not filled again.
std::string fill(std::string_view page, std::string_view key, const std::string& value) {
    std::string out(page);
    for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
        out.replace(at, key.size(), value);
    return out;
}

}  // namespace

// Escapes the five characters that can end text or a quoted attribute value in HTML; every other
// byte passes unchanged.
std::string PageAssets::escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string PageAssets::statusPage(const std::string& title) {
    return fill(assets::status_html, "{{TITLE}}", escape(title));
}

std::string PageAssets::stationPage(const std::string& title, const std::string& code) {
    // The title is filled in first, then the code, each escaped.
    return fill(fill(assets::station_html, "{{TITLE}}", escape(title)), "{{CODE}}", escape(code));
}

std::string_view PageAssets::script() { return assets::zuva_js; }
std::string_view PageAssets::style() { return assets::zuva_css; }

}  // namespace zuva::web
