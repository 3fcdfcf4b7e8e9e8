#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "NetworkTempDir.h"
#include "network/DiskQueue.h"
#include "network/UtcTime.h"

namespace zuva::network {
namespace {

using testing::NetworkTempDir;

OutgoingMessage message(int i, std::int64_t time = 1000) {
    return OutgoingMessage{"impf/abc/pt1s/1/xyzs", "{\"n\":" + std::to_string(i) + "}", time + i};
}

// Offers everything pending and returns the payloads in order, acknowledging them if asked.
std::vector<std::string> drain(DiskQueue& q, bool acknowledge) {
    std::vector<std::string> out;
    while (auto next = q.next()) {
        out.push_back(next->second.payload);
        if (acknowledge) q.acknowledge(next->first);
    }
    return out;
}

std::vector<std::string> payloads(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("{\"n\":" + std::to_string(i) + "}");
    return out;
}

struct DiskQueueTest : ::testing::Test {
    NetworkTempDir dir;
    std::vector<std::string> log;
    std::string path() const { return dir.file("queue"); }
    std::unique_ptr<DiskQueue> open(std::uint64_t maxBytes = 256u << 20) {
        return std::make_unique<DiskQueue>(path(), maxBytes, [this](const std::string& l) { log.push_back(l); });
    }
};

TEST_F(DiskQueueTest, UnacknowledgedMessagesComeBackInOrderAfterReopening) {
    {
        auto q = open();
        for (int i = 1; i <= 10; ++i) q->push(message(i));
        // 1..4 acknowledged, 6 acknowledged out of order, 5 and 7.. not.
        for (int i = 1; i <= 7; ++i) {
            const auto next = q->next();
            ASSERT_TRUE(next);
            if (i != 5 && i != 7) q->acknowledge(next->first);
        }
        EXPECT_EQ(q->pending(), 6u);
        EXPECT_EQ(q->doneThrough(), 4u);
    }
    auto q = open();
    EXPECT_EQ(q->pending(), 6u);
    // 6 was acknowledged but lies behind the unacknowledged 5: it may come again, never before 5.
    EXPECT_EQ(drain(*q, false), (std::vector<std::string>{payloads(5, 10)}));
    EXPECT_TRUE(log.empty());
    // New messages follow with higher numbers.
    EXPECT_EQ(q->push(message(11)), 11u);
}

TEST_F(DiskQueueTest, RewindOffersTheUnacknowledgedAgain) {
    auto q = open();
    for (int i = 1; i <= 5; ++i) q->push(message(i));
    const auto first = drain(*q, false);
    EXPECT_EQ(first, payloads(1, 5));
    EXPECT_TRUE(drain(*q, false).empty());
    q->acknowledge(1);
    q->acknowledge(3);
    q->rewind();
    EXPECT_EQ(drain(*q, false), (std::vector<std::string>{"{\"n\":2}", "{\"n\":4}", "{\"n\":5}"}));
}

TEST_F(DiskQueueTest, FinishedSegmentsAreRemovedAndEverythingAcknowledgedStaysDone) {
    {
        auto q = open();
        const std::string big(4000, 'x');
        for (int i = 0; i < 600; ++i) q->push(OutgoingMessage{"t", big, 1000 + i});  // > 2 segments
        EXPECT_EQ(drain(*q, true).size(), 600u);
        EXPECT_EQ(q->pending(), 0u);
    }
    std::size_t segments = 0;
    for (const auto& e : std::filesystem::directory_iterator(path()))
        if (e.path().extension() == ".seg") ++segments;
    EXPECT_LE(segments, 1u);
    auto q = open();
    EXPECT_EQ(q->pending(), 0u);
    EXPECT_FALSE(q->next());
}

TEST_F(DiskQueueTest, AnAppendCutShortIsCutOffAndTheRestKept) {
    {
        auto q = open();
        for (int i = 1; i <= 3; ++i) q->push(message(i));
    }
    std::string segment;
    for (const auto& e : std::filesystem::directory_iterator(path()))
        if (e.path().extension() == ".seg") segment = e.path().string();
    ASSERT_FALSE(segment.empty());
    const std::string whole = testing::readText(segment);
    testing::writeText(segment, whole + "4 1004 20 7\nimpf/ab");  // a crash inside the fourth append
    {
        auto q = open();
        EXPECT_EQ(drain(*q, false), payloads(1, 3));
        EXPECT_EQ(q->push(message(4)), 4u);
    }
    auto q = open();
    EXPECT_EQ(drain(*q, false), payloads(1, 4));
}

OutgoingMessage logLine(int i, std::int64_t time) {
    return OutgoingMessage{"zuva/abc/log", "line " + std::to_string(i), time, true};
}

OutgoingMessage data(int i, std::int64_t time) {
    return OutgoingMessage{"impf/abc/pt1s/1/xyzs", "{\"n\":" + std::to_string(i) + ",\"pad\":\"" + std::string(100, 'x') + "\"}",
                           time};
}

TEST_F(DiskQueueTest, AFullQueueDropsLogLinesFirstThenTheOldestDataWhateverTheirTimes) {
    auto q = open(2000);
    // Data far behind and ahead of any clock, in no order of time: all kept while there is room.
    const std::vector<std::int64_t> times{1773446400, 0, 1789000000, 86400, 1773446401, 1773446402};
    for (int i = 0; i < 6; ++i) q->push(data(i, times[static_cast<std::size_t>(i)]));
    q->push(logLine(0, 1773446500));
    q->push(logLine(1, 1773446400));
    q->push(logLine(2, 1773446600));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(q->pending(), 9u);
    std::size_t pushed = 6;
    while (log.empty()) q->push(data(static_cast<int>(pushed++), 1773446403));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0],
              "MQTT queue full (2000 bytes): dropped the 3 oldest unsent log lines (from 2026-03-14T00:00:00 to "
              "2026-03-14T00:03:20)");
    // The data that went are the first queued, not those with the oldest times.
    std::vector<std::string> left;
    while (auto next = q->next()) left.push_back(next->second.payload);
    ASSERT_FALSE(left.empty());
    const std::size_t dropped = pushed - left.size();
    ASSERT_GE(dropped, 1u);
    ASSERT_LE(dropped, 4u);
    for (std::size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i], data(static_cast<int>(dropped + i), 0).payload);
    std::int64_t from = INT64_MAX, to = INT64_MIN;
    for (std::size_t i = 0; i < dropped; ++i) {
        from = std::min(from, times[i]);
        to = std::max(to, times[i]);
    }
    EXPECT_EQ(log[1], "MQTT queue full (2000 bytes): dropped the " + std::to_string(dropped) +
                          " oldest unsent message" + (dropped == 1 ? "" : "s") + " (data from " +
                          UtcTime::fromEpoch(from).iso(true) + " to " + UtcTime::fromEpoch(to).iso(true) + ")");
    EXPECT_LE(q->pendingBytes(), 1800u);
    EXPECT_EQ(q->droppedTotal(), 3u + dropped);
}

