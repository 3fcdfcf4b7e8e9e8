#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "archive/ArchiveDayFile.h"
#include "archive/DayFileCounter.h"
#include "network/NetworkTempDir.h"
#include "products/IagaFormat.h"
#include "web/WebTestArchive.h"

namespace zuva::archive {

void PrintTo(const DayFileCounter::Counts& c, std::ostream* out) {
    *out << c.records << " records, " << c.present << " with a value, " << c.gaps << " gaps";
}

namespace {

using products::Interval;
using web::testing::kDay;

std::string record(std::int64_t second, bool value) {
    const double v = value ? 21000.5 : std::nan("");
    return products::IagaFormat::dataRecord({kDay + second, v, value ? -12.25 : v, value ? 45000.0 : v});
}

void append(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void writeAt(const std::string& path, std::int64_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The counts of a whole read of the file, which the kept counts must always equal.
DayFileCounter::Counts wholeRead(const std::string& path) {
    const auto file = ArchiveDayFile::load(path, kDay, Interval::Second);
    return {file->records(), file->present(), file->gaps()};
}

// The collector's ways of changing a day file, one after the other on the same file;
// after each the kept counts equal a whole read's, and only a replaced or shortened
// file is read whole again.
TEST(DayFileCounterTest, KeptCountsFollowEveryChangeAsAWholeReadWould) {
    network::testing::NetworkTempDir dir;
    const std::string path = dir.path().string() + "/abc20260314vsec.sec";
    products::IagaHeader header;
    header.iagaCode = "ABC";
    const std::string head = products::IagaFormat::headerText(header);
    const auto at = [&](std::int64_t second) { return static_cast<std::int64_t>(head.size()) + second * 71; };
    {
        std::string text = head;
        for (int s = 0; s < 100; ++s) text += record(s, s < 10 || s >= 20);  // a gap of ten seconds
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    struct Step {
        const char* change;
        std::function<void()> make;
        DayFileCounter::Counts expected;
        bool readWhole;
    };
    const std::vector<Step> steps = {
        {"first look", [] {}, {100, 90, 1}, true},
        {"seconds appended, a new gap among them",
         [&] { append(path, record(100, true) + record(101, false) + record(102, false) + record(103, true)); },
         {104, 92, 2}, false},
        {"a missing second filled in late, splitting the first gap", [&] { writeAt(path, at(15), record(15, true)); },
         {104, 93, 3}, false},
        {"an append cut short is not counted", [&] { append(path, record(104, true).substr(0, 40)); }, {104, 93, 3}, false},
        {"and counts once it is whole", [&] { append(path, record(104, true).substr(40) + record(105, false)); },
         {106, 94, 4}, false},
        {"the last gap filled and the first closed", [&] {
             for (int s : {10, 11, 12, 13, 14, 16, 17, 18, 19, 101, 102}) writeAt(path, at(s), record(s, true));
         }, {106, 105, 1}, false},
        {"the file replaced by a shorter one", [&] {
             const std::string other = path + ".new";
             FILE* f = std::fopen(other.c_str(), "w");
             const std::string text = head + record(0, false) + record(1, true);
             std::fwrite(text.data(), 1, text.size(), f);
             std::fclose(f);
             ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
         }, {2, 1, 1}, true},
        {"the file cut shorter in place", [&] { ASSERT_EQ(::truncate(path.c_str(), at(1)), 0); }, {1, 0, 1}, true},
    };
    DayFileCounter counter;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        const auto before = counter.reads();
        // A change in place is told by its modification time, which the system takes from
        // a clock of a few milliseconds' grain: the next change comes on a later tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        step.make();
        const auto c = counter.counts(path, kDay, Interval::Second);
        ASSERT_TRUE(c);
        EXPECT_EQ(*c, step.expected);
        EXPECT_EQ(*c, wholeRead(path));
        const auto after = counter.reads();
        EXPECT_EQ(after.whole - before.whole, step.readWhole ? 1u : 0u);
        // Asked again without a change: nothing is read.
        EXPECT_EQ(counter.counts(path, kDay, Interval::Second), step.expected);
        EXPECT_EQ(counter.reads().whole + counter.reads().parts, after.whole + after.parts);
    }
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(counter.counts(path, kDay, Interval::Second), std::nullopt);
}

}  // namespace
}  // namespace zuva::archive
