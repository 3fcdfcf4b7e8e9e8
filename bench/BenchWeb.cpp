// zuva-web over loopback against a day of one-second data made by the collector's writer.
//   Iaga2002Day   a whole day (86400 records) as iaga2002 from /ws/data/; vs_read is its
//                 time over reading the same day file into memory in the same run (goal <= 1.5)
//   JsonDay       the same as json (goal vs_read <= 3)
//   BareHttpDay   the same bytes from memory through a bare cpp-httplib server: the transport's share
//   Metrics50     /metrics for 50 stations with statuses and today's archive
//   Clients20     20 clients at once, each fetching a day as iaga2002: days_per_second, its
//                 ratio to one client alone (measured in the same run), and the process's
//                 peak resident memory growth in MiB
// The answers are checked for size, so a benchmark that measures an error fails.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <httplib.h>

#include "recording/FileBytes.h"
#include "web/WebServer.h"
#include "web/WebTestArchive.h"

namespace {

using zuva::products::Interval;
using zuva::web::testing::kDay;
using Clock = std::chrono::steady_clock;

const std::string kDayQuery = "/ws/data/?id=ABC&sampling_period=1&starttime=2026-03-14T00:00:00Z";
constexpr int kStations = 50;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long peakRssKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Fixture {
    zuva::web::testing::WebTestArchive archive;
    zuva::web::StatusSnapshot status;
    std::unique_ptr<zuva::web::WebServer> server;

    Fixture() {
        archive.write("ABC", Interval::Second, kDay, kDay + 86400);
        // 50 stations with two hours of seconds and minutes and a status each.
        for (int i = 0; i < kStations; ++i) {
            const std::string code = {'S', static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)};
            archive.write(code, Interval::Second, kDay + 86400, kDay + 86400 + 7200);
            archive.write(code, Interval::Minute, kDay + 86400, kDay + 86400 + 7200);
            status.payloads[zuva::web::testing::WebTestArchive::lower(code)] =
                R"({"state":"recording","time":"2026-03-15T01:59:59","lastSecond":"2026-03-15T01:59:58","diskDaysLeft":99.5,)"
                R"("clockOffsetSeconds":0.002,"mqttBacklog":0,"counters":{"secondsRecorded":7199,"secondsMissing":0,"samplesFilled":0,"frameErrors":0}})";
        }
        status.brokerConnected = true;
        zuva::web::WebServer::Options o;
        o.archive = archive.root();
        o.port = 0;
        o.threads = 8;
        server = std::make_unique<zuva::web::WebServer>(
            o, [this] { return status; }, [] { return kDay + 86400 + 7200; }, [](const std::string&) {});
        std::string problem;
        if (!server->start(problem)) throw std::runtime_error(problem);
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(120);
        return c;
    }
    std::string dayFile() const { return archive.path("ABC", kDay, Interval::Second); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The baseline: the day file into memory with one read of its size.
std::string readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    std::string text;
    if (!zuva::recording::FileBytes::readAt(fd, 0, static_cast<std::size_t>(st.st_size), text)) text.clear();
    ::close(fd);
    return text;
}

void fetchAgainstRead(benchmark::State& state, const std::string& query, std::size_t minSize) {
    Fixture& f = fixture();
    auto client = f.client();
    double http = 0, read = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::string file = readWhole(f.dayFile());
        benchmark::DoNotOptimize(file.data());
        auto t1 = Clock::now();
        const auto r = client.Get(query.c_str());
        auto t2 = Clock::now();
        if (!r || r->status != 200 || r->body.size() < minSize) {
            state.SkipWithError("the answer is not a whole day");
            return;
        }
        read += seconds(t1 - t0);
        http += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["vs_read"] = http / read;
    state.counters["read_ms"] = 1000 * read / static_cast<double>(state.iterations());
}

void Iaga2002Day(benchmark::State& state) { fetchAgainstRead(state, kDayQuery, 86400 * 71); }
void JsonDay(benchmark::State& state) { fetchAgainstRead(state, kDayQuery + "&format=json", 86400 * 30); }

// The transport alone: the same day's bytes served from memory by a bare cpp-httplib server,
// to tell the service's own cost (Iaga2002Day's time less this one) from the loopback's.
void BareHttpDay(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string day = readWhole(f.dayFile());
    httplib::Server bare;
    bare.Get("/day", [&](const httplib::Request&, httplib::Response& res) { res.set_content(day, "text/plain"); });
    const int port = bare.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { bare.listen_after_bind(); });
    httplib::Client client("127.0.0.1", port);
    double http = 0, read = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::string file = readWhole(f.dayFile());
        benchmark::DoNotOptimize(file.data());
        auto t1 = Clock::now();
        const auto r = client.Get("/day");
        auto t2 = Clock::now();
        if (!r || r->body.size() != day.size()) {
            state.SkipWithError("the bare server did not answer");
            break;
        }
        read += seconds(t1 - t0);
        http += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    bare.stop();
    serving.join();
    state.counters["vs_read"] = http / read;
}

void Metrics50(benchmark::State& state) {
    auto client = fixture().client();
    for (auto _ : state) {
        const auto r = client.Get("/metrics");
        if (!r || r->body.find("zuva_station_up{station=\"SBX\"} 1") == std::string::npos) {
            state.SkipWithError("metrics without the 50th station");
            return;
        }
    }
}

// Days fetched per second by `clients` clients at once, over `rounds` days each.
double daysPerSecond(int clients, int rounds, std::atomic<bool>& failed) {
    std::vector<std::thread> threads;
    const auto t0 = Clock::now();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            auto client = fixture().client();
            for (int i = 0; i < rounds; ++i) {
                const auto r = client.Get(kDayQuery.c_str());
                if (!r || r->status != 200 || r->body.size() < 86400 * 71) failed = true;
            }
        });
    }
    for (auto& t : threads) t.join();
    return clients * rounds / seconds(Clock::now() - t0);
}

void Clients20(benchmark::State& state) {
    fixture();
    std::atomic<bool> failed{false};
    double one = 0, twenty = 0;
    const long before = peakRssKb();
    for (auto _ : state) {
        one = daysPerSecond(1, 5, failed);
        twenty = daysPerSecond(20, 2, failed);
    }
    if (failed) state.SkipWithError("a client got no whole day");
    state.counters["days_per_second_1"] = one;
    state.counters["days_per_second_20"] = twenty;
    state.counters["throughput_vs_1"] = twenty / one;
    state.counters["peak_rss_growth_mib"] = static_cast<double>(peakRssKb() - before) / 1024.0;
}

}  // namespace

BENCHMARK(Iaga2002Day)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(JsonDay)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BareHttpDay)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Metrics50)->Unit(benchmark::kMillisecond);
BENCHMARK(Clients20)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
