#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "products/FieldValue.h"

namespace zuva::products {

// What an ImagCDF file says of the observatory and of the publication.
struct ImagCdfMetadata {
    std::string observatoryName;
    std::string institution;
    std::optional<double> latitude;   // degrees north
    std::optional<double> longitude;  // degrees east
    std::optional<double> elevation;  // metres; written as 99999.0 when unknown
    int publicationLevel = 1;         // 1 variation ... 4 definitive
    std::int64_t publicationDate = 0;  // POSIX seconds, when the file was written
    std::string vectorSensOrient;     // the vector sensor's orientation, e.g. "XYZ"
    std::string standardLevel = "None";
    std::string source = "institute";
    std::string termsOfUse;           // optional, empty: not written
    std::string uniqueIdentifier;     // optional, empty: not written
};

// One UTC day of one interval as an ImagCDF file holds it: one series a recorded
// element, every second (or minute) of the day in order, NaN where no value is.
struct ImagCdfDay {
    std::string iagaCode;   // upper case
    Interval interval = Interval::Second;
    std::int64_t day = 0;   // POSIX seconds of the day's 00:00 UTC
    std::string elements;   // one letter a series, in the input's own order: "XYZ", "UVW", "HDZF"
    std::vector<std::vector<double>> values;
    ImagCdfMetadata metadata;
};

}  // namespace zuva::products
