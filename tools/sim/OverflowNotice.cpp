#include "tools/sim/OverflowNotice.h"

#include <cstdio>

namespace zuva::sim {

std::string OverflowNotice::Episode::text() const {
    char line[160];
    std::snprintf(line, sizeof line, "%llu frame%s dropped from %.3f s to %.3f s: the reader fell more than %g s behind",
                  static_cast<unsigned long long>(frames), frames == 1 ? "" : "s", from, to, backlogSeconds);
    return line;
}

std::optional<OverflowNotice::Episode> OverflowNotice::update(double now, std::uint64_t overflowedTotal) {
    if (overflowedTotal > seen_) {
        if (!open_) {
            open_ = true;
            episode_ = Episode{0, now, now, backlogSeconds_};
        }
        episode_.frames += overflowedTotal - seen_;
        episode_.to = now;
        seen_ = overflowedTotal;
        return std::nullopt;
    }
    if (open_ && now - episode_.to >= kQuietSeconds) return finish();
    return std::nullopt;
}

std::optional<OverflowNotice::Episode> OverflowNotice::finish() {
    if (!open_) return std::nullopt;
    open_ = false;
    return episode_;
}

}  // namespace zuva::sim
