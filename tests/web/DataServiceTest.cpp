/*
 * Tests the data web service on IAGA-2002 day files: text answers equal to the archive's bytes,
 * missing values, chosen columns, defaults, other data types, JSON answers, caching headers, every
 * bad parameter in both formats, the observatory list and ISO times. Most cases share one
 * suite-wide archive with a reader and a service over it. Expected text is cut from the archive
 * files themselves with headerOf and recordsOf, so the checks compare the service with what the
 * writer wrote. DataAnswer's JSON and JsonColumnCache are also tested directly, and a last test
 * serves an archive with a day file that cannot be read.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "archive/ArchiveReader.h"
#include "products/IagaFormat.h"
#include "web/DataAnswer.h"
#include "web/DataService.h"
#include "web/IsoTime.h"
#include "WebTestArchive.h"

namespace zuva::web {
namespace {

using products::Interval;
using testing::headerOf;
using testing::kDay;
using testing::readText;
using testing::recordsOf;
using Params = DataQueryParser::Params;

// kDay is midnight of 2026-03-14 UTC, as the requests below show, so kNow is 2026-03-15T12:00:00Z.
const std::int64_t kNow = kDay + 86400 + 12 * 3600;  // noon of the next day

// One archive for all the cases (it is only read, but for the files of other data types).
struct SharedArchive {
    // ABC gets seconds from two minutes before to two minutes after midnight, with 00:00:10
    // missing, and minutes of both days. XYZ gets only the first hour of kDay, enough to be a
    // second observatory.
    SharedArchive() {
        // Seconds around midnight with a gap at 00:00:10, minutes of both days.
        archive.write("ABC", Interval::Second, kDay - 120, kDay + 120, [](std::int64_t t) { return t == kDay + 10; });
        // The minutes through the fast fixture, which writes what the writer writes.
        archive.writeFast("ABC", Interval::Minute, kDay - 86400, kDay + 86400);
        archive.writeFast("XYZ", Interval::Minute, kDay, kDay + 3600);
    }
    testing::WebTestArchive archive;
    archive::ArchiveReader reader{archive.root()};
    DataService service{reader, "NT"};
};

class DataServiceTest : public ::testing::Test {
protected:
    // Built once per suite. The reference fields below are bound at each fixture's construction,
    // which comes after this, so shared_ is set by then.
    static void SetUpTestSuite() {
        if (!shared_) shared_ = new SharedArchive;
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    // Every request uses kNow as the clock unless a test gives its own.
    WebResponse get(Params p, std::int64_t now = kNow) { return service_.data(p, now, "/ws/data/?test"); }

    static SharedArchive* shared_;
    testing::WebTestArchive& archive_ = shared_->archive;
    DataService& service_ = shared_->service;
};
SharedArchive* DataServiceTest::shared_ = nullptr;

TEST_F(DataServiceTest, Iaga2002AcrossMidnightIsTheArchiveByteForByte) {
    // The id is accepted in lower case. The range runs from 23:59:30 to 00:01:29 inclusive:
    // records 86370 to 86399 of the first day (30) and 0 to 89 of the next (90).
    const auto r = get({{"id", "abc"},
                        {"starttime", "2026-03-13T23:59:30Z"},
                        {"endtime", "2026-03-14T00:01:29Z"},
                        {"sampling_period", "1"}});
    ASSERT_EQ(r.status, 200) << r.body.text();
    EXPECT_EQ(r.contentType, "text/plain; charset=utf-8");
    const std::string first = readText(archive_.path("ABC", kDay - 86400, Interval::Second));
    const std::string second = readText(archive_.path("ABC", kDay, Interval::Second));
    // The header of the range's first day file, 30 records of it, 90 of the next day.
    EXPECT_EQ(r.body.text(), headerOf(first) + recordsOf(first, 86400 - 30, 30) + recordsOf(second, 0, 90));
    // The missing second has 99999.00 in X, Y and Z, and 88888.00 in F, which is not recorded.
    EXPECT_NE(r.body.text().find("2026-03-14 00:00:10.000 073     99999.00  99999.00  99999.00  88888.00\n"), std::string::npos);
}

TEST_F(DataServiceTest, TimesWithoutARecordYetAreMissingValues) {
    // The file holds records up to 00:01:59 (118 and 119 are the last). 00:02:00 and 00:02:01 have
    // no record yet, so they are filled with missing values.
    const auto r = get({{"id", "ABC"}, {"starttime", "2026-03-14T00:01:58Z"}, {"endtime", "2026-03-14T00:02:01Z"},
                        {"sampling_period", "1"}});
    const std::string second = readText(archive_.path("ABC", kDay, Interval::Second));
    EXPECT_EQ(r.body.text(), headerOf(second) + recordsOf(second, 118, 2) +
                          "2026-03-14 00:02:00.000 073     99999.00  99999.00  99999.00  88888.00\n"
                          "2026-03-14 00:02:01.000 073     99999.00  99999.00  99999.00  88888.00\n");
}

TEST_F(DataServiceTest, OtherElementsAreTheColumnsAskedForInTheirOrder) {
    // Elements may be split over repeated parameters and around commas with spaces, in any case;
    // the order asked for, ZXH, is the order of the columns.
    const auto r = get({{"id", "ABC"}, {"starttime", "2026-03-14T00:00:09Z"}, {"endtime", "2026-03-14T00:00:11Z"},
                        {"sampling_period", "1"}, {"elements", "z, x"}, {"elements", "H"}});
    ASSERT_EQ(r.status, 200) << r.body.text();
    const std::string file = readText(archive_.path("ABC", kDay, Interval::Second));
    const std::string rec9 = recordsOf(file, 9, 1), rec11 = recordsOf(file, 11, 1);
    // A record holds X at characters 30 to 39, Y at 40 to 49 and Z at 50 to 59, so Z then X are
    // rearranged from them. H is not in the archive and is written as 88888.00.
    const std::string expectedTail =
        " Reported               ZXH                                          |\n"
        " Sensor Orientation     XYZ                                          |\n"
        " Digital Sampling       0.00390625 second                            |\n"
        " Data Interval Type     1-second                                     |\n"
        " Data Type              variation                                    |\n"
        "DATE       TIME         DOY     ABCZ      ABCX      ABCH             |\n" +
        rec9.substr(0, 30) + rec9.substr(50, 10) + rec9.substr(30, 10) + "  88888.00\n" +
        "2026-03-14 00:00:10.000 073     99999.00  99999.00  88888.00\n" + rec11.substr(0, 30) + rec11.substr(50, 10) +
        rec11.substr(30, 10) + "  88888.00\n";
    ASSERT_GE(r.body.size(), expectedTail.size());
    EXPECT_EQ(r.body.text().substr(r.body.size() - expectedTail.size()), expectedTail);
}

TEST_F(DataServiceTest, DefaultsAreTodayInMinutesOfTheArchivesElements) {
    // "Today" for a clock at 2026-03-14T00:30:00Z: all 1440 minutes, those to come missing.
    const auto r = get({{"id", "ABC"}}, kDay + 1800);
    const std::string file = readText(archive_.path("ABC", kDay, Interval::Minute));
    EXPECT_EQ(r.body.text(), file);
    EXPECT_EQ(r.cacheControl, "no-cache");
}

TEST_F(DataServiceTest, OtherDataTypesNameTheirOwnFiles) {
    // A definitive file is written with type letter 'd', and the type parameter selects it.
    archive_.write("ABC", Interval::Minute, kDay, kDay + 120, {}, 'd', "definitive");
    const auto r = get({{"id", "ABC"}, {"type", "definitive"}, {"starttime", "2026-03-14T00:00:00Z"},
                        {"endtime", "2026-03-14T00:01:00Z"}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body.text(), readText(archive_.path("ABC", kDay, Interval::Minute, 'd')));
    // No quasi-definitive file exists: the answer is still 200, with a header naming the type and
    // missing values. A start equal to the end gives one record.
    const auto none = get({{"id", "ABC"}, {"type", "quasi-definitive"}, {"starttime", "2026-03-14T00:00:00Z"},
                           {"endtime", "2026-03-14T00:00:00Z"}});
    ASSERT_EQ(none.status, 200);
    EXPECT_NE(none.body.text().find(" Data Type              quasi-definitive"), std::string::npos);
    EXPECT_NE(none.body.text().find("2026-03-14 00:00:00.000 073     99999.00  99999.00  99999.00  88888.00\n"), std::string::npos);
}

TEST_F(DataServiceTest, JsonHasTheUsgsTimeseriesShape) {
    // An end of 11.500 includes 00:00:11 but no later time, so there are four times.
    const auto r = get({{"id", "ABC"}, {"format", "json"}, {"starttime", "2026-03-14T00:00:08Z"},
                        {"endtime", "2026-03-14T00:00:11.500Z"}, {"sampling_period", "1"}});
    ASSERT_EQ(r.status, 200) << r.body.text();
    EXPECT_EQ(r.contentType, "application/json");
    const auto j = nlohmann::json::parse(r.body.text());
    EXPECT_EQ(j["type"], "Timeseries");
    const auto& imo = j["metadata"]["intermagnet"]["imo"];
    EXPECT_EQ(imo["iaga_code"], "ABC");
    EXPECT_EQ(imo["name"], "Alpha Base");
    EXPECT_EQ(imo["coordinates"], nlohmann::json::parse("[348.25, 48.117, 545]"));
    EXPECT_EQ(j["metadata"]["intermagnet"]["reported_orientation"], "XYZF");
    EXPECT_EQ(j["metadata"]["intermagnet"]["sensor_orientation"], "XYZ");
    EXPECT_EQ(j["metadata"]["intermagnet"]["data_type"], "variation");
    EXPECT_EQ(j["metadata"]["intermagnet"]["sampling_period"], 1);
    EXPECT_EQ(j["metadata"]["intermagnet"]["digital_sampling_rate"], 0.00390625);
    EXPECT_EQ(j["metadata"]["status"], 200);
    EXPECT_EQ(j["metadata"]["generated"], IsoTime::format(kNow));
    EXPECT_EQ(j["times"], nlohmann::json::parse(R"(["2026-03-14T00:00:08.000Z","2026-03-14T00:00:09.000Z",
                                                    "2026-03-14T00:00:10.000Z","2026-03-14T00:00:11.000Z"])"));
    ASSERT_EQ(j["values"].size(), 4u);
    const auto& x = j["values"][0];
    EXPECT_EQ(x["id"], "X");
    EXPECT_EQ(x["metadata"], nlohmann::json::parse(
                                 R"({"element":"X","network":"NT","station":"ABC","channel":"X","location":"R0"})"));
    const std::string file = readText(archive_.path("ABC", kDay, Interval::Second));
    // X is read from characters 30 to 39 of record 8 of the file.
    const double x8 = std::stod(recordsOf(file, 8, 1).substr(30, 10));
    EXPECT_EQ(x["values"][0], x8);
    EXPECT_TRUE(x["values"][2].is_null());                       // the gap
    EXPECT_EQ(j["values"][3]["values"], nlohmann::json::parse("[null,null,null,null]"));  // F is not recorded
}

// The JSON's values are the archive's numbers as written; markers and fields that are
// no JSON number (which would make the whole answer unreadable) are null.
TEST(DataAnswerJsonTest, ValuesAreTheArchivesNumbersOrNull) {
    // The table pins which fields become numbers. For example, "  88887.99" stays a number while "
    // 88888.00" and "  99999.00" are null, and " -99999.00" is kept.
    struct Case {
        const char* field;  // the X field of a record, 10 characters
        nlohmann::json value;
    };
    const std::vector<Case> cases = {
        {"  21345.67", 21345.67}, {"   -123.40", -123.4},  {"      0.00", 0.0},     {"  88887.99", 88887.99},
        {"  88888.00", nullptr},  {"  99999.00", nullptr}, {" 123456.00", nullptr}, {" -99999.00", -99999.0},
        {"       nan", nullptr},  {"       inf", nullptr}, {"     1e+05", nullptr}, {"    007.50", nullptr},
        {"      12.-", nullptr},  {"        1.", nullptr}, {"          ", nullptr}, {"    +12.50", nullptr},
    };
    products::IagaHeader header;
    header.iagaCode = "ABC";
    std::string text = products::IagaFormat::headerText(header);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each record is at kDay plus i, with X, Y and Z of 1, 2 and 3, and its X field
        // (characters 30 to 39) is replaced with the case's text.
        std::string record = products::IagaFormat::dataRecord({kDay + static_cast<std::int64_t>(i), 1, 2, 3});
        record.replace(30, 10, cases[i].field);
        text += record;
    }
    const auto file = archive::ArchiveDayFile::fromText(text, kDay, Interval::Second, "test");
    ASSERT_EQ(file->records(), cases.size());
    // Two more times than the file has: they have no record yet.
    const archive::ArchiveSlice slice(kDay, 1, cases.size() + 2, {file});
    // The slice runs 18 seconds from kDay over 16 records, so the last two times have no record
    // and their values are null.
    DataQuery q;
    q.code = "ABC";
    q.interval = Interval::Second;
    q.samplingPeriod = 1;
    // G is not a column of the file, so every value in its column is null.
    q.elements = {"X", "Y", "G"};
    const auto j = nlohmann::json::parse(DataAnswer(q, slice, header).json("NT", kDay, "/ws/data/").text());
    const auto& x = j["values"][0]["values"];
    ASSERT_EQ(x.size(), cases.size() + 2);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(x[i], cases[i].value) << "field '" << cases[i].field << "'";
    EXPECT_EQ(x[cases.size()], nullptr);
    EXPECT_EQ(j["values"][1]["values"][0], 2.0);
    EXPECT_EQ(j["values"][1]["values"][cases.size() + 1], nullptr);
    EXPECT_EQ(j["values"][2]["values"], nlohmann::json(std::vector<std::nullptr_t>(cases.size() + 2, nullptr)));
    // Index 17 is 17 seconds after midnight.
    EXPECT_EQ(j["times"][cases.size() + 1], "2026-03-14T00:00:17.000Z");
    // A short part of the file is written for the answer alone: the same values.
    const archive::ArchiveSlice part(kDay + 8, 1, 3, {file});
    // A slice of three seconds from kDay + 8 gives cases 8, 9 and 10.
    const auto k = nlohmann::json::parse(DataAnswer(q, part, header).json("NT", kDay, "/ws/data/").text());
    EXPECT_EQ(k["values"][0]["values"], nlohmann::json({cases[8].value, cases[9].value, cases[10].value}));
}

// A day file's JSON values are made once per version of the file: a range of them is a
// view of that text, and a file read again (changed) gets its own.
TEST(JsonColumnCacheTest, ValuesAreMadeOncePerVersionOfADayFile) {
    // Five records per file with X of x + s, except a NaN at second 2. Y is -1.50 and Z is
    // 40000.25 throughout.
    products::IagaHeader header;
    header.iagaCode = "ABC";
    const auto file = [&](double x) {
        std::string text = products::IagaFormat::headerText(header);
        for (int s = 0; s < 5; ++s)
            text += products::IagaFormat::dataRecord({kDay + s, s == 2 ? std::nan("") : x + s, -1.5, 40000.25});
        return archive::ArchiveDayFile::fromText(text, kDay, Interval::Second, "test");
    };
    const auto first = file(100.0), changed = file(200.0);
    // The cache holds two entries, enough for both versions here.
    JsonColumnCache cache(2);
    const auto columns = cache.get(first);
    // A second get of the same file returns the same pointer, so the columns are not made again.
    EXPECT_EQ(cache.get(first), columns);
    // values(column, from, to) covers records from up to but not including to, each followed by a
    // comma, written with two decimals, and NaN becomes null.
    EXPECT_EQ(columns->values(0, 0, 5), "100.00,101.00,null,103.00,104.00,");
    EXPECT_EQ(columns->values(0, 1, 3), "101.00,null,");
    EXPECT_EQ(columns->values(1, 4, 5), "-1.50,");
    EXPECT_EQ(columns->values(3, 0, 2), "null,null,");  // F is not recorded (88888.00)
    EXPECT_EQ(columns->values(0, 3, 3), "");
    // A range reaching past the file's 5 records gives an empty string, not the records that do
    // exist.
    EXPECT_EQ(columns->values(0, 4, 6), "");  // beyond the file's records
    const auto other = cache.get(changed);
    EXPECT_NE(other, columns);
    EXPECT_EQ(other->values(0, 4, 5), "204.00,");
}

TEST_F(DataServiceTest, CacheControlFollowsWhetherTheRangeMayStillChange) {
    const auto past = get({{"id", "ABC"}, {"starttime", "2026-03-14T00:00:00Z"}, {"endtime", "2026-03-14T01:00:00Z"}});
    // A range on the day before kNow may be cached for 60 seconds.
    EXPECT_EQ(past.cacheControl, "max-age=60");
    const auto recent = get({{"id", "ABC"}, {"starttime", "2026-03-15T11:00:00Z"}, {"endtime", "2026-03-15T11:30:00Z"}});
    // A range within the last hour before kNow may still change, so it is no-cache.
    EXPECT_EQ(recent.cacheControl, "no-cache");
}

// One bad request: its test name, the parameters sent, the parameter the error must name and a
// text the message must contain.
struct BadRequest {
    const char* name;
    Params params;
    const char* parameter;
    const char* says;
};

// Readable in test names and failures: the case and the parameter it must name.
void PrintTo(const BadRequest& c, std::ostream* os) { *os << c.name << " (names " << c.parameter << ")"; }

class DataServiceErrorTest : public DataServiceTest, public ::testing::WithParamInterface<BadRequest> {};

// Each case is sent in both formats. The format parameter is added unless the case tests format
// itself. A JSON error is expected only when JSON was asked for and the bad parameter is not
// format; otherwise the answer is plain text starting with the error line.
TEST_P(DataServiceErrorTest, AnswersBadRequestNamingTheParameterInTheAskedFormat) {
    const BadRequest& c = GetParam();
    for (const char* format : {"iaga2002", "json"}) {
        SCOPED_TRACE(format);
        Params p = c.params;
        if (std::string(c.parameter) != "format") p.emplace("format", format);
        const auto r = get(p);
        EXPECT_EQ(r.status, 400);
        if (std::string(format) == "json" && std::string(c.parameter) != "format") {
            EXPECT_EQ(r.contentType, "application/json");
            const auto j = nlohmann::json::parse(r.body.text());
            EXPECT_EQ(j["metadata"]["status"], 400);
            EXPECT_EQ(j["metadata"]["parameter"], c.parameter);
            EXPECT_NE(j["metadata"]["error"].get<std::string>().find(c.says), std::string::npos) << r.body.text();
        } else {
            EXPECT_EQ(r.contentType, "text/plain; charset=utf-8");
            EXPECT_EQ(r.body.text().rfind("Error 400: Bad Request\n\n", 0), 0u) << r.body.text();
            EXPECT_NE(r.body.text().find(c.says), std::string::npos) << r.body.text();
        }
    }
}

// A 100000-character id; its message shows only a shortened "AAAA..." form.
const std::string kLong(100000, 'A');

// The control character is shown as '?'. TooManySamples asks for a whole day and its end point:
// 86401 times × 4 elements = 345604 values, above the limit of 345600.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataServiceErrorTest,
    ::testing::Values(
        BadRequest{"NoId", {}, "id", "id is required"},
        BadRequest{"ShortId", {{"id", "AB"}}, "id", "Bad id value 'AB'"},
        BadRequest{"PathId", {{"id", "../../etc/passwd"}}, "id", "three letters"},
        BadRequest{"DotsId", {{"id", ".."}}, "id", "three letters"},
        BadRequest{"ControlId", {{"id", std::string("a\0c", 3)}}, "id", "Bad id value 'a?c'"},
        BadRequest{"HugeId", {{"id", kLong}}, "id", "AAAA..."},
        BadRequest{"UnknownStation", {{"id", "QQQ"}}, "id", "no such station in the archive"},
        BadRequest{"TwoIds", {{"id", "ABC"}, {"id", "XYZ"}}, "id", "more than once"},
        BadRequest{"BadStart", {{"id", "ABC"}, {"starttime", "yesterday"}}, "starttime", "Bad starttime value 'yesterday'"},
        BadRequest{"ImpossibleDate", {{"id", "ABC"}, {"starttime", "2026-02-30T00:00:00Z"}}, "starttime", "Bad starttime"},
        BadRequest{"OtherZone", {{"id", "ABC"}, {"starttime", "2026-03-14T00:00:00+02:00"}}, "starttime", "UTC"},
        BadRequest{"BadEnd", {{"id", "ABC"}, {"endtime", "2026-03-14T25:00:00Z"}}, "endtime", "Bad endtime"},
        BadRequest{"Reversed", {{"id", "ABC"}, {"starttime", "2026-03-14T01:00:00Z"}, {"endtime", "2026-03-14T00:00:00Z"}},
                   "endtime", "endtime is before starttime"},
        BadRequest{"UnknownElement", {{"id", "ABC"}, {"elements", "X,Q"}}, "elements", "Bad elements value 'Q'"},
        BadRequest{"EmptyElement", {{"id", "ABC"}, {"elements", "X,,Y"}}, "elements", "Bad elements value ''"},
        BadRequest{"Period", {{"id", "ABC"}, {"sampling_period", "2"}}, "sampling_period", "use 1 or 60"},
        BadRequest{"Format", {{"id", "ABC"}, {"format", "xml"}}, "format", "Bad format value 'xml'"},
        BadRequest{"Type", {{"id", "ABC"}, {"type", "adjusted"}}, "type", "Bad type value 'adjusted'"},
        BadRequest{"TooManySamples",
                   {{"id", "ABC"}, {"sampling_period", "1"}, {"starttime", "2026-03-14T00:00:00Z"}, {"endtime", "2026-03-15T00:00:00Z"}},
                   "endtime", "exceeds 345600 samples (86401 times x 4 elements)"}),
    [](const ::testing::TestParamInfo<BadRequest>& p) { return std::string(p.param.name); });

TEST_F(DataServiceTest, ADayOfSecondsOfFourElementsIsJustAllowed) {
    // A start alone with 1-second sampling is accepted: one day of seconds is 86400 × 4 = 345600,
    // exactly the limit.
    EXPECT_EQ(get({{"id", "ABC"}, {"sampling_period", "1"}, {"starttime", "2026-03-14T00:00:00Z"}}).status, 200);
    // Five elements are refused in IAGA-2002 but accepted in JSON.
    EXPECT_EQ(get({{"id", "ABC"}, {"elements", "X,Y,Z,F,H"}}).status, 400);  // five columns are no IAGA-2002
    EXPECT_EQ(get({{"id", "ABC"}, {"elements", "X,Y,Z,F,H"}, {"format", "json"}}).status, 200);
}

TEST_F(DataServiceTest, ObservatoriesAreAGeoJsonFeatureCollection) {
    const auto r = service_.observatories();
    EXPECT_EQ(r.contentType, "application/geo+json");
    const auto j = nlohmann::json::parse(r.body.text());
    EXPECT_EQ(j["type"], "FeatureCollection");
    // The features are ABC then XYZ, the two stations in the archive.
    ASSERT_EQ(j["features"].size(), 2u);
    const auto& abc = j["features"][0];
    EXPECT_EQ(abc["type"], "Feature");
    EXPECT_EQ(abc["id"], "ABC");
    EXPECT_EQ(abc["properties"]["name"], "Alpha Base");
    EXPECT_EQ(abc["properties"]["agency"], "Zuva Geophysical Institute");
    EXPECT_EQ(abc["properties"]["agency_name"], "Zuva Geophysical Institute");
    EXPECT_EQ(abc["geometry"], nlohmann::json::parse(R"({"type":"Point","coordinates":[348.25,48.117,545]})"));
    EXPECT_EQ(j["features"][1]["id"], "XYZ");
    // One observatory is found by its code in lower case; an unknown code is a 404.
    EXPECT_EQ(nlohmann::json::parse(service_.observatory("xyz").body.text())["id"], "XYZ");
    EXPECT_EQ(service_.observatory("QQQ").status, 404);
}

TEST(IsoTimeTest, ReadsTheFormsClientsSend) {
    const std::int64_t ms = kDay * 1000;
    // 10:20 is 37200 seconds after midnight. Digits past milliseconds are dropped, so .123456789
    // gives 123. An offset of +00:00 is accepted but +01:00 is not, and hour 24, month 13, the
    // year 1850, a bare dot before Z and text after Z are all refused.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"2026-03-14", ms},
        {"2026-03-14T00:00:00Z", ms},
        {"2026-03-14T10:20", ms + 37200000},
        {"2026-03-14 10:20:30.5", ms + 37230500},
        {"2026-03-14T10:20:30.123456789Z", ms + 37230123},
        {"2026-03-14T10:20:30+00:00", ms + 37230000},
        {"2026-03-14T10:20:30+01:00", std::nullopt},
        {"2026-03-14T24:00:00Z", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"1850-01-01", std::nullopt},
        {"2026-03-14T10:20:30.Z", std::nullopt},
        {"", std::nullopt},
        {"2026-03-14T10:20:30Zjunk", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsoTime::parseMs(text), expected);
    }
    // Milliseconds are written with three digits and a Z.
    EXPECT_EQ(IsoTime::formatMs(ms + 37230123), "2026-03-14T10:20:30.123Z");
}

}  // namespace
}  // namespace zuva::web

namespace zuva::web {
namespace {

// Uses its own archive, because it places a directory where a day file belongs.
TEST(DataServiceFaultTest, ADayFileThatCannotBeReadIsAServerErrorWithoutPathsAndALogLine) {
    testing::WebTestArchive archive;
    archive.write("ABC", products::Interval::Minute, testing::kDay, testing::kDay + 600);
    // The next day's file is a folder: it exists but cannot be read as a file.
    const std::string blocked = archive.path("ABC", testing::kDay + 86400, products::Interval::Minute);
    // mkdir must succeed, or the test would not check what it means to.
    ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
    archive::ArchiveReader reader(archive.root());
    DataService service(reader, "NT");
    std::vector<std::string> log;
    service.setLog([&](const std::string& line) { log.push_back(line); });
    // The range from 23:00 to 01:00 touches both days. A clock three days later makes both days
    // past.
    const auto r = service.data({{"id", "ABC"}, {"starttime", "2026-03-14T23:00:00Z"}, {"endtime", "2026-03-15T01:00:00Z"}},
                                testing::kDay + 3 * 86400, "/ws/data/");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body.text(), "Error 500: the archive of ABC could not be read; zuva-web's log says why\n");
    ASSERT_EQ(log.size(), 1u);
    // The log line carries the full path, while the answer's body names none.
    EXPECT_EQ(log[0], "Data request for ABC failed: not a regular file: " + blocked);
    // The day before is still served.
    EXPECT_EQ(service.data({{"id", "ABC"}, {"starttime", "2026-03-14T00:00:00Z"}, {"endtime", "2026-03-14T01:00:00Z"}},
                           testing::kDay + 3 * 86400, "/ws/data/").status, 200);
}

}  // namespace
}  // namespace zuva::web
