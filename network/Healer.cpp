#include "network/Healer.h"

#include <algorithm>
#include <stdexcept>

#include "archive/ArchiveLayout.h"
#include "archive/ArchiveWriter.h"
#include "network/BoundedJson.h"
#include "network/ImpfTopic.h"
#include "network/UtcTime.h"

namespace zuva::network {

namespace {

std::optional<std::int64_t> isoTime(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    const auto t = UtcTime::parseIso(it->get<std::string>());
    return t ? std::optional<std::int64_t>(t->toEpoch()) : std::nullopt;
}

}  // namespace

Healer::Healer(const std::string& archivePath, int healDays, std::size_t maxStations, recording::LogSink& log,
               Clock clock)
    : root_(archivePath),
      // No file text is kept: the search goes by each file's counts and runs of
      // missing records, kept for every day file of the healed days.
      reader_(root_.path(), 0, maxStations * (static_cast<std::size_t>(std::max(healDays, 0)) + 2) * 2),
      holes_(reader_),
      healDays_(healDays),
      maxStations_(maxStations),
      log_(log),
      clock_(std::move(clock)) {}

Healer::Station* Healer::station(const std::string& code) {
    const auto it = stations_.find(code);
    if (it != stations_.end()) return &it->second;
    if (stations_.size() >= maxStations_) return nullptr;
    return &stations_[code];
}

HealingRecord& Healer::record(const std::string& code, Station& s) {
    if (!s.record) {
        std::string problem;
        s.record = std::make_unique<HealingRecord>(root_, code, problem);
        if (!problem.empty())
            log_.addlogfile("Healing " + archive::ArchiveLayout::upper(code) + ": " + problem,
                            recording::Severity::Warning);
    }
    return *s.record;
}

std::string Healer::describe(const SpanRequest& r) const {
    return r.cadence() + " " + UtcTime::fromEpoch(r.from).iso(true) + " to " + UtcTime::fromEpoch(r.to).iso(true);
}

void Healer::message(const std::string& topic, const std::string& payload) {
    if (const std::string code = ImpfTopic::statusCode(topic); !code.empty()) {
        status(code, payload);
    } else if (const std::string answering = ImpfTopic::answerCode(topic); !answering.empty()) {
        answer(answering, payload);
    } else if (const auto data = ImpfTopic::parse(topic)) {
        const auto it = stations_.find(data->code);
        const char letter = archive::ArchiveWriter::dataType(data->level)[0];
        if (it != stations_.end() && it->second.letter != letter) {
            // Other day files: searched afresh.
            it->second.letter = letter;
            it->second.searched[0] = it->second.searched[1] = INT64_MIN;
        }
    }
}

void Healer::status(const std::string& code, const std::string& payload) {
    Station* s = station(code);
    if (s == nullptr) return;
    std::string problem;
    const auto json = payload.empty() ? std::nullopt : BoundedJson::parse(payload, problem);
    s->online = false;
    if (!json || !json->is_object()) return;  // cleared or unreadable: not asked
    const auto state = json->find("state");
    s->online = state != json->end() && state->is_string() && state->get<std::string>() != "offline";
    s->lastSecond = isoTime(*json, "lastSecond");
    s->backlog = 0;
    if (const auto b = json->find("mqttBacklog"); b != json->end() && b->is_number() && b->get<double>() > 0)
        s->backlog = static_cast<std::uint64_t>(std::min(b->get<double>(), 1e15));
    s->heldFrom.reset();
    s->heldTo.reset();
    if (const auto held = json->find("held"); held != json->end() && held->is_object()) {
        s->heldFrom = isoTime(*held, "from");
        s->heldTo = isoTime(*held, "to");
    }
}

void Healer::answer(const std::string& code, const std::string& payload) {
    const auto it = stations_.find(code);
    if (it == stations_.end()) return;
    Station& s = it->second;
    HealingRecord& r = record(code, s);
    if (!r.inFlight()) return;  // no request of ours open: someone else's answer
    std::string problem;
    const auto a = SpanRequest::parseAnswer(payload, problem);
    const std::string name = "Healing " + archive::ArchiveLayout::upper(code) + ": ";
    if (!a) {
        if (!s.badAnswerLogged)
            log_.addlogfile(name + "answer not understood (" + problem + "): " + payload.substr(0, 200),
                            recording::Severity::Warning);
        s.badAnswerLogged = true;
        return;
    }
    // A request the station could not read at all is answered without a span.
    const SpanRequest span = a->span ? *a->span : r.inFlight()->request;
    const std::int64_t now = clock_();
    try {
        if (!r.answer(span, a->held, a->values, now)) return;  // not the span in flight
    } catch (const std::exception& e) {
        log_.addlogfile(name + e.what(), recording::Severity::Error);
    }
    if (a->held == "values") {
        log_.addlogfile(name + describe(span) + " answered with " + std::to_string(a->values) + " values",
                        recording::Severity::Info);
    } else if (a->held == "nothing") {
        log_.addlogfile(name + describe(span) + " answered: nothing there", recording::Severity::Info);
    } else {
        log_.addlogfile(name + describe(span) + " refused: " + (a->reason.empty() ? "no reason given" : a->reason),
                        recording::Severity::Warning);
    }
    s.answered = span;
    s.answeredUntil = now + kAnswerGrace;
    s.nextSearch = now;  // the next hole at once
}

bool Healer::requested(const std::string& code, products::Interval interval, std::int64_t time) const {
    const auto it = stations_.find(code);
    if (it == stations_.end()) return false;
    const Station& s = it->second;
    const auto within = [&](const SpanRequest& r) { return r.interval == interval && time >= r.from && time <= r.to; };
    if (s.record && s.record->inFlight() && within(s.record->inFlight()->request)) return true;
    return s.answered && clock_() <= s.answeredUntil && within(*s.answered);
}

void Healer::timeOut(const std::string& code, Station& s, std::int64_t now) {
    if (!s.record || !s.record->inFlight() || now - s.record->inFlight()->at < kAnswerTimeout) return;
    const SpanRequest request = s.record->inFlight()->request;
    const std::string name = "Healing " + archive::ArchiveLayout::upper(code) + ": ";
    try {
        s.record->drop(now);
    } catch (const std::exception& e) {
        log_.addlogfile(name + e.what(), recording::Severity::Error);
    }
    log_.addlogfile(name + "no answer for " + describe(request) + " within " + std::to_string(kAnswerTimeout / 60) +
                        " minutes; it will be asked again in " + std::to_string(kAnswerTimeout / 60) + " minutes",
                    recording::Severity::Warning);
    s.nextSearch = now + kAnswerTimeout;
}

void Healer::search(const std::string& code, Station& s, std::int64_t now, const Publish& publish) {
    s.nextSearch = now + kSearchPause;
    HealingRecord& r = record(code, s);
    if (r.inFlight()) return;  // asked before a restart: its answer or its time-out first
    const std::int64_t oldest = now - healDays_ * 86400;
    const std::int64_t from = std::max(*s.heldFrom, oldest);
    const std::int64_t to = std::min(*s.heldTo, s.lastSecond.value_or(*s.heldTo)) - kLiveMargin;
    const std::string name = "Healing " + archive::ArchiveLayout::upper(code) + ": ";
    try {
        r.forgetBefore(oldest - 86400);
    } catch (const std::exception& e) {
        log_.addlogfile(name + e.what(), recording::Severity::Warning);
    }
    if (from > to) return;

    std::optional<archive::ArchiveHoles::Span> hole;
    try {
        for (const products::Interval interval : {products::Interval::Second, products::Interval::Minute})
            holes_.watch(code, s.letter, interval, from, to);
        lost(code, s, r);
        for (const products::Interval interval : {products::Interval::Second, products::Interval::Minute}) {
            const std::int64_t step = interval == products::Interval::Second ? 1 : 60;
            std::int64_t& searched = s.searched[interval == products::Interval::Second ? 0 : 1];
            const std::int64_t first = std::max((from + step - 1) / step * step, searched + step);
            const std::int64_t last = to / step * step;
            if (first > last) continue;
            const std::int64_t most =
                interval == products::Interval::Second ? SpanRequest::kMaxSecondSpan : SpanRequest::kMaxMinuteSpan;
            const auto found = holes_.first(code, s.letter, interval, first, last, most,
                                            [&](std::int64_t t) { return r.answeredUntil(interval, t); });
            searched = found ? found->from - step : last;
            if (found && (!hole || found->from < hole->from)) hole = found;
        }
    } catch (const std::exception& e) {
        lost(code, s, r);
        log_.addlogfile(name + "the archive cannot be searched for holes: " + e.what(), recording::Severity::Warning);
        return;
    }
    lost(code, s, r);  // a file that went during the search: its day is searched next time
    if (!hole) return;
    SpanRequest request;
    request.interval = hole->interval;
    request.from = hole->from;
    request.to = hole->to;
    if (!publish(ImpfTopic::request(code), request.compose())) {
        s.nextSearch = now + 5;  // the connection did not take it: soon again
        return;
    }
    log_.addlogfile(name + "asking for " + describe(request), recording::Severity::Info);
    s.badAnswerLogged = false;
    try {
        r.ask(request, now);
    } catch (const std::exception& e) {
        log_.addlogfile(name + e.what() + "; the request is kept in memory only", recording::Severity::Warning);
    }
}

void Healer::lost(const std::string& code, Station& s, HealingRecord& r) {
    const std::string name = "Healing " + archive::ArchiveLayout::upper(code) + ": ";
    for (const archive::ArchiveHoles::Loss& loss : holes_.takeLosses()) {
        const auto counts = [](const archive::DayFileCounter::Counts& c) {
            return std::to_string(c.records) + " records, " + std::to_string(c.present) + " with values";
        };
        const std::string what =
            loss.now ? " lost records: it held " + counts(loss.before) + ", and holds " + std::to_string(loss.now->records) +
                           ", " + std::to_string(loss.now->present) + " with values"
                     : " is gone: it held " + counts(loss.before);
        log_.addlogfile(name + "day file " + loss.path + what + "; what the station holds of that day is asked for again",
                        recording::Severity::Warning);
        const bool seconds = loss.interval == products::Interval::Second;
        const std::int64_t step = seconds ? 1 : 60;
        std::int64_t& searched = s.searched[seconds ? 0 : 1];
        searched = std::min(searched, loss.dayStart - step);
        // Answers for the day no longer stand for values in the archive: forgotten, so
        // the day is asked for once more (and once only, until it is lost again).
        try {
            r.forget(loss.interval, loss.dayStart, loss.dayStart + 86400 - step);
        } catch (const std::exception& e) {
            log_.addlogfile(name + e.what(), recording::Severity::Error);
        }
    }
}

void Healer::tick(const Publish& publish) {
    const std::int64_t now = clock_();
    for (auto& [code, s] : stations_) timeOut(code, s, now);
    // One search per call, round robin from the station after the last one searched.
    auto it = stations_.upper_bound(lastSearched_);
    for (std::size_t n = 0; n < stations_.size(); ++n, ++it) {
        if (it == stations_.end()) it = stations_.begin();
        Station& s = it->second;
        if (!s.online || !s.heldFrom || !s.heldTo || s.backlog > kMaxBacklog || now < s.nextSearch) continue;
        if (s.record && s.record->inFlight()) continue;
        lastSearched_ = it->first;
        search(it->first, s, now, publish);
        return;
    }
}

}  // namespace zuva::network
