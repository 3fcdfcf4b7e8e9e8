/*
 * Tests DataFileHeaderReader::ReadDataFileHeader on files written to a temporary directory. Most
 * headers are produced by DataFileHeaderComposer, so what is written is read back through the same
 * format. The fixture writes the bytes, runs the reader with a caller sensitivity, and collects
 * the reader's messages in a fake log for comparison. Each scan reports whether the end line was
 * found, the header length, rate, averaging, sensitivity, a summary of the remarks and GPS texts,
 * and any refusal. Cases cover round trips, code page conversion, end-line and line-end variants,
 * bad, missing or overflowing values, and the scan and summary limits.
 */
#include "recording/DataFileHeaderReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "fakes/RecordingLog.h"
#include "recording/DataFileHeaderComposer.h"
#include "recording/IoError.h"

namespace zuva::recording {
namespace {

using testing::TempDir;
using testing::writeFile;

// A 64 Hz file begun at midnight, sensitivity 0.5, gain 10.
DataFileHeaderInfo info64() {
    // The midnight start, sensitivity 0.5 and gain 10 make read-back values differ from the
    // reader's defaults of sensitivity 1.0.
    DataFileHeaderInfo info = testing::infoWithPositionAt("20090819", "000000", 4);
    info.sensitivity = 0.5;
    info.gainText = "10";
    return info;
}

class DataFileHeaderReaderTest : public ::testing::Test {
protected:
    // Every call overwrites the same file, so a test can scan several contents in turn. The log is
    // not cleared here, so tests that loop clear it themselves.
    DataFileHeaderScan scan(const std::string& bytes, double sensitivity = 1.0) {
        writeFile(name, bytes);
        return reader.ReadDataFileHeader(name, sensitivity);
    }

