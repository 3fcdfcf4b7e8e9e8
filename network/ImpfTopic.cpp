/*
 * Builds the station's MQTT topic strings from a station code and takes incoming topics apart
 * again. parse, statusCode and answerCode share one splitter and one code check. The builders
 * lower-case the code, while the readers accept only codes that are already lower case.
 */
#include "network/ImpfTopic.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zuva::network {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Splits at every slash and keeps empty parts: "a//b" gives three parts, a trailing slash gives an
// empty last part, and an empty topic gives one empty part. The part counts checked below
// therefore count slashes exactly.
std::vector<std::string> split(const std::string& topic) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const auto slash = topic.find('/', begin);
        // On the last part slash is npos, so the length is huge and substr takes the rest of the
        // string.
        parts.push_back(topic.substr(begin, slash - begin));
        if (slash == std::string::npos) break;
        begin = slash + 1;
    }
    return parts;
}

// Exactly three characters, each lower case by std::islower; "ABC" or "ab" fail.
bool isCode(const std::string& code) {
    return code.size() == 3 &&
           std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::islower(c) != 0; });
}

}  // namespace

std::string ImpfTopic::request(const std::string& code) { return "zuva/" + lower(code) + "/request"; }

std::string ImpfTopic::answer(const std::string& code) { return "zuva/" + lower(code) + "/answer"; }

// For example, data("ABC", Second, 2) gives "impf/abc/pt1s/2/xyzs"; the elements here are always
// xyzs.
std::string ImpfTopic::data(const std::string& code, products::Interval interval, int level) {
    return "impf/" + lower(code) + (interval == products::Interval::Second ? "/pt1s/" : "/pt1m/") +
           std::to_string(level) + "/xyzs";
}

std::string ImpfTopic::status(const std::string& code) { return "zuva/" + lower(code) + "/status"; }

std::string ImpfTopic::log(const std::string& code) { return "zuva/" + lower(code) + "/log"; }

std::optional<ImpfTopic> ImpfTopic::parse(const std::string& topic) {
    const auto parts = split(topic);
    // Traced: "impf/abc/pt1m/3/xyz" passes every check and yields code abc, Minute, level 3 and
    // elements xyz.
    if (parts.size() != 5 || parts[0] != "impf" || !isCode(parts[1])) return std::nullopt;
    ImpfTopic t;
    t.code = parts[1];
    if (parts[2] == "pt1s") {
        t.interval = products::Interval::Second;
    } else if (parts[2] == "pt1m") {
        t.interval = products::Interval::Minute;
    } else {
        return std::nullopt;
    }
    // The level must be one digit from 1 to 4; "0", "5" or "12" are rejected.
    if (parts[3].size() != 1 || parts[3][0] < '1' || parts[3][0] > '4') return std::nullopt;
    t.level = parts[3][0] - '0';
    // Elements are one to four characters, each from the listed set; repeats are not checked.
    if (parts[4].empty() || parts[4].size() > 4 || parts[4].find_first_not_of("xyzsfhdi") != std::string::npos)
        return std::nullopt;
    t.elements = parts[4];
    return t;
}

std::string ImpfTopic::statusCode(const std::string& topic) {
    const auto parts = split(topic);
    if (parts.size() != 3 || parts[0] != "zuva" || parts[2] != "status" || !isCode(parts[1])) return {};
    return parts[1];
}

std::string ImpfTopic::answerCode(const std::string& topic) {
    const auto parts = split(topic);
    if (parts.size() != 3 || parts[0] != "zuva" || parts[2] != "answer" || !isCode(parts[1])) return {};
    return parts[1];
}

}  // namespace zuva::network
