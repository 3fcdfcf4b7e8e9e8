// zuva-web over loopback against a day of one-second data made by the collector's writer.
//   Iaga2002Day   a whole day (86400 records) as iaga2002 from /ws/data/, fetched the way data
//                 programs fetch (LoopbackHttpClient.h); vs_read is its time over reading the same
//                 day file into memory, the median of ZUVA_BENCH_ROUNDS (default 15) pairs taken
//                 in alternating order on warm caches, with the lowest and highest pair and the
//                 ratio of the process's CPU time (goal vs_read <= 1.5)
//   JsonDay       the same as json (goal vs_read <= 3)
//   Iaga2002DayHttplibClient  Iaga2002Day through cpp-httplib's own client (4 KiB reads)
//   BareHttpDay   the same bytes from memory through a bare cpp-httplib server: the transport's share
//   BareSocketDay the same bytes written once on a plain loopback socket: the floor of any server
//   Metrics50     /metrics for 50 stations with statuses and today's archive, files unchanged
//   Metrics50Growing  the same while every station's file grows by a second between
//                 scrapes, against reading those 50 files whole (as every scrape did before
//                 the counts were kept from the files' changes)
//   Clients20     20 clients at once, each fetching a day as iaga2002: days_per_second, its
//                 ratio to one client alone (measured in the same run), and the process's
//                 peak resident memory growth in MiB
// The answers are checked for size, so a benchmark that measures an error fails.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include <httplib.h>

#include "LoopbackHttpClient.h"
#include "PairedTiming.h"
#include "archive/ArchiveDayFile.h"
#include "products/IagaFormat.h"
#include "recording/FileBytes.h"
#include "web/WebServer.h"
#include "web/WebTestArchive.h"

namespace {

using zuva::products::Interval;
using zuva::web::testing::kDay;
using Clock = std::chrono::steady_clock;

const std::string kDayQuery = "/ws/data/?id=ABC&sampling_period=1&starttime=2026-03-14T00:00:00Z";
constexpr int kStations = 50;

// The whole day of one-second records with the header: at least this many bytes.
constexpr std::size_t kDayIagaBytes = 86400 * 71;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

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

// The baseline: the day file into memory with one read of its size, into a new string
// as a client's body is.
std::string readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    std::string text;
    if (!zuva::recording::FileBytes::readAt(fd, 0, static_cast<std::size_t>(st.st_size), text)) text.clear();
    ::close(fd);
    return text;
}

int rounds() { return zuva::bench::benchRounds(15, 3); }

