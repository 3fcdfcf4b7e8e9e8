/*
 * Checks a decoded CDF against ImagCDF rules and collects every breach as an error or warning,
 * instead of stopping at the first. check first validates the global attributes through local
 * lambdas that report missing or mistyped entries. It then walks ElementsRecorded letter by
 * letter, checking each GeomagneticField variable, its attributes and value ranges, and the time
 * stamp series it depends on. A time series shared by several elements has its contents checked
 * once. The start and step it yields are then compared with the file name. checkFile wraps check
 * so that a file the reader rejects gives a single error.
 */
#include "products/ImagCdfChecker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "products/ImagCdfFormat.h"
#include "products/cdf/CdfReader.h"
#include "products/cdf/Tt2000.h"
#include "recording/UtcCalendar.h"

namespace zuva::products {

namespace {

using cdf::CdfValue;

// Appends to the caller's vector, marking warnings true and errors false. It holds only a
// reference, so the vector must outlive it.
class Rules {
public:
    explicit Rules(std::vector<ImagCdfViolation>& out) : out_(out) {}
    void error(const std::string& m) { out_.push_back({false, m}); }
    void warn(const std::string& m) { out_.push_back({true, m}); }

private:
    std::vector<ImagCdfViolation>& out_;
};

// Only '/' is treated as a separator; a path without one is returned whole.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// F, S and G are scalar elements. Every other letter counts as a vector component, whose record
// counts must agree.
bool scalarElement(char e) { return e == 'F' || e == 'S' || e == 'G'; }

// The vector orientations ImagCDF names: the first three elements recorded.
bool knownOrientation(const std::string& elements) {
    // substr on a shorter string yields fewer letters, so "XY" is unknown, while "HDZF" matches
    // through its first three letters "HDZ".
    const std::string v = elements.substr(0, 3);
    return v == "XYZ" || v == "HDZ" || v == "DIF" || v == "HEZ";
}

}  // namespace

// Only CdfError is turned into a violation; other exceptions propagate to the caller.
std::vector<ImagCdfViolation> ImagCdfChecker::checkFile(const std::string& path, const cdf::LeapSecondTable& leaps) {
    try {
        return check(cdf::CdfReader::readFile(path), baseName(path), leaps);
    } catch (const cdf::CdfError& e) {
        return {{false, std::string("not a CDF file that can be read: ") + e.what()}};
    }
}

std::vector<ImagCdfViolation> ImagCdfChecker::check(const cdf::CdfFile& file, const std::string& fileName,
                                                    const cdf::LeapSecondTable& leaps) {
    std::vector<ImagCdfViolation> out;
    Rules r(out);
    // Yields the first entry of a global attribute. A variable-scope attribute of the same name,
    // or one with no entries, counts as missing.
    const auto entry = [&](const char* name, bool needed) -> const CdfValue* {
        const cdf::CdfAttribute* a = file.attribute(name);
        if (!a || !a->global || a->entries.empty()) {
            if (needed) r.error(std::string("global attribute ") + name + " is missing");
            return nullptr;
        }
        return &a->entries.front();
    };
    // A non-string entry is reported, but its text field is still returned so later checks can
    // run.
    const auto text = [&](const char* name, bool needed) -> std::string {
        const CdfValue* v = entry(name, needed);
        if (!v) return {};
        if (!cdf::isText(v->type)) r.error(std::string(name) + " is not a string (" + cdf::typeName(static_cast<int>(v->type)) + ")");
        return v->text;
    };
    // An empty value is skipped, because text has already reported it missing. The error lists the
    // allowed values in the set's sorted order.
    const auto mustBe = [&](const char* name, const std::string& value, const std::set<std::string>& allowed) {
        if (!value.empty() && !allowed.count(value)) {
            std::string list;
            for (const std::string& a : allowed) list += (list.empty() ? "\"" : ", \"") + a + "\"";
            r.error(std::string(name) + " \"" + value + "\" is not one of " + list);
        }
    };
    // The fill value 99999.0 only warns. The range test is written negated so that NaN also counts
    // as outside. The bounds are printed as integers.
    const auto real = [&](const char* name, double low, double high) {
        const CdfValue* v = entry(name, true);
        if (!v) return;
        if (v->type != cdf::DataType::Double || v->reals.size() != 1) {
            r.error(std::string(name) + " is not one CDF_DOUBLE");
            return;
        }
        const double x = v->reals[0];
        if (x == ImagCdfFormat::kFill) {
            r.warn(std::string(name) + " is not known (99999.0)");
        } else if (!(x >= low && x <= high)) {
            char t[64];
            std::snprintf(t, sizeof t, "%.6g", x);
            r.error(std::string(name) + " " + t + " is outside " + std::to_string(static_cast<int>(low)) + " to " +
                    std::to_string(static_cast<int>(high)));
        }
    };

    // When the attribute is absent, text returns empty and has already reported it. The second
    // condition keeps a second, mismatch error from being added.
    if (text("FormatDescription", true) != ImagCdfFormat::kFormatDescription && file.attribute("FormatDescription"))
        r.error(std::string("FormatDescription is not \"") + ImagCdfFormat::kFormatDescription + "\"");
    mustBe("FormatVersion", text("FormatVersion", true), {"1.0", "1.1", "1.2", "1.3"});
    if (const std::string t = text("Title", true); !t.empty() && t != ImagCdfFormat::kTitle)
        r.error(std::string("Title is not \"") + ImagCdfFormat::kTitle + "\"");
    const std::string code = text("IagaCode", true);
    // The letters' case is not checked here. The file name check below lowers the code before
    // comparing.
    if (!code.empty() && (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalpha(c); })))
        r.error("IagaCode \"" + code + "\" is not three letters");
    const std::string elements = text("ElementsRecorded", true);
    const std::string level = text("PublicationLevel", true);
    mustBe("PublicationLevel", level, {"1", "2", "3", "4"});
    if (const CdfValue* d = entry("PublicationDate", true); d && (d->type != cdf::DataType::TT2000 || d->integers.size() != 1))
        r.error("PublicationDate is not one CDF_TT2000");
    // Called only for its presence and type reports; the value is not used.
    text("ObservatoryName", true);
    real("Latitude", -90, 90);
    // -180 to 360 accepts both the signed and the 0..360 east convention.
    real("Longitude", -180, 360);
    real("Elevation", -12000, 9000);
    text("Institution", true);
    const std::string standard = text("StandardLevel", true);
    mustBe("StandardLevel", standard, {"None", "Partial", "Full"});
    if (standard == "Partial" && text("PartialStandDesc", false).empty())
        r.error("StandardLevel is Partial but PartialStandDesc is missing");
    mustBe("Source", text("Source", true), {"institute", "INTERMAGNET", "WDC"});
    // Optional, and checked only for being a string.
    text("VectorSensOrient", false);

    if (!elements.empty() && !knownOrientation(elements))
        r.warn("ElementsRecorded \"" + elements + "\" holds no vector orientation ImagCDF names (XYZ, HDZ, DIF, HEZ)");

    // The geomagnetic series and their time stamps.
    const cdf::Tt2000 tt(leaps);
    // The record count of the first vector element seen; later vector elements are compared with
    // it.
    std::optional<std::size_t> vectorRecords;
    // Set from the first element whose time series reaches the end of the loop body. step stays
    // empty when that series has a single stamp or stops before a second one.
    std::optional<std::int64_t> firstTime;
    std::optional<std::int64_t> step;
    // Names of time variables already examined, so a series shared by several elements, such as
    // DataTimes, is reported once.
    std::set<std::string> timesChecked;
    // Each character of ElementsRecorded is one element. A letter without its variable is reported
    // and skipped.
    for (const char e : elements) {
        const std::string name = std::string("GeomagneticField") + e;
        const cdf::CdfVariable* v = file.variable(name);
        if (!v) {
            r.error("ElementsRecorded names " + std::string(1, e) + " but there is no variable " + name);
            continue;
        }
        if (v->type != cdf::DataType::Double) r.error(name + " is not CDF_DOUBLE (" + cdf::typeName(static_cast<int>(v->type)) + ")");
        const auto vtext = [&](const char* attribute) -> std::optional<std::string> {
            const CdfValue* a = file.variableEntry(attribute, name);
            if (!a) {
                r.error(name + ": variable attribute " + attribute + " is missing");
                return std::nullopt;
            }
            if (!cdf::isText(a->type)) r.error(name + ": " + attribute + " is not a string");
            return a->text;
        };
        const auto vreal = [&](const char* attribute) -> std::optional<double> {
            const CdfValue* a = file.variableEntry(attribute, name);
            if (!a) {
                r.error(name + ": variable attribute " + attribute + " is missing");
                return std::nullopt;
            }
            if (a->type != cdf::DataType::Double || a->reals.size() != 1) {
                r.error(name + ": " + attribute + " is not one CDF_DOUBLE");
                return std::nullopt;
            }
            return a->reals[0];
        };
        if (const auto f = vtext("FIELDNAM"); f && *f != std::string("Geomagnetic Field Element ") + e)
            r.error(name + ": FIELDNAM \"" + *f + "\" is not \"Geomagnetic Field Element " + e + "\"");
        if (const auto u = vtext("UNITS"); u && *u != "nT" && *u != "Degrees of arc" && *u != "Celsius")
            r.error(name + ": UNITS \"" + *u + "\" is not \"nT\", \"Degrees of arc\" or \"Celsius\"");
        const auto fill = vreal("FILLVAL");
        const auto low = vreal("VALIDMIN");
        const auto high = vreal("VALIDMAX");
        // If FILLVAL lay inside the valid range, a fill could not be told from a real value.
        if (fill && low && high && *fill >= *low && *fill <= *high)
            r.error(name + ": FILLVAL lies between VALIDMIN and VALIDMAX");
        if (const auto d = vtext("DISPLAY_TYPE"); d && *d != "time_series")
            r.error(name + ": DISPLAY_TYPE \"" + *d + "\" is not \"time_series\"");
        if (const auto l = vtext("LABLAXIS"); l && *l != std::string(1, e))
            r.error(name + ": LABLAXIS \"" + *l + "\" is not \"" + e + "\"");
        if (fill && low && high) {
            std::size_t outside = 0;
            // A NaN value is counted as outside, unless FILLVAL compares equal to it, which NaN
            // never does.
            for (double x : v->reals)
                if (x != *fill && !(x >= *low && x <= *high)) ++outside;
            if (outside > 0) r.error(name + ": " + std::to_string(outside) + " values are neither FILLVAL nor within VALIDMIN and VALIDMAX");
        }
        if (!scalarElement(e)) {
            // Only vector elements must agree in count; a scalar element such as F may have
            // another number of records.
            if (vectorRecords && *vectorRecords != v->reals.size())
                r.error(name + " has " + std::to_string(v->reals.size()) + " records, the other vector elements " + std::to_string(*vectorRecords));
            vectorRecords = v->reals.size();
        }

        // Its time stamps.
        std::string timesName;
        // DEPEND_0 names the time variable. Without it, DataTimes is used if present, else the
        // scalar or vector times by element kind.
        if (const CdfValue* dep = file.variableEntry("DEPEND_0", name); dep && cdf::isText(dep->type)) timesName = dep->text;
        if (timesName.empty()) {
            timesName = file.variable("DataTimes") ? "DataTimes"
                        : scalarElement(e)         ? "GeomagneticScalarTimes"
                                                   : "GeomagneticVectorTimes";
        }
        const cdf::CdfVariable* times = file.variable(timesName);
        if (!times) {
            r.error(name + ": its time stamps " + timesName + " are missing");
            continue;
        }
        if (times->type != cdf::DataType::TT2000) {
            // insert().second is true only the first time, so a wrongly typed series is reported
            // once.
            if (timesChecked.insert(timesName).second) r.error(timesName + " is not CDF_TT2000");
            continue;
        }
        // The count is compared for every element, even when the series itself was already
        // checked.
        if (times->integers.size() != v->reals.size())
            r.error(name + " has " + std::to_string(v->reals.size()) + " records, its time stamps " + timesName + " " +
                    std::to_string(times->integers.size()));
        // The stamps of a series are scanned only on its first use. An empty series is skipped and
        // sets neither firstTime nor step.
        if (!timesChecked.insert(timesName).second || times->integers.empty()) continue;
        std::optional<std::int64_t> previous;
        std::optional<std::int64_t> ownStep;
        for (std::size_t k = 0; k < times->integers.size(); ++k) {
            const std::int64_t t = times->integers[k];
            // A fill stamp stops the scan of this series; later records are not examined.
            if (t == cdf::Tt2000::kFill) {
                r.error(timesName + " record " + std::to_string(k) + " is a missing time stamp");
                break;
            }
            const cdf::Tt2000::Utc u = tt.toUtc(t);
            // A stamp with a fractional second, or one falling on a leap second, breaks the
            // whole-second rule.
            if (u.nanoseconds != 0 || u.leap) {
                r.error(timesName + " record " + std::to_string(k) + " is not on a whole second");
                break;
            }
            if (previous) {
                // Worked example: epochs t, t+60 and t+120 give a step of 60. A following t+240
                // (gap) or t+120 (repeat) is reported. d <= 0 also catches a first step that is
                // zero or negative.
                const std::int64_t d = u.epoch - *previous;
                if (!ownStep) ownStep = d;
                if (d != *ownStep || d <= 0) {
                    r.error(timesName + " is not a regular series (record " + std::to_string(k) + ")");
                    break;
                }
            }
            previous = u.epoch;
        }
        // Only the first series to get this far sets the start and step; later series are not
        // compared with them.
        if (!firstTime) {
            firstTime = tt.toUtc(times->integers.front()).epoch;
            step = ownStep;
        }
    }
    // Without elements there is no content to compare the file name with.
    if (elements.empty()) return out;

    // The file name, when it is of the form ImagCDF 1.3 gives it.
    const std::string n = fileName;
    // The shape is code(0-2), '_' at 3, the date at 4-11, '_' at 12, pt1s or pt1m at 13-16, '_' at
    // 17, the level at 18 and ".cdf" from 19: 23 characters in all.
    const bool shaped = n.size() == 23 && n[3] == '_' && n[12] == '_' && n[17] == '_' && n.substr(19) == ".cdf" &&
                        (n.substr(13, 4) == "pt1s" || n.substr(13, 4) == "pt1m");
    if (!shaped) {
        r.warn("file name \"" + n + "\" is not of the form <code>_<YYYYMMDD>_pt1s|pt1m_<level>.cdf");
    } else {
        // The code is lowered, so the file name is expected to start with the code in lower case.
        std::string lower = code;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (n.substr(0, 3) != lower) r.error("file name \"" + n + "\" does not begin with the IagaCode " + lower);
        // The level is the single character at position 18.
        if (n.substr(18, 1) != level) r.error("file name \"" + n + "\" does not end with the PublicationLevel " + level);
        if (firstTime) {
            // The date named must be the UTC day of the first time stamp.
            const recording::UtcDateTime d = recording::UtcCalendar::fromEpoch(*firstTime);
            char date[16];
            std::snprintf(date, sizeof date, "%04d%02d%02d", d.year, d.month, d.day);
            if (n.substr(4, 8) != date) r.error("file name \"" + n + "\" does not name the day of its first time stamp, " + date);
        }
        // pt1s expects a step of 1 s and pt1m one of 60 s. The check is skipped when no step is
        // known.
        if (step && *step != (n.substr(13, 4) == "pt1s" ? 1 : 60))
            r.error("file name \"" + n + "\" names another interval than the time stamps' step of " + std::to_string(*step) + " s");
    }
    return out;
}

}  // namespace zuva::products
