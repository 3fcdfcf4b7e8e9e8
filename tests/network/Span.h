#pragma once

#include <cstdint>

#include "network/SpanRequest.h"

namespace zuva::network::testing {

// A request for the values of one interval from `from` to `to`.
inline SpanRequest span(products::Interval interval, std::int64_t from, std::int64_t to) {
    SpanRequest r;
    r.interval = interval;
    r.from = from;
    r.to = to;
    return r;
}

}  // namespace zuva::network::testing