    TempDir dir;
    // Members are initialised in declaration order: name needs dir already built, and reader is
    // built from log, so these lines must keep this order.
    std::string name = dir.file("x.zuv");
    fakes::RecordingLog log;
    DataFileHeaderReader reader{log};
};

TEST_F(DataFileHeaderReaderTest, ReadsBackAWrittenHeader) {
    const std::string header = DataFileHeaderComposer::compose(info64(), "site 4").text;
    // 772 zero bytes stand for one second of 64 Hz data after the header. HeaderLength must stop
    // at the header's last line end and not include them.
    const DataFileHeaderScan s = scan(header + std::string(772, '\0'));
    EXPECT_TRUE(s.endFound);
    EXPECT_EQ(s.HeaderLength, static_cast<std::int32_t>(header.size()));
    EXPECT_EQ(s.FileSamplingRate, 64);
    EXPECT_EQ(s.averaging, 4);
    EXPECT_DOUBLE_EQ(s.sensitivity, 0.5);
    // The summary joins "Remarks: <text>." with "GPS data from file:" and the longitude, latitude
    // and altitude, separated by blanks.
    EXPECT_EQ(s.FileInfoText, "Remarks: site 4. GPS data from file: 03736.5678E 5540.1234N 150.0");
    EXPECT_TRUE(s.refusal.empty());
    EXPECT_TRUE(log.lines.empty()) << log.lines[0];
}

TEST_F(DataFileHeaderReaderTest, InfoTextCases) {
    struct Case {
        const char* remarks;
        const char* lon;
        const char* lat;
        const char* alt;
        const char* info;
    };
    const Case cases[] = {
        {"", "", "", "", ""},
        {"site 4", "", "", "", "Remarks: site 4."},
        {"", "E1", "N2", "3", "GPS data from file: E1 N2 3"},
        {"", "", "N2", "3", "N2 3"},  // the prefix follows the longitude only
    };
    // The same fixture file is reused for every case, so each scan sees only that case's header.
    for (const Case& c : cases) {
        DataFileHeaderInfo info = info64();
        info.longitude = c.lon;
        info.latitude = c.lat;
        info.altitude = c.alt;
        EXPECT_EQ(scan(DataFileHeaderComposer::compose(info, c.remarks).text).FileInfoText, c.info) << c.remarks;
    }
}

TEST_F(DataFileHeaderReaderTest, RemarksRoundTripThroughTheDeclaredCodePage) {
    struct Case {
        const char* remark;      // as typed (UTF-8)
        const char* onDisk;      // the bytes of the header's remarks element
        const char* readBack;    // FileInfoText
    };
    // Each remark goes in as UTF-8. It is stored converted to the windows-1251 code page that the
    // header declares, and it is converted back to UTF-8 in the summary.
    const Case cases[] = {
        {"\xD0\x9F\xD1\x83\xD0\xBD\xD0\xBA\xD1\x82 3", "\xCF\xF3\xED\xEA\xF2 3",
         "Remarks: \xD0\x9F\xD1\x83\xD0\xBD\xD0\xBA\xD1\x82 3. GPS data from file: 03736.5678E 5540.1234N 150.0"},
        // u-umlaut is not in windows-1251: it is written and read back as "?", never as "MГјller".
        {"M\xC3\xBCller", "M?ller", "Remarks: M?ller. GPS data from file: 03736.5678E 5540.1234N 150.0"},
    };
    for (const Case& c : cases) {
        const std::string header = DataFileHeaderComposer::compose(info64(), c.remark).text;
        EXPECT_NE(header.find(std::string("\t<remarks>") + c.onDisk + "</remarks>\r\n"), std::string::npos)
            << c.remark;
        EXPECT_EQ(scan(header).FileInfoText, c.readBack) << c.remark;
    }
}

TEST_F(DataFileHeaderReaderTest, LongRemarkIsReadBackWhole) {
    const std::string remark(1024, 'r');
    const std::string header = DataFileHeaderComposer::compose(info64(), remark).text;
    // A 1024-byte remark line, followed by two seconds of data bytes, must come back whole in the
    // summary. The header length and rate must be unaffected.
    const DataFileHeaderScan s = scan(header + std::string(772 * 2, '\x01'));
    EXPECT_EQ(s.HeaderLength, static_cast<std::int32_t>(header.size()));
    EXPECT_EQ(s.FileInfoText.substr(0, 9 + 1024), "Remarks: " + remark);
    EXPECT_EQ(s.FileSamplingRate, 64);
}

TEST_F(DataFileHeaderReaderTest, RemarkThatLooksLikeATagDoesNotChangeTheValues) {
    // Tag-like text inside the remarks line must not be taken as the samplingrate, sensitivity or
    // averaging values; only the header's own lines count.
    const std::string header =
        DataFileHeaderComposer::compose(info64(), "x samplingrate>1</ sensitivity>0</ averaging>256</").text;
    const DataFileHeaderScan s = scan(header);
    EXPECT_EQ(s.FileSamplingRate, 64);
    EXPECT_EQ(s.averaging, 4);
    EXPECT_DOUBLE_EQ(s.sensitivity, 0.5);
}

TEST_F(DataFileHeaderReaderTest, EndLineInAnyCaseAndIndentedEndsTheHeader) {
    // A minimal header with no XML declaration line, where averaging 256 fits rate 1.
    const std::string head = "<zuva_header>\r\n\t<samplingrate>1</samplingrate>\r\n\t<averaging>256</averaging>\r\n";
    for (const char* end : {"</zuva_header>", "\t</ZUVA_HEADER>", "  </Zuva_Header>"}) {
        const std::string text = head + end + "\r\n";
        // Bytes after the end line are not part of the header, whatever the end line's case or
        // indentation.
        const DataFileHeaderScan s = scan(text + "\x08\x0D\x2D\x01");
        EXPECT_TRUE(s.endFound) << end;
        EXPECT_EQ(s.HeaderLength, static_cast<std::int32_t>(text.size())) << end;
    }
}

TEST_F(DataFileHeaderReaderTest, HeaderLengthCountsTheLineEndsActuallyFound) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        // Four lines and four line ends: the expected length differs by line-end size. CRLF adds 8
        // bytes, while LF or CR alone adds 4.
        const std::string text = std::string("<zuva_header>") + eol + "\t<samplingrate>256</samplingrate>" + eol +
                                 "\t<averaging>1</averaging>" + eol + "</zuva_header>" + eol;
        const DataFileHeaderScan s = scan(text + std::string(3076, '\x02'));
        EXPECT_TRUE(s.endFound);
        EXPECT_EQ(s.HeaderLength, static_cast<std::int32_t>(text.size())) << "line end size " << std::strlen(eol);
        EXPECT_EQ(s.FileSamplingRate, 256);
    }
}

