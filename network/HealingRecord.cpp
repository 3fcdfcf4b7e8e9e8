#include "network/HealingRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "network/UtcTime.h"

namespace zuva::network {

namespace {

// Larger files are not read: kMaxSpans answers take well under a megabyte.
constexpr std::size_t kMaxFileBytes = 8u * 1024u * 1024u;

std::optional<std::int64_t> time(const std::string& text) {
    const auto t = UtcTime::parseIso(text);
    return t ? std::optional<std::int64_t>(t->toEpoch()) : std::nullopt;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

HealingRecord::HealingRecord(const archive::ArchiveRoot& root, std::string code, std::string& problem)
    : root_(root), code_(std::move(code)) {
    const archive::Descriptor dir = root_.station(code_, false);
    if (!dir.valid()) return;  // no folder yet: nothing asked
    const archive::Descriptor file(::openat(dir.get(), kFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const std::string path = root_.path() + "/" + code_ + "/" + kFileName;
    if (!file.valid()) {
        if (errno != ENOENT) problem = "cannot read " + path + ": " + std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
        problem = "cannot read " + path + ": not a regular file of at most 8 MB";
        return;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);

    std::size_t unread = 0;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        ++lines_;
        std::istringstream words(l);
        std::string what, cadence, from, to, at, when;
        words >> what >> cadence >> from >> to >> at >> when;
        const auto f = time(from), t = time(to), w = time(when);
        const bool known = what == "asked" || what == "values" || what == "nothing" || what == "refused" ||
                           what == "answered" || what == "dropped";
        if (!known || (cadence != "pt1s" && cadence != "pt1m") || !f || !t || *f > *t || at != "at" || !w) {
            ++unread;
            continue;
        }
        SpanRequest span;
        span.interval = cadence == "pt1s" ? products::Interval::Second : products::Interval::Minute;
        span.from = *f;
        span.to = *t;
        if (what == "asked") {
            inFlight_ = Asked{span, *w};
        } else if (what == "dropped") {
            inFlight_.reset();
        } else {
            remember(Span{span.interval, span.from, span.to, *w});
            if (inFlight_ && inFlight_->request.interval == span.interval && inFlight_->request.from == span.from &&
                inFlight_->request.to == span.to)
                inFlight_.reset();
        }
    }
    if (unread > 0) problem = std::to_string(unread) + " lines of " + path + " not understood; left out";
}

bool HealingRecord::isAnswered(products::Interval interval, std::int64_t t) const {
    return answeredUntil(interval, t).has_value();
}

std::optional<std::int64_t> HealingRecord::answeredUntil(products::Interval interval, std::int64_t t) const {
    // Spans are disjoint and sorted: the last one starting at or before `t` is the only candidate.
    auto it = std::upper_bound(answered_.begin(), answered_.end(), std::make_pair(interval, t),
                               [](const std::pair<products::Interval, std::int64_t>& key, const Span& s) {
                                   return key.first != s.interval ? key.first < s.interval : key.second < s.from;
                               });
    if (it == answered_.begin()) return std::nullopt;
    --it;
    if (it->interval != interval || t > it->to) return std::nullopt;
    return it->to;
}

void HealingRecord::remember(const Span& span) {
    // Kept sorted and merged with the spans it overlaps or touches, so that a lookup
    // needs to look at one span only.
    const std::int64_t step = span.interval == products::Interval::Second ? 1 : 60;
    Span merged = span;
    const auto first = std::partition_point(answered_.begin(), answered_.end(), [&](const Span& s) {
        return s.interval < merged.interval || (s.interval == merged.interval && s.to + step < merged.from);
    });
    auto last = first;
    for (; last != answered_.end() && last->interval == merged.interval && last->from <= merged.to + step; ++last) {
        merged.from = std::min(merged.from, last->from);
        merged.to = std::max(merged.to, last->to);
        merged.at = std::max(merged.at, last->at);
    }
    answered_.insert(answered_.erase(first, last), merged);
    if (answered_.size() > kMaxSpans) {
        // The oldest span goes first.
        answered_.erase(std::min_element(answered_.begin(), answered_.end(),
                                         [](const Span& a, const Span& b) { return a.to < b.to; }));
    }
}

std::string HealingRecord::line(const char* what, const SpanRequest& span, std::int64_t at) {
    return std::string(what) + " " + span.cadence() + " " + UtcTime::fromEpoch(span.from).iso(true) + " " +
           UtcTime::fromEpoch(span.to).iso(true) + " at " + UtcTime::fromEpoch(at).iso(true);
}

void HealingRecord::append(const std::string& text) {
    const archive::Descriptor dir = root_.station(code_, true);
    const std::string path = root_.path() + "/" + code_ + "/" + kFileName;
    if (!dir.valid()) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    const archive::Descriptor file(
        ::openat(dir.get(), kFileName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid() || !writeAll(file.get(), text + "\n"))
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    ++lines_;
    if (lines_ > 2 * (answered_.size() + 1) + 64) rewrite();
}

void HealingRecord::rewrite() {
    std::string text;
    for (const Span& s : answered_) {
        SpanRequest r;
        r.interval = s.interval;
        r.from = s.from;
        r.to = s.to;
        text += line("answered", r, s.at) + "\n";
    }
    if (inFlight_) text += line("asked", inFlight_->request, inFlight_->at) + "\n";
    const archive::Descriptor dir = root_.station(code_, true);
    const std::string path = root_.path() + "/" + code_ + "/" + kFileName;
    if (!dir.valid()) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    const std::string fresh = std::string(kFileName) + ".new";
    {
        const archive::Descriptor file(
            ::openat(dir.get(), fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.valid() || !writeAll(file.get(), text) || ::fsync(file.get()) != 0)
            throw std::runtime_error("cannot write " + path + ".new: " + std::strerror(errno));
    }
    if (::renameat(dir.get(), fresh.c_str(), dir.get(), kFileName) != 0)
        throw std::runtime_error("cannot replace " + path + ": " + std::strerror(errno));
    lines_ = answered_.size() + (inFlight_ ? 1 : 0);
}

void HealingRecord::ask(const SpanRequest& request, std::int64_t now) {
    inFlight_ = Asked{request, now};
    append(line("asked", request, now));
}

bool HealingRecord::answer(const SpanRequest& span, const std::string& held, std::size_t values, std::int64_t now) {
    if (!inFlight_ || inFlight_->request.interval != span.interval || inFlight_->request.from != span.from ||
        inFlight_->request.to != span.to)
        return false;
    inFlight_.reset();
    remember(Span{span.interval, span.from, span.to, now});
    append(line(held.c_str(), span, now) + (held == "values" ? " " + std::to_string(values) : ""));
    return true;
}

void HealingRecord::drop(std::int64_t now) {
    if (!inFlight_) return;
    const SpanRequest request = inFlight_->request;
    inFlight_.reset();
    append(line("dropped", request, now));
}

void HealingRecord::forgetBefore(std::int64_t oldest) {
    const auto before = answered_.size();
    std::erase_if(answered_, [oldest](const Span& s) { return s.to < oldest; });
    if (answered_.size() != before || lines_ > 2 * (answered_.size() + 1) + 64) rewrite();
}

bool HealingRecord::forget(products::Interval interval, std::int64_t from, std::int64_t to) {
    const std::int64_t step = interval == products::Interval::Second ? 1 : 60;
    std::vector<Span> kept;
    bool changed = false;
    for (const Span& s : answered_) {
        if (s.interval != interval || s.to < from || s.from > to) {
            kept.push_back(s);
            continue;
        }
        changed = true;
        // What lies outside [from, to] stays answered.
        if (s.from < from) kept.push_back(Span{s.interval, s.from, from - step, s.at});
        if (s.to > to) kept.push_back(Span{s.interval, to + step, s.to, s.at});
    }
    if (!changed) return false;
    answered_ = std::move(kept);
    rewrite();
    return true;
}

}  // namespace zuva::network
