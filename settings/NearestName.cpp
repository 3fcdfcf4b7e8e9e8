/*
 * Picks the known name nearest to a given one by a case-blind edit distance. distance() fills the
 * table row by row and counts a swap of two neighbouring letters as one edit; find() runs it
 * against each known name in turn and keeps the smallest.
 */
#include "settings/NearestName.h"

#include <algorithm>

namespace zuva::settings {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::size_t NearestName::distance(std::string_view a, std::string_view b) {
    // Optimal string alignment distance over three rows.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            // A swap of neighbours such as "ma" against "am" costs one edit, so
            // distance("Smapling", "Sampling") is 1.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        before.swap(previous);
        previous.swap(current);
    }
    // After the last swap the final row sits in previous; with a empty this is row 0, so
    // distance("", "abc") is 3.
    return previous[b.size()];
}

std::string NearestName::find(std::string_view name, const std::vector<std::string>& known) {
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : known) {
        const std::size_t d = distance(name, candidate);
        // The first name is always taken, and the strict comparison then keeps the earlier of
        // equally near names.
        if (best.empty() || d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace zuva::settings
