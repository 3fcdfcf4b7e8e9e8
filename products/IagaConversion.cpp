#include "products/IagaConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "products/DataFileSeconds.h"
#include "products/FilterChain.h"
#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfReader.h"
#include "products/cdf/CdfWriter.h"
#include "products/IagaFileReader.h"
#include "products/IagaFormat.h"
#include "products/IagaStationHeader.h"
#include "recording/UtcCalendar.h"
#include "products/ZuvHeaderFacts.h"
#include "recording/DataFileHeaderReader.h"
#include "recording/DataRecordReader.h"
#include "recording/FileBytes.h"
#include "recording/IoError.h"
#include "recording/PosixFile.h"
#include "recording/TimeEncodeError.h"

namespace zuva::products {

namespace {

constexpr std::int64_t kDaySeconds = 86400;

struct Input {
    std::string path;
    bool zuv = false;
    std::int64_t start = 0;
    std::int64_t date = 0;  // zuv: the start of the day the file began
    recording::DataFileHeaderScan scan;
    PositionTexts position;
    IagaFile iaga;
};

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the values of every day, each in its place.
class DayCollector final : public FieldValueListener {
public:
    using Days = std::map<std::int64_t, std::vector<FieldValue>>;
    void valueReady(Interval interval, const FieldValue& value) override {
        const std::int64_t step = IagaFormat::step(interval);
        if (value.time % step != 0) return;
        const std::int64_t day = recording::UtcCalendar::dayStart(value.time);
        Days& days = interval == Interval::Second ? seconds : minutes;
        auto it = days.find(day);
        if (it == days.end()) {
            std::vector<FieldValue> empty(static_cast<std::size_t>(kDaySeconds / step));
            for (std::size_t i = 0; i < empty.size(); ++i)
                empty[i] = {day + static_cast<std::int64_t>(i) * step, NAN, NAN, NAN};
            it = days.emplace(day, std::move(empty)).first;
        }
        it->second[static_cast<std::size_t>((value.time - day) / step)] = value;
    }
    Days seconds;
    Days minutes;
};

// Takes the lines of a header read only to learn why it was refused.
class SilentLog final : public recording::LogSink {
public:
    void addlogfile(const std::string&, recording::Severity) override {}
};

void writeWhole(const std::string& path, const std::string& text) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw IagaConversionError(path + ": cannot be created (" + std::strerror(errno) + ")",
                                  IagaConversionError::Kind::Unreadable);
    int error = recording::FileBytes::writeAll(fd, text) ? 0 : errno;
    if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        throw IagaConversionError(path + ": cannot be written (" + std::strerror(error) + ")",
                                  IagaConversionError::Kind::Unreadable);
    }
}

using Columns = std::array<bool, 4>;

// The value of column `c` (0..3) of a day's record, NaN when none came.
double columnValue(const std::vector<FieldValue>* values, const std::vector<FieldValue>* fourth, std::size_t k,
                   std::size_t c) {
    if (c == 3) return fourth ? (*fourth)[k].x : NAN;
    if (!values) return NAN;
    const FieldValue& v = (*values)[k];
    return c == 0 ? v.x : c == 1 ? v.y : v.z;
}

std::string dayText(const IagaHeader& header, Interval interval, std::int64_t day, const std::vector<FieldValue>* values,
                    const std::vector<FieldValue>* fourth, const Columns& notRecorded) {
    std::string text = IagaFormat::headerText(header);
    const std::int64_t step = IagaFormat::step(interval);
    text.reserve(text.size() + static_cast<std::size_t>(kDaySeconds / step) * (IagaFormat::kRecordLength + 1));
    for (std::int64_t t = day; t < day + kDaySeconds; t += step) {
        const std::size_t k = static_cast<std::size_t>((t - day) / step);
        double v[4];
        for (std::size_t c = 0; c < 4; ++c)
            v[c] = notRecorded[c] ? IagaFormat::kNotRecorded : columnValue(values, fourth, k, c);
        IagaFormat::appendDataRecord(text, FieldValue{t, v[0], v[1], v[2]}, v[3]);
    }
    return text;
}

