/*
 * Tests of how an acquisition run recovers when its serial port disappears, and of the gap text
 * that the recovery logs. Most tests use a fixture that builds a PortReconnect and an
 * AcquisitionRun over one shared AcquisitionRig, a fake reopenable port and a fake retry timer.
 * Each test starts a run, takes the port's name off the list through PortLost, and then drives
 * each retry by hand. The tests check the log lines, the port and timer fakes, the lock state of
 * the controls, and the records written around the gap. The run's Stop and shutdown paths reach
 * the reconnect object only through the endPortWait hook.
 */
#include "acquisition/PortReconnect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcquisitionRig.h"
#include "acquisition/AcquisitionRun.h"
#include "acquisition/PortGap.h"
#include "fakes/FakeReopenablePort.h"
#include "fakes/FakeRetryTimer.h"

namespace zuva::acquisition {
namespace {

using testing::AcquisitionRig;
using testing::Sample;
using testing::defaultSample;
using testing::later;
using testing::Stream;
using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Instrument frame time that the test streams are stamped with. It is separate from the PC clock,
// whose times appear in the log lines.
constexpr FrameDateTime kT0{2024, 6, 30, 12, 0, 0};
// Expected first log line for a loss with the default system code 5 that unplug passes.
constexpr const char* kLostLine = "ComPort lost: /dev/ttyUSB0 (system error 5: Input/output error); reconnecting";

// A run in progress on a port that can vanish, with its Stop wired as the program does.
class PortReconnectTest : public ::testing::Test {
protected:
    PortReconnectTest() {
        // The fake port writes to the rig's journal, so its release shows in the same call list as
        // the run's hooks.
        port.journal = &rig.journal;
        // Two names are listed, so unplug can remove only this port's name and leave the other one
        // in place.
        port.listed = {"/dev/ttyS0", port.name};
    }

    AcquisitionRun::Hooks hooks() {
        AcquisitionRun::Hooks h;
        // Only records the reopen, so a test can see whether Stop opened the port again.
        h.openPort = [this] { rig.journal.add("open port"); };
        // Stop and shutdown end a pending wait through this hook. Its result tells the run whether
        // a wait was ended.
        h.endPortWait = [this] { return reconnect.EndWait(); };
        return h;
    }

    // Start at 256 Hz with gain 100, so that the control byte in force is 0x86.
    void startRun() {
        // Clearing the log, the sent bytes and the journal after Button1Click leaves only what
        // follows the loss in each assertion.
        rig.acq.decoder().setAveraging(1);
        rig.acq.controlWord().ComboBox3Change(2);
        run.Button1Click();
        rig.log.clear();
        rig.port.sent.clear();
        rig.journal.calls.clear();
    }

    // The port vanishes: nothing listed any more.
    void unplug(int systemCode = 5) {
        port.listed = {"/dev/ttyS0"};
        reconnect.PortLost(systemCode);
    }

    // One second of waiting, then the retry timer's expiry.
    void waitASecond() {
        // Acts as a one-shot timer: active is cleared before the expiry, so a true value
        // afterwards means the code under test restarted the timer.
        ASSERT_TRUE(retry.active) << "no try is due";
        retry.active = false;
        rig.clock.advance(1000);
        reconnect.RetryTimerTimer();
    }

    bool enabled(Control c) const { return rig.controls.isEnabled(c); }

