#pragma once

#include <cstdint>

#include "products/FieldValue.h"

namespace zuva::archive {

// One value on its way into the archive: its cadence, publication level and the
// value itself (NaN for a missing component).
struct ArchiveValue {
    products::Interval interval = products::Interval::Second;
    int level = 1;
    products::FieldValue value;
};

}  // namespace zuva::archive