ImagCdfDay imagCdfDay(const IagaHeader& header, const settings::StationSettings& station, Interval interval,
                      std::int64_t day, const std::vector<FieldValue>* values, const std::vector<FieldValue>* fourth,
                      const Columns& notRecorded, std::int64_t now) {
    ImagCdfDay d;
    d.iagaCode = header.iagaCode;
    d.interval = interval;
    d.day = day;
    const auto names = header.elements();
    const std::size_t samples = static_cast<std::size_t>(kDaySeconds / IagaFormat::step(interval));
    for (std::size_t c = 0; c < 4; ++c) {
        if (notRecorded[c] || names[c].size() != 1) continue;
        d.elements += names[c];
        std::vector<double> series(samples);
        for (std::size_t k = 0; k < samples; ++k) series[k] = columnValue(values, fourth, k, c);
        d.values.push_back(std::move(series));
    }
    d.metadata = ImagCdfFormat::metadataFrom(header, now);
    d.metadata.termsOfUse = station.termsOfUse;
    return d;
}

// An ImagCDF one-second file read as the IAGA-2002 file of the same values.
IagaFile iagaFromImagCdf(const std::string& path, const cdf::LeapSecondTable& leaps) {
    const ImagCdfDay d = ImagCdfFormat::fromCdf(cdf::CdfReader::readFile(path), leaps);
    if (d.elements.size() > 4)
        throw ImagCdfError("it holds " + std::to_string(d.elements.size()) + " elements (" + d.elements +
                           "); at most four can be converted");
    IagaFile f;
    IagaHeader& h = f.header;
    h.iagaCode = d.iagaCode;
    h.stationName = d.metadata.observatoryName;
    h.source = d.metadata.institution == "unknown" ? std::string() : d.metadata.institution;
    char text[32];
    if (d.metadata.latitude) {
        std::snprintf(text, sizeof text, "%.3f", *d.metadata.latitude);
        h.latitude = text;
    }
    if (d.metadata.longitude) {
        std::snprintf(text, sizeof text, "%.3f", *d.metadata.longitude < 0 ? *d.metadata.longitude + 360 : *d.metadata.longitude);
        h.longitude = text;
    }
    if (d.metadata.elevation) {
        std::snprintf(text, sizeof text, "%.0f", *d.metadata.elevation);
        h.elevation = text;
    }
    if (d.elements.size() < 3)
        throw ImagCdfError("it holds " + std::to_string(d.elements.size()) + " elements; three or four are needed");
    h.reported = d.elements.size() == 4 ? d.elements : d.elements + "NUL";
    h.orientation = d.metadata.vectorSensOrient;
    h.dataType = ImagCdfFormat::dataType(d.metadata.publicationLevel);
    f.interval = d.interval;
    f.notRecorded = {false, false, false, d.elements.size() == 3};
    const std::int64_t step = IagaFormat::step(d.interval);
    for (std::size_t k = 0; k < d.values[0].size(); ++k) {
        f.records.push_back({d.day + static_cast<std::int64_t>(k) * step, d.values[0][k], d.values[1][k], d.values[2][k]});
        f.fourth.push_back(d.elements.size() == 4 ? d.values[3][k] : NAN);
    }
    return f;
}

bool isCdf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char magic[4] = {0, 0, 0, 0};
    in.read(reinterpret_cast<char*>(magic), 4);
    return in && magic[0] == 0xCD && magic[1] == 0xF3 && magic[2] == 0x00 && magic[3] == 0x01;
}

char typeLetter(const std::string& dataType) {
    std::string t = dataType;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t.rfind("quasi", 0) == 0) return 'q';
    if (t.rfind("def", 0) == 0) return 'd';
    if (t.rfind("prov", 0) == 0) return 'p';
    return 'v';
}

}  // namespace