TEST_F(DataFileHeaderReaderTest, FileWithoutEndLineHasHeaderLengthZero) {
    // With no end line the header length is 0, and the file name is logged exactly once.
    const DataFileHeaderScan s = scan("\t<samplingrate>64</samplingrate>\r\n\t<averaging>4</averaging>\r\n");
    EXPECT_FALSE(s.endFound);
    EXPECT_EQ(s.HeaderLength, 0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"No heading XML in a file: " + name});
}

TEST_F(DataFileHeaderReaderTest, BadValuesAreLoggedWithTheLineAndDefaulted) {
    const std::string text =
        "\t<samplingrate>300</samplingrate>\r\n"
        "\t<sensitivity>abc</sensitivity>\r\n"
        "\t<averaging>four</averaging>\r\n"
        "</zuva_header>\r\n";
    // The caller's 7.0 is not used when the sensitivity line is present but unreadable: the value
    // becomes 1.0. Each bad line is logged with its full text, in file order.
    const DataFileHeaderScan s = scan(text, 7.0);
    EXPECT_EQ(s.FileSamplingRate, 0);
    EXPECT_DOUBLE_EQ(s.sensitivity, 1.0);
    EXPECT_EQ(s.averaging, 4);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"XML: samplingrate: \t<samplingrate>300</samplingrate>",
                                                  "XML: sensitivity: \t<sensitivity>abc</sensitivity>",
                                                  "XML: averaging: \t<averaging>four</averaging>"}));
}

TEST_F(DataFileHeaderReaderTest, MissingLinesKeepTheCallersSensitivityAndAnAveragingThatFitsTheRate) {
    // With no averaging line the averaging is derived as 256 / 16 = 16. With no sensitivity line
    // the caller's 0.25 is kept, and nothing is logged.
    const DataFileHeaderScan s = scan("\t<samplingrate>16</samplingrate>\r\n</zuva_header>\r\n", 0.25);
    EXPECT_EQ(s.FileSamplingRate, 16);
    EXPECT_EQ(s.averaging, 16);
    EXPECT_DOUBLE_EQ(s.sensitivity, 0.25);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(DataFileHeaderReaderTest, NumbersAreReadWithLeadingBlanksAndAPoint) {
    // Leading blanks before integers and the composer's exponent form for the sensitivity must
    // both parse.
    const DataFileHeaderScan s = scan(
        "\t<samplingrate> 64</samplingrate>\r\n\t<averaging>  4</averaging>\r\n"
        "\t<sensitivity>-2.39300000000000E-0005</sensitivity>\r\n</zuva_header>\r\n");
    EXPECT_EQ(s.FileSamplingRate, 64);
    EXPECT_EQ(s.averaging, 4);
    EXPECT_DOUBLE_EQ(s.sensitivity, -2.393e-5);
}

// A header is refused when averaging × rate does not come to 256 (0 × 64, 2 × 64 = 128) or when
// the sensitivity is 0. A refused header gets FileSamplingRate 0 and a single log line equal to
// the refusal text.
TEST_F(DataFileHeaderReaderTest, HeadersThatWouldGiveInfinitiesOrWrongRecordsAreRefused) {
    struct Case {
        const char* averaging;
        const char* sensitivity;
        const char* rate;
        std::string refusal;
    };
    const std::string n = name;
    const Case cases[] = {
        {"0", " 1.0E+0000", "64", "XML: averaging 0 does not fit samplingrate 64, file refused: " + n},
        {"2", " 1.0E+0000", "64", "XML: averaging 2 does not fit samplingrate 64, file refused: " + n},
        {"65540", " 1.0E+0000", "64", "XML: averaging 65540 does not fit samplingrate 64, file refused: " + n},
        {"4", " 0.00000000000000E+0000", "64", "XML: sensitivity 0 cannot convert counts to nT, file refused: " + n},
        // Factors whose product with the rate leaves the 64-bit range; the first
        // would come to 256 if the product wrapped around.
        {"-9223372036854775680", " 1.0E+0000", "2",
         "XML: averaging -9223372036854775680 does not fit samplingrate 2, file refused: " + n},
        {"00001371007100803710087", " 1.0E+0000", "17",
         "XML: averaging 1371007100803710087 does not fit samplingrate 17, file refused: " + n},
        {"9223372036854775807", " 1.0E+0000", "256",
         "XML: averaging 9223372036854775807 does not fit samplingrate 256, file refused: " + n},
    };
    for (const Case& c : cases) {
        // The log is cleared per case so that each case sees only its own refusal.
        log.clear();
        const DataFileHeaderScan s = scan(std::string("\t<samplingrate>") + c.rate + "</samplingrate>\r\n" +
                                          "\t<averaging>" + c.averaging + "</averaging>\r\n" + "\t<sensitivity>" +
                                          c.sensitivity + "</sensitivity>\r\n</zuva_header>\r\n");
        EXPECT_EQ(s.FileSamplingRate, 0) << c.refusal;
        EXPECT_EQ(s.refusal, c.refusal);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.refusal});
    }
}

