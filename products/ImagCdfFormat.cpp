#include "products/ImagCdfFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "products/IagaStationHeader.h"
#include "products/cdf/Tt2000.h"
#include "recording/UtcCalendar.h"

namespace zuva::products {

namespace {

using cdf::CdfAttribute;
using cdf::CdfValue;
using cdf::CdfVariable;

constexpr std::int64_t kDaySeconds = 86400;

std::int64_t stepOf(Interval interval) { return interval == Interval::Second ? 1 : 60; }

std::string variableName(char element) { return std::string("GeomagneticField") + element; }

bool scalarElement(char e) { return e == 'F' || e == 'S' || e == 'G'; }

}  // namespace

std::string ImagCdfFormat::fileName(const std::string& code, std::int64_t day, Interval interval, int level) {
    const recording::UtcDateTime t = recording::UtcCalendar::fromEpoch(day);
    std::string lower = code;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char text[64];
    std::snprintf(text, sizeof text, "%s_%04d%02d%02d_%s_%d.cdf", lower.c_str(), t.year, t.month, t.day,
                  interval == Interval::Second ? "pt1s" : "pt1m", level);
    return text;
}

int ImagCdfFormat::publicationLevel(const std::string& dataType) {
    std::string t;
    for (char c : dataType) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t.rfind("prov", 0) == 0) return 2;
    if (t.rfind("quasi", 0) == 0) return 3;
    if (t.rfind("def", 0) == 0) return 4;
    return 1;
}

std::string ImagCdfFormat::dataType(int level) {
    switch (level) {
        case 2: return "provisional";
        case 3: return "quasi-definitive";
        case 4: return "definitive";
        default: return "variation";
    }
}

std::string ImagCdfFormat::units(char element) { return element == 'D' || element == 'I' ? "Degrees of arc" : "nT"; }

std::pair<double, double> ImagCdfFormat::validRange(char element) {
    switch (element) {
        case 'D': return {-360.0, 360.0};
        case 'I': return {-90.0, 90.0};
        case 'F':
        case 'S': return {0.0, 79999.0};
        default: return {-79999.0, 79999.0};
    }
}

ImagCdfMetadata ImagCdfFormat::metadataFrom(const IagaHeader& header, std::int64_t now) {
    ImagCdfMetadata m;
    m.observatoryName = header.stationName;
    m.institution = header.source;
    m.latitude = IagaStationHeader::degrees(header.latitude);
    m.longitude = IagaStationHeader::degrees(header.longitude);
    m.elevation = IagaStationHeader::metres(header.elevation);
    m.publicationLevel = publicationLevel(header.dataType);
    m.publicationDate = now;
    m.vectorSensOrient = header.orientation;
    return m;
}

