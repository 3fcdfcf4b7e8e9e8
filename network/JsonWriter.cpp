/*
 * Appends JSON tokens to one growing string. Commas are decided from a stack holding one flag per
 * open container, plus a flag set by key(). Every value writer first calls beforeValue, which adds
 * a comma only inside a container that already holds something, and never right after a key.
 */
#include "network/JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace zuva::network {

std::string JsonWriter::quote(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Trace of {"a":1,"b":2}: key a finds its flag true, writes no comma and clears the flag; 1
// follows a key and skips; key b finds the flag false and writes the comma. At the top level the
// stack is empty, so nothing is added.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) out_ += ',';
        empty_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    empty_.push_back(true);
    return *this;
}

// No beforeValue is needed here, because the comma before the container was settled when it began.
JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    out_ += quote(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    beforeValue();
    out_ += quote(text);
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::integer(std::uint64_t value) {
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}

void JsonWriter::appendFormatted(const char* format, int precision, double value) {
    beforeValue();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    char buffer[352];  // the widest double in %f: 309 digits, sign, point and decimals
    const int n = std::snprintf(buffer, sizeof buffer, format, precision, value);
    // snprintf returns the length it would have needed, so the count is clamped to what the buffer
    // holds; a negative result appends nothing.
    out_.append(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

JsonWriter& JsonWriter::fixed(double value, int decimals) {
    appendFormatted("%.*f", decimals, value);
    return *this;
}

JsonWriter& JsonWriter::general(double value, int digits) {
    appendFormatted("%.*g", digits, value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

}  // namespace zuva::network
