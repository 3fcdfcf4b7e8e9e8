#pragma once

#include <stdexcept>
#include <string>

#include "products/IagaHeader.h"
#include "products/ImagCdfDay.h"
#include "products/cdf/CdfTypes.h"
#include "products/cdf/LeapSecondTable.h"

namespace zuva::products {

// An ImagCDF file that cannot be read as one day of geomagnetic series.
class ImagCdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// INTERMAGNET's ImagCDF (format version 1.3, whose contents are those of 1.2) over the
// CDF file structure: the global attributes of the observatory and publication, one
// CDF_DOUBLE variable "GeomagneticField<E>" for each element with FIELDNAM, UNITS,
// FILLVAL (99999.0), VALIDMIN, VALIDMAX, DEPEND_0, DISPLAY_TYPE and LABLAXIS, and the
// start of each sample as CDF_TT2000 in "DataTimes".
class ImagCdfFormat {
public:
    static constexpr double kFill = 99999.0;
    static constexpr const char* kFormatDescription = "INTERMAGNET CDF Format";
    static constexpr const char* kFormatVersion = "1.3";
    static constexpr const char* kTitle = "Geomagnetic time series data";

    // "abc_20260314_pt1s_1.cdf": IAGA code, day, interval and publication level, lower case.
    static std::string fileName(const std::string& code, std::int64_t day, Interval interval, int level);
    // 1 variation, 2 provisional, 3 quasi-definitive, 4 definitive (IAGA-2002 Data Type).
    static int publicationLevel(const std::string& dataType);
    static std::string dataType(int publicationLevel);
    // "nT", or "Degrees of arc" for D and I.
    static std::string units(char element);
    // The range a value of the element may take: nT of a component, a total field, angles.
    static std::pair<double, double> validRange(char element);

    // What an IAGA-2002 header says of the observatory, as ImagCDF metadata published at `now`.
    static ImagCdfMetadata metadataFrom(const IagaHeader& header, std::int64_t now);

    // Throws ImagCdfError for a day whose series do not match its elements or length.
    static cdf::CdfFile toCdf(const ImagCdfDay& day, const cdf::LeapSecondTable& leaps);
    // One day (or less) of the file's geomagnetic series, each placed at its time; the
    // time stamps may be in DataTimes or in GeomagneticVectorTimes and
    // GeomagneticScalarTimes (or whatever DEPEND_0 names). Values that are FILLVAL or
    // NaN read as NaN. Throws ImagCdfError for a file that is not ImagCDF or holds
    // times of more than one UTC day.
    static ImagCdfDay fromCdf(const cdf::CdfFile& file, const cdf::LeapSecondTable& leaps);
};

}  // namespace zuva::products
