#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zuva::products::cdf {

// The CDF data types this module writes and reads, with their numbers in the file.
enum class DataType : std::int32_t {
    Int1 = 1,
    Int2 = 2,
    Int4 = 4,
    Int8 = 8,
    UInt1 = 11,
    UInt2 = 12,
    UInt4 = 14,
    Real4 = 21,
    Real8 = 22,
    Epoch = 31,  // milliseconds since 0000-01-01, a double
    TT2000 = 33,
    Byte = 41,
    Float = 44,
    Double = 45,
    Char = 51,
    UChar = 52,
};

// True for the types whose values are held as reals (Real4, Real8, Float, Double, Epoch).
bool isReal(DataType type);
// True for CDF_CHAR and CDF_UCHAR.
bool isText(DataType type);
// Bytes of one element: 1, 2, 4 or 8.
std::size_t elementSize(DataType type);
// "CDF_DOUBLE", ...; "type N" for a number that is no known type.
std::string typeName(std::int32_t type);

// A file that cannot be read as CDF, or content the writer cannot put into one.
class CdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of one attribute entry: a text (CDF_CHAR), or one or more numbers.
struct CdfValue {
    DataType type = DataType::Char;
    std::string text;                    // CDF_CHAR, CDF_UCHAR
    std::vector<double> reals;           // the real types
    std::vector<std::int64_t> integers;  // the integer types and CDF_TT2000

    static CdfValue ofText(std::string text);
    static CdfValue ofDouble(double value);
    static CdfValue ofTt2000(std::int64_t nanoseconds);
    // Elements in the entry: the text's bytes or the count of numbers.
    std::size_t count() const;
    bool operator==(const CdfValue& other) const = default;
};

// An attribute: global ones have gEntries numbered from 0, variable ones a zEntry per
// zVariable, keyed by the variable's number.
struct CdfAttribute {
    std::string name;
    bool global = true;
    std::vector<CdfValue> entries;          // global
    std::map<int, CdfValue> variableEntries;  // variable scope
    bool operator==(const CdfAttribute& other) const = default;
};

// A scalar zVariable (no dimensions), one value a record, every record varying.
struct CdfVariable {
    std::string name;
    DataType type = DataType::Double;
    std::vector<double> reals;           // the real types
    std::vector<std::int64_t> integers;  // the integer types and CDF_TT2000

    std::size_t records() const { return isReal(type) ? reals.size() : integers.size(); }
    bool operator==(const CdfVariable& other) const = default;
};

// The content of a CDF file as this module knows it.
struct CdfFile {
    std::vector<CdfAttribute> attributes;  // numbered in this order
    std::vector<CdfVariable> variables;    // zVariables, numbered in this order
    // The GDR's LeapSecondLastUpdated: the day (YYYYMMDD) of the newest leap second the
    // writer's TT2000 values knew of; 0 for none.
    std::int32_t leapSecondLastUpdated = 0;

    const CdfAttribute* attribute(const std::string& name) const;
    const CdfVariable* variable(const std::string& name) const;
    // The number of the named variable, or -1.
    int variableNumber(const std::string& name) const;
    // The entry of a variable attribute for the named variable, or null.
    const CdfValue* variableEntry(const std::string& attribute, const std::string& variable) const;
    // The first gEntry of a global attribute, or null.
    const CdfValue* globalEntry(const std::string& attribute) const;
};

}  // namespace zuva::products::cdf