cdf::CdfFile ImagCdfFormat::toCdf(const ImagCdfDay& day, const cdf::LeapSecondTable& leaps) {
    const std::int64_t step = stepOf(day.interval);
    const std::size_t samples = static_cast<std::size_t>(kDaySeconds / step);
    if (day.values.size() != day.elements.size())
        throw ImagCdfError(std::to_string(day.values.size()) + " series for the elements " + day.elements);
    for (const auto& series : day.values)
        if (series.size() != samples)
            throw ImagCdfError("a series of " + std::to_string(series.size()) + " values for a day of " +
                               std::to_string(samples));
    const cdf::Tt2000 tt(leaps);
    const ImagCdfMetadata& m = day.metadata;
    cdf::CdfFile f;
    f.leapSecondLastUpdated = leaps.lastStepDay();
    const auto global = [&f](const std::string& name, CdfValue value) {
        f.attributes.push_back(CdfAttribute{name, true, {std::move(value)}, {}});
    };
    const auto text = [&global](const std::string& name, const std::string& value) {
        if (!value.empty()) global(name, CdfValue::ofText(value));
    };
    text("FormatDescription", kFormatDescription);
    text("FormatVersion", kFormatVersion);
    text("Title", kTitle);
    text("IagaCode", day.iagaCode);
    text("ElementsRecorded", day.elements);
    text("PublicationLevel", std::to_string(m.publicationLevel));
    global("PublicationDate", CdfValue::ofTt2000(tt.fromEpoch(m.publicationDate)));
    text("ObservatoryName", m.observatoryName.empty() ? day.iagaCode : m.observatoryName);
    global("Latitude", CdfValue::ofDouble(m.latitude.value_or(kFill)));
    global("Longitude", CdfValue::ofDouble(m.longitude.value_or(kFill)));
    global("Elevation", CdfValue::ofDouble(m.elevation.value_or(kFill)));
    text("Institution", m.institution.empty() ? "unknown" : m.institution);
    text("VectorSensOrient", m.vectorSensOrient);
    text("StandardLevel", m.standardLevel);
    text("Source", m.source);
    text("TermsOfUse", m.termsOfUse);
    text("UniqueIdentifier", m.uniqueIdentifier);

    const char* const names[] = {"FIELDNAM", "UNITS", "FILLVAL", "VALIDMIN", "VALIDMAX", "DEPEND_0", "DISPLAY_TYPE", "LABLAXIS"};
    std::vector<CdfAttribute> attributes;
    for (const char* n : names) attributes.push_back(CdfAttribute{n, false, {}, {}});
    for (std::size_t i = 0; i < day.elements.size(); ++i) {
        const char e = day.elements[i];
        const int number = static_cast<int>(i);
        CdfVariable v{variableName(e), cdf::DataType::Double, {}, {}};
        v.reals.reserve(samples);
        for (double x : day.values[i]) v.reals.push_back(std::isfinite(x) ? x : kFill);
        f.variables.push_back(std::move(v));
        const auto range = validRange(e);
        attributes[0].variableEntries[number] = CdfValue::ofText(std::string("Geomagnetic Field Element ") + e);
        attributes[1].variableEntries[number] = CdfValue::ofText(units(e));
        attributes[2].variableEntries[number] = CdfValue::ofDouble(kFill);
        attributes[3].variableEntries[number] = CdfValue::ofDouble(range.first);
        attributes[4].variableEntries[number] = CdfValue::ofDouble(range.second);
        attributes[5].variableEntries[number] = CdfValue::ofText("DataTimes");
        attributes[6].variableEntries[number] = CdfValue::ofText("time_series");
        attributes[7].variableEntries[number] = CdfValue::ofText(std::string(1, e));
    }
    for (CdfAttribute& a : attributes) f.attributes.push_back(std::move(a));
    CdfVariable times{"DataTimes", cdf::DataType::TT2000, {}, {}};
    times.integers.reserve(samples);
    for (std::size_t k = 0; k < samples; ++k)
        times.integers.push_back(tt.fromEpoch(day.day + static_cast<std::int64_t>(k) * step));
    f.variables.push_back(std::move(times));
    return f;
}

