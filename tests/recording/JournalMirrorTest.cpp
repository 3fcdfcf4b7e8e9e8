// The event log's copy on standard error for the journal: severities, and the lines
// a failing "zuva.log" could not take.
#include "recording/JournalMirror.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "fakes/FakeClock.h"
#include "recording/EventLog.h"

namespace zuva::recording {
namespace {

namespace fs = std::filesystem;

using testing::readFile;

// The severity is the one the writer gave, whatever the words: an "Error" that is
// only a warning stays a warning, a loss without the word is an error.
TEST(JournalMirror, SeverityIsTheWritersNotTheWordings) {
    struct Case {
        const char* message;
        Severity severity;
        const char* text;
    };
    const Case cases[] = {
        {"ComPort lost: /dev/ttyUSB0 (system error 5); reconnecting", Severity::Error,
         "<3>ComPort lost: /dev/ttyUSB0 (system error 5); reconnecting\n"},
        {"Error  SamplingRate=0!", Severity::Warning, "<4>Error  SamplingRate=0!\n"},
        {"MQTT broker b:1883 cannot connect: Connection refused", Severity::Warning,
         "<4>MQTT broker b:1883 cannot connect: Connection refused\n"},
        {"Warning: looks like one", Severity::Info, "<6>Warning: looks like one\n"},
        {"Remark\nwith a break", Severity::Info, "<6>Remark with a break\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JournalMirror::text(c.message, "x", c.severity, EventLog::Delivery::Written), c.text) << c.message;
}

class JournalMirrorLog : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zuva-journal-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(dir_);
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
    }
    void TearDown() override {
        std::fclose(out_);
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    std::string mirrored() {
        std::fflush(out_);
        std::rewind(out_);
        std::string text;
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out_)) > 0) text.append(buffer, n);
        return text;
    }

    fs::path dir_;
    fs::path previous_;
    std::FILE* out_ = nullptr;
    fakes::FakeClock clock{{2024, 6, 30, 10, 20, 30, 0}};
    LocaleFormats formats{"%d.%m.%Y", "%H:%M:%S", ','};
};

TEST_F(JournalMirrorLog, EveryLineGoesToTheFileAndTheJournalAndMissedLinesAreGivenInFull) {
    EventLog log(clock, formats);
    JournalMirror journal(out_);
    // A line logged before the journal is there (while the program is built) reaches it too.
    log.addlogfile("Mqtt PasswordFile /etc/p refused: it is readable by other users", Severity::Warning);
    log.setMirror([&journal](const std::string& message, const std::string& line, Severity severity,
                             EventLog::Delivery delivery) { journal.write(message, line, severity, delivery); });
    log.addlogfile("Program is starting up.");
    log.addlogfile("Error: ComPort not available!", Severity::Error);
    // The log file cannot be written: a directory stands in its place.
    fs::create_directory("zuva.log.moved");
    fs::rename("zuva.log", "zuva.log.moved/zuva.log");
    fs::create_directory("zuva.log");
    clock.advance(1000);
    log.addlogfile("ComPort lost: /dev/ttyUSB0 (system error 5); reconnecting", Severity::Error);
    log.addlogfile("Stop = /srv/zuva/20240630102030.zuv");
    // Writable again.
    fs::remove("zuva.log");
    log.addlogfile("Exit program");

    EXPECT_EQ(mirrored(),
              "<4>Mqtt PasswordFile /etc/p refused: it is readable by other users\n"
              "<6>Program is starting up.\n"
              "<3>Error: ComPort not available!\n"
              "<3>Error: the log file zuva.log cannot be written: Is a directory (I/O error 21)\n"
              "<3>ComPort lost: /dev/ttyUSB0 (system error 5); reconnecting\n"
              "<3>Not written to zuva.log: 30.06.2024 10:20:31: ComPort lost: /dev/ttyUSB0 (system error 5); "
              "reconnecting\n"
              "<6>Stop = /srv/zuva/20240630102030.zuv\n"
              "<4>Not written to zuva.log: 30.06.2024 10:20:31: Stop = /srv/zuva/20240630102030.zuv\n"
              "<6>Exit program\n");
    EXPECT_EQ(readFile("zuva.log.moved/zuva.log"),
              "30.06.2024 10:20:30: Mqtt PasswordFile /etc/p refused: it is readable by other users\r\n"
              "30.06.2024 10:20:30: Program is starting up.\r\n30.06.2024 10:20:30: Error: ComPort not available!\r\n");
    EXPECT_EQ(readFile("zuva.log"), "30.06.2024 10:20:31: Exit program\r\n");
}

}  // namespace
}  // namespace zuva::recording
