// The JSON writer: commas and nesting, strings escaped so any text stays valid JSON,
// numbers in the form asked for.
#include "network/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace zuva::network {
namespace {

TEST(JsonWriter, NestsObjectsAndArraysWithCommasInTheGivenOrder) {
    JsonWriter w;
    w.beginObject().key("z").integer(std::int64_t{-3}).key("a").beginArray();
    w.fixed(1.0, 2).null().beginObject().endObject().beginArray().endArray().string("x");
    w.endArray().key("m").beginObject().key("t").boolean(true).key("f").boolean(false).endObject();
    w.key("u").integer(std::numeric_limits<std::uint64_t>::max()).endObject();
    EXPECT_EQ(w.text(), R"({"z":-3,"a":[1.00,null,{},[],"x"],"m":{"t":true,"f":false},"u":18446744073709551615})");
}

TEST(JsonWriter, StringsOfAnyBytesStayValidJson) {
    const struct {
        const char* name;
        std::string text;
        std::string quoted;
    } cases[] = {
        {"plain", "/dev/ttyUSB0 open", R"("/dev/ttyUSB0 open")"},
        {"quote and backslash", R"(C:\data\"a")", R"("C:\\data\\\"a\"")"},
        {"line ends and tab", "a\nb\r\tc", R"("a\nb\r\tc")"},
        {"other control bytes", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {"UTF-8 kept", "Fürstenfeldbruck °C", "\"Fürstenfeldbruck °C\""},
        {"no UTF-8 replaced", "a\xff" "b\xc3", "\"a\xef\xbf\xbd" "b\xef\xbf\xbd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonWriter::quote(c.text), c.quoted);
        JsonWriter w;
        w.beginObject().key(c.text).string(c.text).endObject();
        const auto back = nlohmann::json::parse(w.text(), nullptr, false);
        ASSERT_TRUE(back.is_object()) << w.text();
        EXPECT_EQ(back.size(), 1u);
    }
}

TEST(JsonWriter, NumbersTakeTheAskedFormAndNonFiniteOnesAreNull) {
    const double inf = std::numeric_limits<double>::infinity();
    JsonWriter w;
    w.beginArray().fixed(20345.1, 2).fixed(-0.004, 2).fixed(1.0, 3).fixed(-58864.1354, 3);
    w.general(48.1180, 6).general(11.5, 6).general(1e7, 6).fixed(std::nan(""), 2).fixed(inf, 3).general(-inf, 6);
    w.fixed(1e300, 2).endArray();
    const std::string big = w.text().substr(w.text().rfind(',') + 1);
    EXPECT_EQ(w.text().substr(0, w.text().rfind(',')),
              "[20345.10,-0.00,1.000,-58864.135,48.118,11.5,1e+07,null,null,null");
    EXPECT_EQ(big.size(), 301u + 3u + 1u);  // 301 digits, ".00" and "]"
    EXPECT_TRUE(nlohmann::json::parse(w.text(), nullptr, false).is_array());
}

}  // namespace
}  // namespace zuva::network
