#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zuva::sim {

// Frames the line dropped because its reader fell too far behind, told once per
// episode instead of never or once per frame: an episode begins with the first such
// drop and ends after a second without one; then one line names how many frames went
// and when. Times are seconds since the simulator started.
class OverflowNotice {
public:
    // backlogSeconds: how long the line holds frames for a slow reader, for the text.
    explicit OverflowNotice(double backlogSeconds) : backlogSeconds_(backlogSeconds) {}

    struct Episode {
        std::uint64_t frames = 0;
        double from = 0;
        double to = 0;
        double backlogSeconds = 0;
        // "N frames dropped from A s to B s: the reader fell more than L s behind" ("1 frame")
        std::string text() const;
    };

    // The count of such drops since the start (over every line), at `now`; an episode
    // that has just ended.
    std::optional<Episode> update(double now, std::uint64_t overflowedTotal);
    // At the end of the run: the episode still open, if any.
    std::optional<Episode> finish();

private:
    static constexpr double kQuietSeconds = 1.0;
    double backlogSeconds_;
    std::uint64_t seen_ = 0;
    bool open_ = false;
    Episode episode_;
};

}  // namespace zuva::sim
