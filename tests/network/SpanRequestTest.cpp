// Span requests: what a request may ask, and a station answering one from its data
// files over a real mosquitto (values as the conversion makes them, then the answer)
// and refusing one outside its files with one log line and an answer that says so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "MosquittoBroker.h"
#include "NetworkTempDir.h"
#include "TestSubscriber.h"
#include "fakes/RecordingLog.h"
#include "network/ImpfPayload.h"
#include "network/OneShotPublisher.h"
#include "network/SpanRequest.h"
#include "network/StationPublisher.h"
#include "products/IagaConversion.h"
#include "products/ZuvTestFiles.h"

namespace zuva::network {
namespace {

using namespace std::chrono_literals;
using testing::MosquittoBroker;
using testing::NetworkTempDir;
using testing::TestSubscriber;

constexpr std::int64_t kDay = 1773446400;  // 2026-03-14 00:00:00 UTC

struct RequestCase {
    const char* name;
    std::string payload;
    std::string problem;  // empty: taken
};

class SpanRequestParse : public ::testing::TestWithParam<RequestCase> {};

TEST_P(SpanRequestParse, TakesOrRefusesWithAReason) {
    const RequestCase& c = GetParam();
    std::string problem;
    const auto r = SpanRequest::parse(c.payload, problem);
    if (c.problem.empty()) {
        ASSERT_TRUE(r) << problem;
        EXPECT_EQ(r->compose(), c.payload);
    } else {
        EXPECT_FALSE(r);
        EXPECT_EQ(problem, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpanRequestParse,
    ::testing::Values(
        RequestCase{"ADayOfSeconds", R"({"cadence":"pt1s","from":"2026-03-14T00:00:00","to":"2026-03-14T23:59:59"})", ""},
        RequestCase{"Minutes", R"({"cadence":"pt1m","from":"2026-03-01T00:00:00","to":"2026-03-14T23:59:00"})", ""},
        RequestCase{"MoreThanADay", R"({"cadence":"pt1s","from":"2026-03-14T00:00:00","to":"2026-03-15T00:00:00"})",
                    "more than a day of seconds"},
        RequestCase{"Backwards", R"({"cadence":"pt1s","from":"2026-03-14T10:00:00","to":"2026-03-14T09:00:00"})",
                    "from is after to"},
        RequestCase{"MinuteNotWhole", R"({"cadence":"pt1m","from":"2026-03-14T10:00:30","to":"2026-03-14T11:00:00"})",
                    "from and to are not whole minutes"},
        RequestCase{"UnknownCadence", R"({"cadence":"pt1h","from":"2026-03-14T10:00:00","to":"2026-03-14T11:00:00"})",
                    "cadence is not \"pt1s\" or \"pt1m\""},
        RequestCase{"NoTime", R"({"cadence":"pt1s","from":"yesterday","to":"2026-03-14T11:00:00"})",
                    "from is not a time like 2026-03-14T00:00:00"},
        RequestCase{"NoObject", R"(["pt1s"])", "not a JSON object"}),
    [](const ::testing::TestParamInfo<RequestCase>& p) { return std::string(p.param.name); });

struct AnswerCase {
    const char* name;
    std::string payload;
    std::string problem;  // empty: taken
    std::string span;     // the span it names, composed; empty: none
    std::string held;
    std::size_t values;
    std::string reason;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class SpanAnswerParse : public ::testing::TestWithParam<AnswerCase> {};

// The collector reads back what the station composes.
TEST_P(SpanAnswerParse, ReadsWhatTheStationComposes) {
    const AnswerCase& c = GetParam();
    std::string problem;
    const auto a = SpanRequest::parseAnswer(c.payload, problem);
    if (!c.problem.empty()) {
        EXPECT_FALSE(a);
        EXPECT_EQ(problem, c.problem);
        return;
    }
    ASSERT_TRUE(a) << problem;
    EXPECT_EQ(a->span ? a->span->compose() : "", c.span);
    EXPECT_EQ(a->held, c.held);
    EXPECT_EQ(a->values, c.values);
    EXPECT_EQ(a->reason, c.reason);
}

SpanRequest anHour() {
    SpanRequest r;
    r.from = kDay + 36000;
    r.to = kDay + 39599;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpanAnswerParse,
    ::testing::Values(
        AnswerCase{"Values", anHour().answer("values", 3600, ""), "", anHour().compose(), "values", 3600, ""},
        AnswerCase{"Nothing", anHour().answer("nothing", 0, ""), "", anHour().compose(), "nothing", 0, ""},
        AnswerCase{"Refused", anHour().answer("refused", 0, "outside the data files"), "", anHour().compose(),
                   "refused", 0, "outside the data files"},
        AnswerCase{"UnreadableRequest", SpanRequest::unreadable("not a JSON object"), "", "", "refused", 0,
                   "not a JSON object"},
        AnswerCase{"UnknownHeld", R"({"held":"some","values":1})", "held is not \"values\", \"nothing\" or \"refused\"", "",
                   "", 0, ""},
        AnswerCase{"NegativeValues", R"({"cadence":"pt1s","from":"2026-03-14T10:00:00","to":"2026-03-14T10:59:59","held":"values","values":-1})",
                   "values is not a whole number", "", "", 0, ""},
        AnswerCase{"FractionalValues", R"({"cadence":"pt1s","from":"2026-03-14T10:00:00","to":"2026-03-14T10:59:59","held":"values","values":1.5})",
                   "values is not a whole number", "", "", 0, ""},
        AnswerCase{"ValuesWithoutSpan", R"({"held":"values","values":5})", "no span named", "", "", 0, ""},
        AnswerCase{"BadSpan", R"({"cadence":"pt1s","from":"2026-03-14T10:00:00","to":"2026-03-13T10:59:59","held":"nothing","values":0})",
                   "from is after to", "", "", 0, ""},
        AnswerCase{"NoObject", "[1]", "not a JSON object", "", "", 0, ""}),
    [](const ::testing::TestParamInfo<AnswerCase>& p) { return std::string(p.param.name); });

double field(double t) { return 30000.0 + 40.0 * std::cos((t - kDay) / 300.0); }

// Every one-second value the data messages received carry, by time.
std::map<std::int64_t, double> secondsIn(const std::vector<std::pair<std::string, std::string>>& messages) {
    std::map<std::int64_t, double> out;
    for (const auto& [topic, payload] : messages) {
        if (topic != "impf/abc/pt1s/1/xyzs") continue;
        std::string problem;
        const auto p = ImpfPayload::parse(products::Interval::Second, payload, problem);
        EXPECT_TRUE(p) << problem;
        if (!p) continue;
        for (std::size_t i = 0; i < p->size(); ++i) out[p->start + static_cast<std::int64_t>(i)] = p->x[i];
    }
    return out;
}

class Collected final : public products::FieldValueListener {
public:
    void valueReady(products::Interval interval, const products::FieldValue& value) override {
        if (interval == products::Interval::Second) seconds[value.time] = value.x;
    }
    std::map<std::int64_t, double> seconds;
};

TEST(StationAnswersSpanRequests, WithTheValuesOfItsFilesOrARefusalOutsideThem) {
    NetworkTempDir dir;
    MosquittoBroker broker(false);
    ::mkdir(dir.file("data").c_str(), 0755);
    const std::string zuv = dir.file("data/20260314100000.zuv");
    products::testing::writeZuv(zuv, kDay + 36000, 4, 7200, field);

    StationPublisher::Config config;
    config.mqtt.host = "127.0.0.1";
    config.mqtt.port = broker.port();
    config.mqtt.username = MosquittoBroker::kUser;
    config.mqtt.password = MosquittoBroker::kPassword;
    config.mqtt.clientId = "abc";
    config.code = "ABC";
    config.queueDirectory = dir.file("queue");
    config.maxRetryPause = 500ms;
    SpanAnswerer::Station station;
    station.settings.iagaCode = "ABC";
    station.secondsPerMessage = 60;
    config.answering = station;
    StationPublisher publisher(config);
    publisher.setDataDirectory(dir.file("data"));
    publisher.start();
    TestSubscriber received(broker, {"impf/#", "zuva/abc/answer", "zuva/abc/status"});
    publisher.setStatus(StationStatus{});
    ASSERT_TRUE(received.waitConnected());

    MqttSettings asker;
    asker.host = "127.0.0.1";
    asker.port = broker.port();
    asker.username = MosquittoBroker::kCollector;
    asker.password = MosquittoBroker::kCollectorPassword;
    asker.clientId = "asker";
    const auto ask = [&](const std::string& payload) {
        OneShotPublisher request(asker, {OutgoingMessage{"zuva/abc/request", payload, 0}});
        ASSERT_TRUE(request.run(30s)) << request.failure();
    };
    using Messages = std::vector<std::pair<std::string, std::string>>;
    const auto answersIn = [](const Messages& messages) {
        std::vector<std::string> out;
        for (const auto& [topic, payload] : messages)
            if (topic == "zuva/abc/answer") out.push_back(payload);
        return out;
    };
    const auto answers = [&] { return answersIn(received.messages()); };
    // A request before the station's subscription would be lost.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!publisher.hearsRequests() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(publisher.hearsRequests());

    ask(R"({"cadence":"pt1s","from":"2026-03-14T10:30:00","to":"2026-03-14T10:59:59"})");
    ASSERT_TRUE(received.waitFor([&](const Messages& m) { return !answersIn(m).empty(); }));
    EXPECT_EQ(answers()[0],
              R"({"cadence":"pt1s","from":"2026-03-14T10:30:00","to":"2026-03-14T10:59:59","held":"values","values":1800})");
    // The values are those of the conversion, the answer comes after them.
    fakes::RecordingLog log;
    Collected expected;
    products::IagaConversion::Request conversion;
    conversion.inputs = {zuv};
    conversion.station = station.settings;
    conversion.values = &expected;
    conversion.writeFiles = false;
    products::IagaConversion(log).run(conversion);
    const auto values = secondsIn(received.messages());
    ASSERT_EQ(values.size(), 1800u);
    for (const auto& [time, x] : values) {
        ASSERT_GE(time, kDay + 37800);
        ASSERT_LE(time, kDay + 39599);
        EXPECT_NEAR(x, expected.seconds.at(time), 0.005) << time;
    }
    EXPECT_EQ(received.messages().back().first, "zuva/abc/answer");

    // Outside what the files hold: refused, one log line, an answer that says so.
    ask(R"({"cadence":"pt1s","from":"2026-03-14T09:00:00","to":"2026-03-14T10:00:59"})");
    ASSERT_TRUE(received.waitFor([&](const Messages& m) { return answersIn(m).size() == 2; }));
    const std::string why = "outside the data files, which hold 2026-03-14T10:00:00 to 2026-03-14T11:59:59";
    EXPECT_EQ(answers()[1], R"({"cadence":"pt1s","from":"2026-03-14T09:00:00","to":"2026-03-14T10:00:59","held":"refused","values":0,"reason":")" +
                                why + "\"}");
    std::vector<std::string> lines;
    publisher.drainLog([&](const std::string& line, recording::Severity) { lines.push_back(line); });
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                                return l == "Request on zuva/abc/request refused: "
                                            R"({"cadence":"pt1s","from":"2026-03-14T09:00:00","to":"2026-03-14T10:00:59"}: )" +
                                                why;
                            }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(secondsIn(received.messages()).size(), 1800u);
    // The status names the span the data files hold.
    EXPECT_TRUE(received.waitFor([](const Messages& m) {
        for (const auto& [topic, payload] : m)
            if (topic == "zuva/abc/status" &&
                payload.find(R"("held":{"from":"2026-03-14T10:00:00","to":"2026-03-14T11:59:59"})") != std::string::npos)
                return true;
        return false;
    }));
    publisher.stop();
}

}  // namespace
}  // namespace zuva::network