TEST_F(DataFileHeaderReaderTest, HeaderBeyondTheScanLimitIsNotFound) {
    // The end line begins past kMaxHeaderScanBytes, so the reader gives up before reaching it and
    // reports no header.
    std::string text(DataFileHeaderReader::kMaxHeaderScanBytes + 10, 'x');
    text += "\r\n</zuva_header>\r\n";
    const DataFileHeaderScan s = scan(text);
    EXPECT_FALSE(s.endFound);
    EXPECT_EQ(s.HeaderLength, 0);
}

// A header of thousands of GPS lines: each longitude line puts the prefix before the
// summary again, which would make it grow (and be copied) without end; a remark can
// be as long as a line. The summary is cut and that is logged; the values and the
// header length are kept.
TEST_F(DataFileHeaderReaderTest, SummaryOfAHeaderFullOfGpsLinesOrOfAHugeRemarkIsCut) {
    // Each body grows past 900 KiB, far above the 4096-byte summary limit.
    const auto repeated = [](const std::string& line) {
        std::string lines;
        while (lines.size() < 900 * 1024) lines += line;
        return lines;
    };
    // Latitude and altitude summaries begin with a blank that is trimmed after the cut, which
    // leaves 4095 bytes. Longitude and remark summaries begin with their prefix and keep all 4096
    // bytes.
    const struct {
        std::string body;
        std::string begins;
        std::size_t size;  // the summary's leading blank is trimmed after the cut
    } cases[] = {
        {repeated("\t\t<longitude>x</longitude>\r\n"), "GPS data from file: GPS data from file: ", 4096},
        {repeated("\t\t<lattitude>y</lattitude>\r\n"), "y y y y", 4095},
        {repeated("\t\t<altitude>z</altitude>\r\n"), "z z z z", 4095},
        {"\t<remarks>" + std::string(5000, 'r') + "</remarks>\r\n\t\t<longitude>x</longitude>\r\n",
         "Remarks: rrrr", 4096},
    };
    for (const auto& c : cases) {
        log.clear();
        const std::string text = "<zuva_header>\r\n\t<samplingrate>64</samplingrate>\r\n\t<averaging>4</averaging>\r\n" +
                                 c.body + "</zuva_header>\r\n";
        const DataFileHeaderScan s = scan(text + std::string(772, '\0'));
        EXPECT_TRUE(s.endFound) << c.begins;
        EXPECT_EQ(s.HeaderLength, static_cast<std::int32_t>(text.size())) << c.begins;
        EXPECT_EQ(s.FileSamplingRate, 64) << c.begins;
        EXPECT_EQ(DataFileHeaderReader::kMaxInfoTextBytes, 4096u);
        EXPECT_EQ(s.FileInfoText.size(), c.size) << c.begins;
        EXPECT_EQ(s.FileInfoText.rfind(c.begins, 0), 0u) << c.begins;
        // The cut is logged once per file, not once per repeated line.
        EXPECT_EQ(log.lines, std::vector<std::string>{"XML: remarks and GPS texts cut to 4096 bytes: " + name});
    }
}

// A missing file raises IoError with code 2 in its message. This call relies on the reader's
// default sensitivity argument.
TEST_F(DataFileHeaderReaderTest, MissingFileRaisesIoErrorTwo) {
    try {
        reader.ReadDataFileHeader(dir.file("none.zuv"));
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "I/O error 2");
    }
}

}  // namespace
}  // namespace zuva::recording