    AcquisitionRig rig;
    fakes::FakeReopenablePort port;
    fakes::FakeRetryTimer retry;
    // Members initialise in declaration order, so port, retry and the rig already exist when the
    // reconnect object takes references to them.
    PortReconnect reconnect{rig.acq, port, &retry, rig.timer, rig.log, rig.clock};
    // hooks() captures this and calls reconnect only when the hook runs, after both members are
    // built.
    AcquisitionRun run{rig.acq, rig.presence, rig.controls, rig.timer, rig.log, hooks()};
};

TEST_F(PortReconnectTest, LossDuringARunIsLoggedOnceAndTheRunStaysStarted) {
    startRun();
    unplug();

    EXPECT_EQ(rig.log.lines, Lines{kLostLine});
    // Recording stops until the port is back: an error, whatever the words.
    EXPECT_EQ(rig.log.severities, std::vector<recording::Severity>{recording::Severity::Error});
    EXPECT_EQ(port.releases, 1);
    EXPECT_TRUE(reconnect.Waiting());
    // A single start with a 1000 ms interval means the first try is due one second after the loss.
    EXPECT_EQ(retry.intervals, std::vector<int>{1000});
    // Data mode stays on, so the run can resume without a new Start.
    EXPECT_TRUE(rig.acq.DataMode());
    // Nothing is written to the lost port.
    EXPECT_TRUE(rig.port.sent.empty());
    // The buttons and the locks of the run are as they were.
    EXPECT_FALSE(enabled(Control::StartButton));
    EXPECT_FALSE(enabled(Control::GpsButton));
    EXPECT_TRUE(enabled(Control::StopButton));
    EXPECT_FALSE(enabled(Control::GainBox));
    EXPECT_FALSE(enabled(Control::ComPortMenu));
    EXPECT_FALSE(enabled(Control::RateBox));
}

TEST_F(PortReconnectTest, TriesOnceASecondUntilTheSameNameOpensThenSendsTheControlByteAgain) {
    struct Case {
        const char* what;
        int secondsAway;   // tries while the name is not listed
        int failedOpens;   // tries after that whose opening is refused
        Lines failureLines;
    };
    const std::vector<Case> cases{
        {"back at the first try", 0, 0, {}},
        {"away for three seconds", 3, 0, {}},
        {"listed but busy twice",
         1,
         2,
         {"Error: ComPort not reopened: /dev/ttyUSB0: Unable to open com port (system error 16)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AcquisitionRig r;
        fakes::FakeReopenablePort p;
        fakes::FakeRetryTimer t;
        PortReconnect pr{r.acq, p, &t, r.timer, r.log, r.clock};
        r.acq.controlWord().ComboBox3Change(2);
        r.start();
        p.listed = {};
        pr.PortLost(5);
        p.failOpens = c.failedOpens;

        // One try for each second away, one for each refused open, and a last one that succeeds.
        // For "listed but busy twice" that is 1 + 2 + 1 = 4 tries, 3 open attempts and a gap of
        // 4.000 s.
        const int tries = c.secondsAway + c.failedOpens + 1;
        for (int i = 1; i <= tries; ++i) {
            ASSERT_TRUE(t.active) << "try " << i;
            // The name appears just before the first try that should find it. The tries before it
            // never reach the open.
            if (i == c.secondsAway + 1) p.listed = {p.name};
            t.active = false;
            r.clock.advance(1000);
            pr.RetryTimerTimer();
            EXPECT_EQ(p.listings, i) << "one look at the port list per try";
        }
        EXPECT_FALSE(pr.Waiting());
        EXPECT_FALSE(t.active);
        // Restarted after every try that failed, always for one second.
        EXPECT_EQ(t.intervals, std::vector<int>(static_cast<std::size_t>(tries), 1000));
        EXPECT_EQ(p.openAttempts, c.failedOpens + 1) << "an unlisted name is never opened";
        EXPECT_TRUE(p.open);
        // The byte in force (0x86 for rate box index 2) is sent exactly once on the return.
        EXPECT_EQ(r.port.sent, Bytes{0x86});

        Lines expected{kLostLine};
        expected.insert(expected.end(), c.failureLines.begin(), c.failureLines.end());
        const std::string gap = std::to_string(tries) + ".000 s";
        // Each try advances the clock one second from 10:20:30, so appending the try count to
        // "10:20:3" gives the return time. Here the count is at most 4.
        expected.push_back("ComPort reconnected: /dev/ttyUSB0; lost at 10:20:30.000, back at 10:20:3" +
                           std::to_string(tries) + ".000, gap " + gap);
        EXPECT_EQ(r.log.lines, expected);
        EXPECT_TRUE(r.acq.DataMode());
    }
}

TEST_F(PortReconnectTest, RecordingGoesOnFromTheFirstWholeSecondAfterTheGap) {
    startRun();
    Stream before;
    // Of the five whole seconds 12:00:00 to 12:00:04, only three become records, as the ASSERT
    // below shows.
    before.seconds(kT0, 5);                        // recorded from 12:00:02
    before.second(later(kT0, 5), 0, 99);           // 12:00:05 breaks off after index 99 ...
    const Stream next = Stream().second(later(kT0, 5), 100, 100);
    // Only the first 7 bytes of sample 100 arrive, so the loss cuts a frame in half.
    before.raw(std::span<const std::uint8_t>(next.bytes()).first(7));  // ... and 7 bytes of 100
    rig.deliver(before);
    ASSERT_EQ(rig.file.records.size(), 3u);
    unplug();
    // 2.5 s pass before the name is listed again. The next try then adds one more second.
    rig.clock.advance(2500);
    port.listed = {port.name};
    waitASecond();
    ASSERT_FALSE(reconnect.Waiting());
    rig.log.clear();

    // The line comes back in the middle of a frame of 12:00:09, index 150.
    const Stream tail = Stream().second(later(kT0, 9), 150, 150);
    // Starting 12 bytes into a frame means the first bytes after the return do not begin at a
    // frame boundary.
    rig.deliver(std::span<const std::uint8_t>(tail.bytes()).subspan(12));
    rig.deliver(Stream().second(later(kT0, 9), 151, 255).seconds(later(kT0, 10), 2));

    const Sample last = defaultSample(later(kT0, 5), 99);
    // The broken second is filled from its last good sample, index 99, through to 255. The test
    // expects one log line reporting this.
    EXPECT_EQ(rig.notableLog(), (Lines{"Corrected data: 12 00 05(99-255) = " + std::to_string(last.bx) + " " +
                                       std::to_string(last.by) + " " + std::to_string(last.bz)}));
    // There are six records: the three before the loss, 12:00:05 filled out, then 12:00:10 and
    // 12:00:11.
    ASSERT_EQ(rig.file.records.size(), 6u);
    const recording::SecondRecord& made = rig.file.records[3];
    EXPECT_EQ(made.second, 5);
    EXPECT_EQ(made.bx[99], last.bx);
    // Sample 98 keeps its own value, which shows that the filling starts only after the last good
    // index.
    EXPECT_EQ(made.bx[98], defaultSample(later(kT0, 5), 98).bx);
    for (std::size_t i = 100; i < 256; ++i) ASSERT_EQ(made.bz[i], last.bz) << i;
    // 12:00:09 began in the gap and is not written; 12:00:10 and 12:00:11 are whole.
    for (std::size_t k = 0; k < 2; ++k) {
        const recording::SecondRecord& rec = rig.file.records[4 + k];
        const FrameDateTime t = later(kT0, 10 + static_cast<long>(k));
        EXPECT_EQ(rec.second, t.second);
        for (int i = 0; i < 256; ++i) {
            const auto at = static_cast<std::size_t>(i);
            ASSERT_EQ(rec.bx[at], defaultSample(t, i).bx) << k << " " << i;
            ASSERT_EQ(rec.by[at], defaultSample(t, i).by) << k << " " << i;
            ASSERT_EQ(rec.bz[at], defaultSample(t, i).bz) << k << " " << i;
        }
    }
}

TEST_F(PortReconnectTest, TheNoResponseTimerIsHeldWhileThePortIsAway) {
    for (const bool silentSoFar : {true, false}) {
        SCOPED_TRACE(silentSoFar ? "nothing received since Start" : "bytes received");
        AcquisitionRig r;
        fakes::FakeReopenablePort p;
        fakes::FakeRetryTimer t;
        PortReconnect pr{r.acq, p, &t, r.timer, r.log, r.clock};
        r.start();
        ASSERT_TRUE(r.timer.active);
        if (!silentSoFar) r.deliver(Stream().second(kT0, 0, 3));
        // Received bytes stop the no-response timer, so the timer is active only in the silent
        // case.
        EXPECT_EQ(r.timer.active, silentSoFar);
        p.listed = {};
        pr.PortLost(5);
        EXPECT_FALSE(r.timer.active) << "a port that is away is not a silent instrument";
        p.listed = {p.name};
        t.active = false;
        pr.RetryTimerTimer();
        EXPECT_FALSE(pr.Waiting());
        // If nothing was received before the loss, the no-response timer starts again on the
        // return. If bytes had arrived, it stays off.
        EXPECT_EQ(r.timer.active, silentSoFar) << "an instrument still silent after the return is reported";
    }
}

TEST_F(PortReconnectTest, StopDuringTheWaitEndsTheRunWithoutTheMissingPort) {
    startRun();
    unplug();
    waitASecond();
    // One second from waitASecond plus 1.5 s gives the 2.500 s gap in the give-up line.
    rig.clock.advance(1500);
    rig.presence.portGone = true;  // the presence check does not find it either
    run.Button2Click();

    EXPECT_EQ(rig.log.lines, (Lines{kLostLine,
                                    "ComPort not reconnected: /dev/ttyUSB0; lost at 10:20:30.000, given up at "
                                    "10:20:32.500, gap 2.500 s",
                                    "Stop = TEST.ZUV"}));
    EXPECT_FALSE(reconnect.Waiting());
    EXPECT_FALSE(retry.active);
    EXPECT_TRUE(rig.port.sent.empty()) << "nothing is sent to a port that is not there";
    // Only the release from the loss is journalled, with no reopen and no control byte.
    EXPECT_EQ(rig.journal.calls, Lines{"release port"}) << "the port is not opened again";
    EXPECT_FALSE(rig.acq.DataMode());
    EXPECT_FALSE(rig.acq.controlWord().character(ControlWord::kTransmit));
    for (Control c : {Control::StartButton, Control::StopButton, Control::GpsButton, Control::GainBox,
                      Control::ComPortMenu, Control::FileMenu, Control::RateBox}) {
        EXPECT_TRUE(enabled(c)) << static_cast<int>(c);
    }
    // A try that was already due does nothing now.
    const int listings = port.listings;
    reconnect.RetryTimerTimer();
    EXPECT_EQ(port.listings, listings);
    EXPECT_EQ(port.openAttempts, 0);
}

TEST_F(PortReconnectTest, StopWhenThePortHasJustComeBackStopsTheInstrumentOnIt) {
    startRun();
    unplug();
    port.listed = {port.name};  // back, but the next try is not due yet
    run.Button2Click();

    EXPECT_EQ(rig.log.lines, (Lines{kLostLine,
                                    "ComPort not reconnected: /dev/ttyUSB0; lost at 10:20:30.000, given up at "
                                    "10:20:30.000, gap 0.000 s",
                                    "Stop = TEST.ZUV"}));
    // Here the name is listed again at Stop time, so the run reopens the port and sends 06 before
    // finishing. The retry timer is stopped without a try.
    EXPECT_EQ(rig.journal.calls, (Lines{"release port", "open port", "send 06"}));
    EXPECT_FALSE(rig.acq.DataMode());
    EXPECT_FALSE(retry.active);
}

TEST_F(PortReconnectTest, ShutDownDuringTheWaitStopsTrying) {
    startRun();
    unplug();
    rig.clock.advance(700);
    // Goes through the endPortWait hook. The clock has moved 700 ms, which gives the 0.700 s gap.
    run.EndPortWait();
    EXPECT_EQ(rig.log.lines, (Lines{kLostLine, "ComPort not reconnected: /dev/ttyUSB0; lost at 10:20:30.000, given "
                                               "up at 10:20:30.700, gap 0.700 s"}));
    EXPECT_FALSE(retry.active);
    EXPECT_EQ(retry.stops, 1);
    // Once ended, there is nothing more to end.
    EXPECT_FALSE(reconnect.EndWait());
    // A second call logs nothing, because EndWait now returns false.
    run.EndPortWait();
    EXPECT_EQ(rig.log.lines.size(), 2u);
}

TEST_F(PortReconnectTest, APortBackUnderAnotherNameIsNotTaken) {
    startRun();
    unplug();
    port.listed = {"/dev/ttyS0", "/dev/ttyUSB1"};
    for (int i = 0; i < 5; ++i) waitASecond();
    EXPECT_TRUE(reconnect.Waiting());
    // Only the exact lost name is opened, so a port that comes back under another name is never
    // tried.
    EXPECT_EQ(port.openAttempts, 0);
    EXPECT_EQ(port.name, "/dev/ttyUSB0");
    EXPECT_EQ(rig.log.lines, Lines{kLostLine});
    EXPECT_TRUE(retry.active) << "it keeps waiting for its own name";
}

TEST_F(PortReconnectTest, AnUnreadablePortListIsLoggedOnceAndTheTriesGoOn) {
    startRun();
    unplug();
    port.failListings = 3;
    for (int i = 0; i < 3; ++i) waitASecond();
    // Three failed listings give one error line, not three.
    EXPECT_EQ(rig.log.lines, (Lines{kLostLine, "Error: port list not read: Registry error (system error 2)"}));
    port.listed = {port.name};
    waitASecond();
    EXPECT_FALSE(reconnect.Waiting());
    // Four tries of one second each give a return at 10:20:34.000.
    EXPECT_EQ(rig.log.lines.back(),
              "ComPort reconnected: /dev/ttyUSB0; lost at 10:20:30.000, back at 10:20:34.000, gap 4.000 s");
}

TEST_F(PortReconnectTest, AControlByteRefusedOnTheReturnIsLoggedAndTheRunGoesOn) {
    startRun();
    unplug();
    port.listed = {port.name};
    rig.port.failWrites = 1;
    waitASecond();
    // A failed write of the control byte is logged, but the reconnect still counts as done.
    EXPECT_EQ(rig.log.lines.back(), "Error: control byte not sent: WriteFile function failed (win error code: 6)");
    EXPECT_FALSE(reconnect.Waiting());
    EXPECT_TRUE(rig.acq.DataMode());
}

TEST_F(PortReconnectTest, LossOutsideARunIsOnlyLogged) {
    // A GPS request without answer yet: its no-response timer keeps running.
    rig.acq.controlWord().SpeedButton1Click();
    ASSERT_TRUE(rig.timer.active);
    rig.log.clear();
    unplug(19);
    // Code 19 gives its own system text in the loss line.
    EXPECT_EQ(rig.log.lines, Lines{"ComPort lost: /dev/ttyUSB0 (system error 19: No such device)"});
    EXPECT_EQ(port.releases, 1);
    EXPECT_FALSE(reconnect.Waiting());
    // Outside a run, no retry is scheduled and the port stays released.
    EXPECT_TRUE(retry.intervals.empty());
    // The GPS request's no-response timer is left alone, unlike during a run.
    EXPECT_TRUE(rig.timer.active);
    EXPECT_FALSE(reconnect.EndWait());
}

TEST_F(PortReconnectTest, WithoutARetryTimerTheRunWaitsForStop) {
    // With a null retry timer, nothing retries. The wait lasts until EndWait, which still logs the
    // give-up line.
    PortReconnect untimed{rig.acq, port, nullptr, rig.timer, rig.log, rig.clock};
    startRun();
    port.listed = {};
    untimed.PortLost(5);
    EXPECT_TRUE(untimed.Waiting());
    EXPECT_EQ(rig.log.lines, Lines{kLostLine});
    EXPECT_TRUE(untimed.EndWait());
    EXPECT_EQ(rig.log.lines.back(),
              "ComPort not reconnected: /dev/ttyUSB0; lost at 10:20:30.000, given up at 10:20:30.000, gap 0.000 s");
}

TEST(PortGap, TextsAndDurations) {
    struct Case {
        recording::LocalDateTime lost;
        recording::LocalDateTime back;
        std::string text;
    };
    const std::vector<Case> cases{
        {{2024, 6, 30, 10, 20, 30, 250}, {2024, 6, 30, 10, 20, 33, 500},
         "lost at 10:20:30.250, back at 10:20:33.500, gap 3.250 s"},
        // Across midnight at the end of a leap February.
        {{2024, 2, 29, 23, 59, 59, 999}, {2024, 3, 1, 0, 0, 1, 4}, "lost at 23:59:59.999, back at 00:00:01.004, gap 1.005 s"},
        // Across a new year, more than an hour.
        {{2023, 12, 31, 23, 0, 0, 0}, {2024, 1, 1, 0, 2, 5, 4}, "lost at 23:00:00.000, back at 00:02:05.004, gap 3725.004 s"},
        // The PC clock set back meanwhile.
        {{2024, 6, 30, 10, 20, 30, 0}, {2024, 6, 30, 10, 20, 29, 0}, "lost at 10:20:30.000, back at 10:20:29.000, gap 0.000 s"},
    };
    // Each gap is back minus lost in milliseconds. For example, 23:59:59.999 to 00:00:01.004 is
    // 1005 ms, and 23:00:00.000 to 00:02:05.004 is 3725004 ms. A clock set back gives 0.000, not a
    // negative value.
    for (const Case& c : cases) EXPECT_EQ(PortGap(c.lost, c.back).text("back"), c.text);
    // One second and five milliseconds after the epoch give 1005.
    EXPECT_EQ(PortGap::epochMilliseconds({1970, 1, 1, 0, 0, 1, 5}), 1005);
    // Checks a date that falls right after the leap day of a year divisible by 400.
    EXPECT_EQ(PortGap::epochMilliseconds({2000, 3, 1, 0, 0, 0, 0}), 951868800000LL);
}

}  // namespace
}  // namespace zuva::acquisition