ImagCdfDay ImagCdfFormat::fromCdf(const cdf::CdfFile& file, const cdf::LeapSecondTable& leaps) {
    const auto text = [&file](const char* name) {
        const CdfValue* v = file.globalEntry(name);
        return v && cdf::isText(v->type) ? v->text : std::string();
    };
    const auto real = [&file](const char* name) -> std::optional<double> {
        const CdfValue* v = file.globalEntry(name);
        if (!v || v->reals.empty() || v->reals[0] == kFill) return std::nullopt;
        return v->reals[0];
    };
    if (text("FormatDescription") != kFormatDescription)
        throw ImagCdfError("not ImagCDF (FormatDescription is not \"" + std::string(kFormatDescription) + "\")");
    ImagCdfDay day;
    day.iagaCode = text("IagaCode");
    for (char& c : day.iagaCode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string elements = text("ElementsRecorded");
    if (elements.empty()) throw ImagCdfError("no ElementsRecorded");
    ImagCdfMetadata& m = day.metadata;
    m.observatoryName = text("ObservatoryName");
    m.institution = text("Institution");
    m.latitude = real("Latitude");
    m.longitude = real("Longitude");
    m.elevation = real("Elevation");
    const std::string level = text("PublicationLevel");
    m.publicationLevel = level.size() == 1 && level[0] >= '1' && level[0] <= '4' ? level[0] - '0' : 1;
    m.vectorSensOrient = text("VectorSensOrient");
    m.standardLevel = text("StandardLevel");
    m.source = text("Source");
    m.termsOfUse = text("TermsOfUse");
    m.uniqueIdentifier = text("UniqueIdentifier");
    const cdf::Tt2000 tt(leaps);
    if (const CdfValue* d = file.globalEntry("PublicationDate"); d && d->type == cdf::DataType::TT2000 && !d->integers.empty())
        m.publicationDate = tt.toUtc(d->integers[0]).epoch;

    std::optional<Interval> interval;
    bool first = true;
    for (const char e : elements) {
        const std::string name = variableName(e);
        const CdfVariable* v = file.variable(name);
        if (!v) throw ImagCdfError("ElementsRecorded names " + std::string(1, e) + " but there is no variable " + name);
        if (!cdf::isReal(v->type)) throw ImagCdfError(name + " does not hold real numbers");
        std::string timesName;
        if (const CdfValue* dep = file.variableEntry("DEPEND_0", name); dep && cdf::isText(dep->type)) timesName = dep->text;
        if (timesName.empty() || !file.variable(timesName)) {
            timesName = file.variable("DataTimes")                           ? "DataTimes"
                        : scalarElement(e) && file.variable("GeomagneticScalarTimes") ? "GeomagneticScalarTimes"
                                                                                     : "GeomagneticVectorTimes";
        }
        const CdfVariable* times = file.variable(timesName);
        if (!times || times->type != cdf::DataType::TT2000)
            throw ImagCdfError("no time stamps (CDF_TT2000) for " + name);
        if (times->integers.size() != v->reals.size())
            throw ImagCdfError(name + " has " + std::to_string(v->reals.size()) + " records, its times " + timesName + " " +
                               std::to_string(times->integers.size()));
        double fill = kFill;
        if (const CdfValue* fv = file.variableEntry("FILLVAL", name); fv && !fv->reals.empty()) fill = fv->reals[0];
        if (times->integers.empty()) continue;
        // The interval from the time stamps: a step of one second or one minute.
        std::vector<std::int64_t> epochs;
        epochs.reserve(times->integers.size());
        for (std::int64_t t : times->integers) {
            if (t == cdf::Tt2000::kFill) throw ImagCdfError(timesName + " holds a missing time stamp");
            epochs.push_back(tt.toUtc(t).epoch);
        }
        const std::int64_t step = epochs.size() >= 2 ? epochs[1] - epochs[0] : (epochs[0] % 60 == 0 ? 60 : 1);
        const Interval here = step == 60 ? Interval::Minute : Interval::Second;
        if (step != 1 && step != 60) throw ImagCdfError(timesName + " steps by " + std::to_string(step) + " s, neither a second nor a minute");
        if (interval && *interval != here) throw ImagCdfError("series of different intervals");
        interval = here;
        const std::int64_t dayStart = recording::UtcCalendar::dayStart(epochs.front());
        if (first) {
            day.day = dayStart;
            day.interval = here;
            first = false;
        }
        if (dayStart != day.day) throw ImagCdfError("series of different days");
        std::vector<double> series(static_cast<std::size_t>(kDaySeconds / step), NAN);
        for (std::size_t k = 0; k < epochs.size(); ++k) {
            const std::int64_t t = epochs[k];
            if (t < day.day || t >= day.day + kDaySeconds)
                throw ImagCdfError(timesName + " runs past the end of the UTC day it begins in");
            if ((t - day.day) % step != 0) throw ImagCdfError(timesName + " is not a regular series");
            const double x = v->reals[k];
            series[static_cast<std::size_t>((t - day.day) / step)] = (x == fill || !std::isfinite(x)) ? NAN : x;
        }
        day.elements += e;
        day.values.push_back(std::move(series));
    }
    if (first) throw ImagCdfError("no records");
    return day;
}

}  // namespace zuva::products