IagaConversion::Result IagaConversion::run(const Request& request) {
    Result result;
    // A stop says which whole files were written before it; none is left half-written.
    const auto stopHere = [&request, &result] {
        if (request.stopRequested && request.stopRequested()) {
            std::string text = result.written.empty() ? "no file written" : "written before the stop:";
            for (const std::string& path : result.written) text += " " + path;
            throw IagaConversionError(text, IagaConversionError::Kind::Stopped);
        }
    };
    if (request.inputs.empty()) throw IagaConversionError("no input files");
    const std::int64_t now = request.now != 0 ? request.now : static_cast<std::int64_t>(std::time(nullptr));
    std::string leapWarning;
    const cdf::LeapSecondTable leaps =
        cdf::LeapSecondTable::load(request.leapSecondList.empty() ? cdf::LeapSecondTable::kSystemList : request.leapSecondList,
                                   now, leapWarning);
    bool leapsUsed = false;
    std::vector<Input> inputs;
    for (const std::string& path : request.inputs) {
        stopHere();
        if (!recording::pathExists(path)) throw IagaConversionError(path + ": not found", IagaConversionError::Kind::Unreadable);
        Input in;
        in.path = path;
        std::optional<ZuvHeaderFacts> facts;
        try {
            facts = ZuvHeaderFacts::read(path);
        } catch (const std::exception& e) {
            throw IagaConversionError(path + ": " + e.what(), IagaConversionError::Kind::Unreadable);
        }
        std::string notDataFile;
        if (!facts) {
            // Why it is no data file that can be converted, from the header reader
            // that info and export use.
            SilentLog silent;
            recording::DataFileHeaderScan scan;
            try {
                scan = recording::DataFileHeaderReader(silent).ReadDataFileHeader(path);
            } catch (const recording::IoError& e) {
                throw IagaConversionError(path + ": " + e.what(), IagaConversionError::Kind::Unreadable);
            }
            if (scan.endFound) {
                throw IagaConversionError(path + ": data file not converted: its header has no valid date (year " +
                                          std::to_string(scan.year) + ", month " + std::to_string(scan.month) +
                                          ", day " + std::to_string(scan.day) + ")");
            }
            if (scan.headerBegun) throw IagaConversionError(path + ": data file not converted: " + scan.fault);
            notDataFile = scan.fault;
        }
        if (facts) {
            const std::string name = baseName(path);
            if (name.size() > 5 && name.substr(name.size() - 5) == "_.zuv") {
                result.warnings.push_back(path + ": left out, its times come from the PC clock, not from UTC");
                continue;
            }
            in.zuv = true;
            in.position = facts->position;
            in.date = recording::UtcCalendar::daysFromCivil(facts->year, facts->month, facts->day) * kDaySeconds;
            try {
                in.scan = recording::DataFileHeaderReader(log_).ReadDataFileHeader(path);
            } catch (const recording::IoError& e) {
                throw IagaConversionError(path + ": " + e.what(), IagaConversionError::Kind::Unreadable);
            }
            if (in.scan.FileSamplingRate == 0)
                throw IagaConversionError(path + ": no usable sampling rate in its header" +
                                          (in.scan.refusal.empty() ? std::string() : " (" + in.scan.refusal + ")"));
            const auto first = DataFileSeconds::firstRecordSecond(path, in.scan.HeaderLength);
            if (!first) {
                result.warnings.push_back(path + ": left out, it holds no records");
                continue;
            }
            in.start = in.date + *first;
        } else if (isCdf(path)) {
            try {
                in.iaga = iagaFromImagCdf(path, leaps);
                leapsUsed = true;
            } catch (const std::exception& e) {
                throw IagaConversionError(path + ": not an ImagCDF file that can be converted (" + e.what() + ")");
            }
            if (in.iaga.interval != Interval::Second)
                throw IagaConversionError(path + ": not a one-second ImagCDF file; only those can be converted");
            in.start = in.iaga.records.front().time;
        } else {
            try {
                in.iaga = IagaFileReader::readFile(path);
            } catch (const IagaReadError& e) {
                throw IagaConversionError(path + ": neither a data file (" + notDataFile + ") nor IAGA-2002 (" +
                                          e.what() + ")");
            } catch (const std::exception& e) {
                throw IagaConversionError(path + ": " + e.what(), IagaConversionError::Kind::Unreadable);
            }
            if (in.iaga.interval != Interval::Second)
                throw IagaConversionError(path + ": not a one-second IAGA-2002 file; only those can be converted");
            if (in.iaga.records.empty()) {
                result.warnings.push_back(path + ": left out, it holds no records");
                continue;
            }
            in.start = in.iaga.records.front().time;
        }
        inputs.push_back(std::move(in));
    }
    if (inputs.empty()) throw IagaConversionError("none of the input files holds data to convert");

    // One station: the IAGA code of the settings and of every IAGA-2002 input.
    std::string code;
    std::string codeFrom;
    if (request.station && !request.station->iagaCode.empty()) {
        code = request.station->iagaCode;
        codeFrom = "the settings";
    }
    const Input* headerSource = nullptr;
    for (const Input& in : inputs) {
        if (in.zuv) continue;
        if (!headerSource) headerSource = &in;
        const std::string& c = in.iaga.header.iagaCode;
        if (code.empty()) {
            code = c;
            codeFrom = in.path;
        } else if (c != code) {
            throw IagaConversionError("files of different stations: " + codeFrom + " has " + code + ", " + in.path +
                                      " has " + c);
        }
    }
    if (code.empty())
        throw IagaConversionError("no IAGA code: give --config with a settings file whose section \"Station\" sets IagaCode");

    // The header: the IAGA-2002 input's own values first, then the settings, then GPS.
    settings::StationSettings station = request.station.value_or(settings::StationSettings{});
    station.iagaCode = code;
    PositionTexts position;
    for (const Input& in : inputs) {
        if (in.zuv && !in.position.latitude.empty()) {
            position = in.position;
            break;
        }
    }
    // The rate the data files recorded, named in the comment; files of different rates
    // are named as "the recorded samples".
    int recordedRate = -1;
    for (const Input& in : inputs) {
        if (!in.zuv) continue;
        const int rate = static_cast<int>(in.scan.FileSamplingRate);
        recordedRate = recordedRate < 0 || recordedRate == rate ? rate : 0;
    }
    recordedRate = std::max(recordedRate, 0);
    if (request.recordedRateKnown) request.recordedRateKnown(recordedRate);
    IagaHeader headers[2] = {IagaStationHeader::make(station, position, Interval::Second, recordedRate),
                             IagaStationHeader::make(station, position, Interval::Minute, recordedRate)};
    if (headerSource) {
        const IagaHeader& own = headerSource->iaga.header;
        for (IagaHeader& h : headers) {
            const auto take = [](std::string& to, const std::string& from) {
                if (!from.empty()) to = from;
            };
            take(h.source, own.source);
            take(h.stationName, own.stationName);
            take(h.latitude, own.latitude);
            take(h.longitude, own.longitude);
            take(h.elevation, own.elevation);
            take(h.orientation, own.orientation);
            take(h.reported, own.reported);
            if (!request.station) take(h.dataType, own.dataType);
        }
        // Without data files the one-second values pass through as the input has them,
        // so its own comments on how they were made stay true.
        const bool anyDataFile = std::any_of(inputs.begin(), inputs.end(), [](const Input& in) { return in.zuv; });
        if (!anyDataFile && !own.comments.empty()) headers[0].comments = own.comments;
    }

    // One set of elements: those of every IAGA-2002 input, and X, Y, Z for data files.
    const auto elementText = [](const std::array<std::string, 4>& e) { return e[0] + e[1] + e[2] + e[3]; };
    const std::array<std::string, 4> elements = headers[0].elements();
    Columns notRecorded{true, true, true, true};
    for (const Input& in : inputs) {
        if (in.zuv) {
            if (elements[0] + elements[1] + elements[2] != "XYZ")
                throw IagaConversionError("files of different elements: " +
                                          (headerSource ? headerSource->path : std::string("the settings")) + " has " +
                                          elementText(elements) + ", " + in.path + " has X, Y and Z");
            for (std::size_t c = 0; c < 3; ++c) notRecorded[c] = false;
            continue;
        }
        if (in.iaga.header.elements() != elements)
            throw IagaConversionError("files of different elements: " + headerSource->path + " has " +
                                      elementText(elements) + ", " + in.path + " has " +
                                      elementText(in.iaga.header.elements()));
        for (std::size_t c = 0; c < 4; ++c) notRecorded[c] = notRecorded[c] && in.iaga.notRecorded[c];
    }
    for (IagaHeader& h : headers) {
        if (h.comments.size() == 2)
            h.comments[1] = notRecorded[3] ? elements[3] + " is not recorded (88888.00); 99999.00 marks a missing value."
                                           : "99999.00 marks a missing value.";
    }

    std::stable_sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.start < b.start; });
    std::set<std::int64_t> days;
    DayCollector collected;
    FilterChain chain(&log_);
    if (request.writeFiles) chain.addListener(collected, "conversion");
    if (request.values) chain.addListener(*request.values, "values");
    // The fourth column goes through a chain of its own, as the first of three.
    DayCollector fourthCollected;
    FilterChain fourthChain(&log_);
    fourthChain.addListener(fourthCollected, "conversion");
    bool lastWasZuv = inputs.front().zuv;
    for (const Input& in : inputs) {
        if (in.zuv != lastWasZuv) {  // the values of one kind end before the other begins
            chain.finish();
            fourthChain.finish();
        }
        lastWasZuv = in.zuv;
        std::size_t leftOut = 0;
        if (in.zuv) {
            const DataFileSeconds::RunSink run = [&](std::int64_t t, int rate, std::size_t count,
                                                     std::span<const double> x, std::span<const double> y,
                                                     std::span<const double> z) {
                const std::size_t taken = chain.addSeconds(t, rate, count, x, y, z);
                leftOut += count - taken;
                if (taken == 0) return;
                const std::int64_t last = t + static_cast<std::int64_t>(count) - 1;
                for (std::int64_t day = recording::UtcCalendar::dayStart(last - static_cast<std::int64_t>(taken) + 1);
                     day <= last; day += kDaySeconds)
                    days.insert(day);
            };
            DataFileSeconds feed(in.date, static_cast<int>(in.start - in.date), run, request.stopRequested);
            try {
                recording::DataRecordReader(log_).read(in.path, in.scan, feed);
            } catch (const recording::TimeEncodeError& e) {
                throw IagaConversionError(in.path + ": " + e.what() + " (record at byte " + std::to_string(e.offset()) +
                                          ")");
            } catch (const recording::IoError& e) {
                throw IagaConversionError(in.path + ": " + e.what(), IagaConversionError::Kind::Unreadable);
            }
        } else {
            for (std::size_t k = 0; k < in.iaga.records.size(); ++k) {
                if ((k + 1) % 4096 == 0) stopHere();
                const FieldValue& v = in.iaga.records[k];
                if (chain.addSecondValue(v)) {
                    days.insert(recording::UtcCalendar::dayStart(v.time));
                    fourthChain.addSecondValue({v.time, in.iaga.fourth[k], NAN, NAN});
                } else {
                    ++leftOut;
                }
            }
        }
        stopHere();
        if (leftOut > 0)
            result.warnings.push_back(in.path + ": " + std::to_string(leftOut) +
                                      " seconds at or before a second already taken were left out");
    }
    chain.finish();
    fourthChain.finish();

    if (!request.writeFiles) return result;
    const char letter = typeLetter(headers[0].dataType);
    const std::string dir = request.outDir.empty() ? "." : request.outDir;
    for (const std::int64_t day : days) {
        for (const Interval interval : {Interval::Second, Interval::Minute}) {
            if ((interval == Interval::Second && !request.seconds) || (interval == Interval::Minute && !request.minutes))
                continue;
            const auto& byDay = interval == Interval::Second ? collected.seconds : collected.minutes;
            const auto& fourthByDay = interval == Interval::Second ? fourthCollected.seconds : fourthCollected.minutes;
            const auto it = byDay.find(day);
            const auto fourthIt = fourthByDay.find(day);
            const std::vector<FieldValue>* values = it == byDay.end() ? nullptr : &it->second;
            const std::vector<FieldValue>* fourth = fourthIt == fourthByDay.end() ? nullptr : &fourthIt->second;
            const IagaHeader& header = headers[interval == Interval::Second ? 0 : 1];
            stopHere();
            if (request.output == Request::Output::ImagCdf) {
                leapsUsed = true;
                const ImagCdfDay d = imagCdfDay(header, station, interval, day, values, fourth, notRecorded, now);
                const std::string path =
                    dir + "/" + ImagCdfFormat::fileName(code, day, interval, d.metadata.publicationLevel);
                writeWhole(path, cdf::CdfWriter::bytes(ImagCdfFormat::toCdf(d, leaps),
                                                       request.gzip ? cdf::CdfWriter::Compression::GzipFile
                                                                    : cdf::CdfWriter::Compression::None));
                result.written.push_back(path);
                continue;
            }
            const std::string path = dir + "/" + IagaFormat::fileName(code, day, letter, interval);
            writeWhole(path, dayText(header, interval, day, values, fourth, notRecorded));
            result.written.push_back(path);
        }
    }
    if (leapsUsed && !leapWarning.empty()) result.warnings.push_back(leapWarning);
    return result;
}

}  // namespace zuva::products