TEST_F(DiskQueueTest, ReopenedItKnowsItsSizeAndWhichMessagesAreLogLines) {
    std::uint64_t bytes = 0;
    {
        auto q = open();
        q->push(data(0, 10));
        q->push(logLine(1, 20));
        q->push(data(2, 30));
        bytes = q->pendingBytes();
        EXPECT_GT(bytes, 3u * 100u);
    }
    auto q = open(bytes + 10);
    EXPECT_EQ(q->pendingBytes(), bytes);
    q->push(data(3, 40));  // over the limit: the log line goes first, then the oldest data
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "MQTT queue full (" + std::to_string(bytes + 10) +
                          " bytes): dropped the 1 oldest unsent log line (from 1970-01-01T00:00:20 to "
                          "1970-01-01T00:00:20)");
    EXPECT_EQ(log[1], "MQTT queue full (" + std::to_string(bytes + 10) +
                          " bytes): dropped the 1 oldest unsent message (data from 1970-01-01T00:00:10 to "
                          "1970-01-01T00:00:10)");
    std::vector<std::string> left;
    while (auto next = q->next()) left.push_back(next->second.payload);
    EXPECT_EQ(left, (std::vector<std::string>{data(2, 0).payload, data(3, 0).payload}));
    // An acknowledged message leaves the count.
    const auto before = q->pendingBytes();
    q->rewind();
    q->acknowledge(q->next()->first);
    EXPECT_LT(q->pendingBytes(), before);
    EXPECT_EQ(q->pending(), 1u);
}

TEST_F(DiskQueueTest, AKilledWriterLosesNoMessageItHadQueued) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        DiskQueue q(path(), 256u << 20, [](const std::string&) {});
        for (int i = 1;; ++i) {
            q.push(message(i));
            if (i % 7 == 0) {  // the broker takes some of them
                while (auto next = q.next()) {
                    if (next->first % 2 == 1) q.acknowledge(next->first);
                }
                q.rewind();
                q.sync();
            }
            if (::write(pipeFds[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    ::close(pipeFds[1]);
    int last = 0;
    for (int i = 0; i < 500; ++i) ASSERT_EQ(::read(pipeFds[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    int more = 0;
    while (::read(pipeFds[0], &more, sizeof more) == sizeof more) last = more;
    ::close(pipeFds[0]);

    auto q = open();
    const auto rest = drain(*q, false);
    // Every message the writer had queued and the broker had not taken is there, in order.
    std::vector<int> numbers;
    for (const auto& p : rest) numbers.push_back(std::stoi(p.substr(5)));
    ASSERT_FALSE(numbers.empty());
    // Message 1 was acknowledged and stays done. The odd ones after it were taken out
    // of order behind the unacknowledged 2, so they are offered again: a repeat the
    // collector ignores, never a loss. Every message the writer counted is there, in
    // order, and at most the one it wrote before the kill reached the pipe.
    std::vector<int> expected;
    for (int n = 2; n <= last; ++n) expected.push_back(n);
    ASSERT_GE(numbers.size(), expected.size());
    EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_LE(numbers.size(), expected.size() + 1);
    EXPECT_GE(numbers.back(), last);  // nothing the writer counted is missing at the end
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace zuva::network