// `measured` over `base` in pairs taken in alternating order (so neither always runs on
// the other's warm caches or on a machine the other left busy), after one of each to warm
// the page cache and the server's day file cache. Reported: the median, lowest and highest
// ratio of the wall time, the median ratio of the process's CPU time (client and server
// threads alike; it holds on a loaded machine where the wall time of two threads handing
// bytes to each other does not), and the median times. An answer of the wrong size fails.
void pairedRatio(benchmark::State& state, const std::function<std::size_t()>& measured, std::size_t minSize) {
    const std::string path = fixture().dayFile();
    struct Spent {
        double wall = 0, cpu = 0;
        std::size_t size = 0;
    };
    const auto timed = [](const std::function<std::size_t()>& f) {
        Spent s;
        const double c0 = zuva::bench::processCpuSeconds();
        const auto t0 = Clock::now();
        s.size = f();
        s.wall = seconds(Clock::now() - t0);
        s.cpu = zuva::bench::processCpuSeconds() - c0;
        return s;
    };
    const std::function<std::size_t()> base = [&] {
        const std::string file = readWhole(path);
        benchmark::DoNotOptimize(file.data());
        return file.size();
    };
    std::vector<double> ratios, cpuRatios, reads, fetches;
    for (auto _ : state) {
        timed(base);
        timed(measured);
        for (int r = 0; r < rounds(); ++r) {
            Spent b, m;
            if (r % 2 == 0) {
                b = timed(base);
                m = timed(measured);
            } else {
                m = timed(measured);
                b = timed(base);
            }
            if (b.size == 0 || m.size < minSize) {
                state.SkipWithError("the answer is not a whole day");
                return;
            }
            ratios.push_back(m.wall / b.wall);
            cpuRatios.push_back(m.cpu / std::max(b.cpu, 1e-6));
            reads.push_back(b.wall);
            fetches.push_back(m.wall);
        }
        state.SetIterationTime(median(fetches));
    }
    state.counters["vs_read"] = median(ratios);
    state.counters["vs_read_low"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["vs_read_high"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["cpu_vs_read"] = median(cpuRatios);
    state.counters["read_ms"] = 1000 * median(reads);
    state.counters["fetch_ms"] = 1000 * median(fetches);
}

// The day through the service with the client programs use (see LoopbackHttpClient.h).
void fetchAgainstRead(benchmark::State& state, const std::string& query, std::size_t minSize) {
    zuva::bench::LoopbackHttpClient client(fixture().server->port());
    pairedRatio(
        state,
        [&] {
            std::string body;
            return client.get(query, body) == 200 ? body.size() : 0;
        },
        minSize);
}

void Iaga2002Day(benchmark::State& state) { fetchAgainstRead(state, kDayQuery, kDayIagaBytes); }
void JsonDay(benchmark::State& state) { fetchAgainstRead(state, kDayQuery + "&format=json", 86400 * 30); }

// The same iaga2002 day through cpp-httplib's own client (4 KiB reads into a growing
// body): how much of a figure is the client's.
void Iaga2002DayHttplibClient(benchmark::State& state) {
    auto client = fixture().client();
    pairedRatio(
        state,
        [&] {
            const auto r = client.Get(kDayQuery.c_str());
            return r && r->status == 200 ? r->body.size() : 0;
        },
        kDayIagaBytes);
}

// The transport alone: the same day's bytes served from memory by a bare cpp-httplib
// server, to tell the service's own cost from the loopback's.
void BareHttpDay(benchmark::State& state) {
    const std::string day = readWhole(fixture().dayFile());
    httplib::Server bare;
    bare.Get("/day", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(day.size(), "text/plain", [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(day.data() + offset, length);
        });
    });
    const int port = bare.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { bare.listen_after_bind(); });
    while (!bare.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    zuva::bench::LoopbackHttpClient client(port);
    pairedRatio(
        state,
        [&] {
            std::string body;
            return client.get("/day", body) == 200 ? body.size() : 0;
        },
        day.size());
    bare.stop();
    serving.join();
}

// The floor of any HTTP server on this machine: the same bytes, from memory, written
// with one send on a plain loopback socket per one-byte request, and read as above.
void BareSocketDay(benchmark::State& state) {
    const std::string day = readWhole(fixture().dayFile());
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    std::thread serving([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char ask;
        while (fd >= 0 && ::recv(fd, &ask, 1, 0) == 1) {
            std::size_t sent = 0;
            while (sent < day.size()) {
                const ssize_t n = ::send(fd, day.data() + sent, day.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
        }
        if (fd >= 0) ::close(fd);
    });
    const int fd = zuva::bench::LoopbackHttpClient::connectTo(ntohs(a.sin_port));
    pairedRatio(
        state,
        [&] {
            std::string body;
            const bool ok = ::send(fd, "?", 1, MSG_NOSIGNAL) == 1 &&
                            zuva::bench::LoopbackHttpClient::readExactly(fd, body, day.size());
            return ok ? body.size() : 0;
        },
        day.size());
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    serving.join();
    ::close(listener);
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

// Each station's one-second file grows by a record, as the collector writes it every second.
class Appender {
public:
    Appender() {
        for (int i = 0; i < kStations; ++i) {
            const std::string code = {'S', static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)};
            paths_.push_back(fixture().archive.path(code, kDay + 86400, Interval::Second));
        }
    }
    void second() {
        const double nan = std::nan("");
        const std::string record = zuva::products::IagaFormat::dataRecord({next_, 21000.5, next_ % 7 ? -12.5 : nan, 45000.25});
        for (const std::string& path : paths_) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0 || ::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
                throw std::runtime_error("cannot append to " + path);
            ::close(fd);
        }
        ++next_;
    }
    const std::vector<std::string>& paths() const { return paths_; }

private:
    std::vector<std::string> paths_;
    std::int64_t next_ = kDay + 86400 + 7200;
};

Appender& appender() {
    static Appender a;
    return a;
}

// A scrape after every station's file grew by a second: what /metrics costs while the
// network records. vs_whole_read: its time over reading and counting the 50 grown files
// whole, as each scrape did before the counts were kept (measured in the same run).
void Metrics50Growing(benchmark::State& state) {
    auto client = fixture().client();
    Appender& grow = appender();
    double scrape = 0, whole = 0, scrapeCpu = 0, wholeCpu = 0;
    for (auto _ : state) {
        grow.second();
        const double c0 = zuva::bench::processCpuSeconds();
        auto t0 = Clock::now();
        const auto r = client.Get("/metrics");
        auto t1 = Clock::now();
        const double c1 = zuva::bench::processCpuSeconds();
        if (!r || r->body.find("zuva_station_up{station=\"SBX\"} 1") == std::string::npos) {
            state.SkipWithError("metrics without the 50th station");
            return;
        }
        grow.second();
        const double c2 = zuva::bench::processCpuSeconds();
        auto t2 = Clock::now();
        std::size_t records = 0;
        for (const std::string& path : grow.paths())
            records += zuva::archive::ArchiveDayFile::load(path, kDay + 86400, Interval::Second)->records();
        auto t3 = Clock::now();
        benchmark::DoNotOptimize(records);
        scrapeCpu += c1 - c0;
        wholeCpu += zuva::bench::processCpuSeconds() - c2;
        scrape += seconds(t1 - t0);
        whole += seconds(t3 - t2);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["whole_read_ms"] = 1000 * whole / static_cast<double>(state.iterations());
    state.counters["vs_whole_read"] = scrape / whole;
    state.counters["cpu_ms"] = 1000 * scrapeCpu / static_cast<double>(state.iterations());
    state.counters["cpu_vs_whole_read"] = scrapeCpu / wholeCpu;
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
                if (!r || r->status != 200 || r->body.size() < kDayIagaBytes) failed = true;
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

BENCHMARK(Iaga2002Day)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonDay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Iaga2002DayHttplibClient)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareHttpDay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSocketDay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Metrics50)->Unit(benchmark::kMillisecond);
BENCHMARK(Metrics50Growing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Clients20)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
