#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuva::network {

// Writes one JSON text front to back, members in the order they are given. Names and
// strings are escaped by nlohmann-json, bytes that are no UTF-8 replaced by U+FFFD so
// the text is always valid JSON; numbers take the form the caller chooses (fixed
// decimals as in the IAGA-2002 files, so a value keeps its form from message to
// message), a number that is not finite becomes null. Long arrays of values are
// written without building a document first.
//
// Usage follows the text: beginObject(), key(), a value, ..., endObject(). Commas are
// placed by the writer; a key is followed by exactly one value or container.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view text);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& integer(std::uint64_t value);
    // "%.<decimals>f": 2 decimals for nT, 3 for seconds and days.
    JsonWriter& fixed(double value, int decimals);
    // "%.<digits>g": coordinates as given, without trailing zeros.
    JsonWriter& general(double value, int digits);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    // The text written so far.
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

    // `text` as a JSON string literal, quotes included.
    static std::string quote(std::string_view text);

private:
    void beforeValue();
    void appendFormatted(const char* format, int precision, double value);

    std::string out_;
    std::vector<bool> empty_;  // for each open container: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace zuva::network
