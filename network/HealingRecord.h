#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveRoot.h"
#include "network/SpanRequest.h"

namespace zuva::network {

// What the collector asked one station for and what the station answered, kept in
// the station's archive folder as "healing.txt" so that no span is asked for twice,
// across restarts too. One line per event, appended:
//   "asked pt1s 2026-03-14T00:00:00 2026-03-14T23:59:59 at 2026-03-20T10:00:00"
//   "values pt1s 2026-03-14T00:00:00 2026-03-14T23:59:59 at 2026-03-20T10:03:12 86400"
// with "nothing" or "refused" for the other answers and "dropped" for a request
// given up without an answer (it may then be asked again); a rewritten file holds
// the answered spans merged, as "answered" lines. The file is opened
// relative to the archive's root without following symbolic links; spans that end
// before the oldest second still healed are forgotten when it is rewritten, and it
// never holds more than kMaxSpans answers. An answer stands for the values it brought
// as long as the archive keeps them: when a day file is lost the answers for its day
// are forgotten (forget()), so the day is asked for once more; should the values not
// reach the archive again, the new answer stands until the next loss noticed.
class HealingRecord {
public:
    struct Span {
        products::Interval interval = products::Interval::Second;
        std::int64_t from = 0;
        std::int64_t to = 0;
        std::int64_t at = 0;  // when it was answered (the latest, for merged spans)
    };
    struct Asked {
        SpanRequest request;
        std::int64_t at = 0;
    };

    // Reads the station's record when there is one; `problem` tells of a file that
    // could not be read, or of lines that were not understood (they are left out).
    HealingRecord(const archive::ArchiveRoot& root, std::string code, std::string& problem);

    const std::optional<Asked>& inFlight() const { return inFlight_; }
    // The spans answered (of any kind), sorted by interval and start.
    const std::vector<Span>& answered() const { return answered_; }
    // Whether second `time` of `interval` lies in an answered span.
    bool isAnswered(products::Interval interval, std::int64_t time) const;
    // The end of the answered span holding `time`, or nullopt.
    std::optional<std::int64_t> answeredUntil(products::Interval interval, std::int64_t time) const;

    // Each throws std::runtime_error naming the file when it cannot be written; the
    // state in memory changes all the same.
    void ask(const SpanRequest& request, std::int64_t now);
    // `held` is "values", "nothing" or "refused". Returns false (and records nothing)
    // unless the span is the one in flight.
    bool answer(const SpanRequest& span, const std::string& held, std::size_t values, std::int64_t now);
    // Gives up the request in flight: it may be asked again.
    void drop(std::int64_t now);
    // Forgets answers that end before `oldest` and rewrites the file when it has
    // grown to more than twice what it holds.
    void forgetBefore(std::int64_t oldest);
    // Forgets the answers for the times `from` to `to` of `interval` (the day of a day
    // file the archive lost), so that they may be asked again, and rewrites the file
    // at once. Returns whether any answer was forgotten.
    bool forget(products::Interval interval, std::int64_t from, std::int64_t to);

    static constexpr const char* kFileName = "healing.txt";
    static constexpr std::size_t kMaxSpans = 20000;

private:
    void append(const std::string& line);
    void rewrite();
    void remember(const Span& span);
    static std::string line(const char* what, const SpanRequest& span, std::int64_t at);

    const archive::ArchiveRoot& root_;
    std::string code_;
    std::optional<Asked> inFlight_;
    std::vector<Span> answered_;
    std::size_t lines_ = 0;  // lines in the file
};

}  // namespace zuva::network
