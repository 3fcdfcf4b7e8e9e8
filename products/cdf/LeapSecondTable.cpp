#include "products/cdf/LeapSecondTable.h"

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "recording/UtcCalendar.h"

namespace zuva::products::cdf {

namespace {

constexpr std::int64_t kNtpToPosix = 2208988800;  // seconds from 1900-01-01 to 1970-01-01

// The IERS list as of Bulletin C 71: NTP seconds of each step and TAI - UTC from then.
constexpr std::int64_t kBuiltIn[][2] = {
    {2272060800, 10}, {2287785600, 11}, {2303683200, 12}, {2335219200, 13}, {2366755200, 14}, {2398291200, 15},
    {2429913600, 16}, {2461449600, 17}, {2492985600, 18}, {2524521600, 19}, {2571782400, 20}, {2603318400, 21},
    {2634854400, 22}, {2698012800, 23}, {2776982400, 24}, {2840140800, 25}, {2871676800, 26}, {2918937600, 27},
    {2950473600, 28}, {2982009600, 29}, {3029443200, 30}, {3076704000, 31}, {3124137600, 32}, {3345062400, 33},
    {3439756800, 34}, {3550089600, 35}, {3644697600, 36}, {3692217600, 37}};
constexpr std::int64_t kBuiltInExpiry = 3991593600;

bool number(std::string_view s, std::int64_t& out) {
    return !s.empty() && std::from_chars(s.data(), s.data() + s.size(), out).ec == std::errc{};
}

}  // namespace

LeapSecondTable LeapSecondTable::builtIn() {
    LeapSecondTable t;
    for (const auto& row : kBuiltIn) t.steps_.push_back({row[0] - kNtpToPosix, static_cast<int>(row[1])});
    t.expires_ = kBuiltInExpiry - kNtpToPosix;
    t.source_ = "the built-in list";
    return t;
}

std::optional<LeapSecondTable> LeapSecondTable::parse(std::string_view text) {
    LeapSecondTable t;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("#@", 0) == 0) {
            std::istringstream words(line.substr(2));
            std::string w;
            std::int64_t v = 0;
            if (words >> w && number(w, v)) t.expires_ = v - kNtpToPosix;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string a, b;
        std::int64_t ntp = 0, offset = 0;
        if (!(words >> a >> b) || !number(a, ntp) || !number(b, offset)) return std::nullopt;
        if (!t.steps_.empty() && (ntp - kNtpToPosix <= t.steps_.back().utc || offset != t.steps_.back().taiMinusUtc + 1))
            return std::nullopt;
        t.steps_.push_back({ntp - kNtpToPosix, static_cast<int>(offset)});
    }
    if (t.steps_.empty() || t.steps_.front().taiMinusUtc != 10) return std::nullopt;
    return t;
}

LeapSecondTable LeapSecondTable::load(const std::string& path, std::int64_t now, std::string& warning) {
    LeapSecondTable chosen = builtIn();
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream all;
        all << in.rdbuf();
        if (auto listed = parse(all.str())) {
            const bool more = listed->steps_.size() > chosen.steps_.size() ||
                              (listed->steps_.size() == chosen.steps_.size() && listed->expires_ >= chosen.expires_);
            if (more) {
                chosen = std::move(*listed);
                chosen.source_ = path;
            }
        }
    }
    warning.clear();
    if (chosen.expires_ != 0 && chosen.expires_ < now)
        warning = "Leap seconds: " + chosen.source_ + " expired on " +
                  recording::UtcCalendar::dateText(chosen.expires_) + "; it is used as it stands (its last leap second: " +
                  recording::UtcCalendar::dateText(chosen.steps_.back().utc) + ")";
    return chosen;
}

const LeapSecondTable& LeapSecondTable::system(std::int64_t now, std::string& warning) {
    static std::once_flag once;
    static LeapSecondTable table;
    warning.clear();
    std::call_once(once, [&] { table = load(kSystemList, now, warning); });
    return table;
}

int LeapSecondTable::taiMinusUtc(std::int64_t utc) const {
    int offset = 10;
    for (const Step& s : steps_) {
        if (s.utc > utc) break;
        offset = s.taiMinusUtc;
    }
    return offset;
}

std::int32_t LeapSecondTable::lastStepDay() const {
    if (steps_.empty()) return 0;
    const recording::UtcDateTime d = recording::UtcCalendar::fromEpoch(steps_.back().utc);
    return d.year * 10000 + d.month * 100 + d.day;
}

}  // namespace zuva::products::cdf
