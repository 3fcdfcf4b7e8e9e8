#pragma once

#include <string>
#include <vector>

#include "products/cdf/CdfTypes.h"
#include "products/cdf/LeapSecondTable.h"

namespace zuva::products {

// One rule of ImagCDF that a file breaks; a warning for what is allowed but may not
// be understood (a vector orientation ImagCDF does not name, an unknown position).
struct ImagCdfViolation {
    bool warning = false;
    std::string message;
};

// Checks a file against ImagCDF 1.2/1.3: the mandatory global attributes and their
// values, a GeomagneticField<E> variable with its variable attributes for each element
// recorded, time stamps (DataTimes, or GeomagneticVectorTimes and
// GeomagneticScalarTimes, or what DEPEND_0 names) that are CDF_TT2000, as many as the
// values, a regular series of whole seconds or minutes, and a file name
// "<code>_<YYYYMMDD>_pt1s|pt1m_<level>.cdf" that fits the content.
class ImagCdfChecker {
public:
    static std::vector<ImagCdfViolation> checkFile(const std::string& path, const cdf::LeapSecondTable& leaps);
    static std::vector<ImagCdfViolation> check(const cdf::CdfFile& file, const std::string& fileName,
                                               const cdf::LeapSecondTable& leaps);
};

}  // namespace zuva::products
