/*
 * Sorts DataType values into text, real and integer kinds and gives their sizes. The reader and
 * writer use these to choose which of a value's members holds its elements and how many bytes each
 * element takes. CdfValue's factories build one-element entries. CdfFile's lookups find attributes
 * and variables by name with linear scans and return null when nothing matches.
 */
#include "products/cdf/CdfTypes.h"

namespace zuva::products::cdf {

// Epoch counts as real because its values are doubles; TT2000, though also 8 bytes, is an integer
// type.
bool isReal(DataType type) {
    switch (type) {
        case DataType::Real4:
        case DataType::Real8:
        case DataType::Float:
        case DataType::Double:
        case DataType::Epoch:
            return true;
        default:
            return false;
    }
}

bool isText(DataType type) { return type == DataType::Char || type == DataType::UChar; }

std::size_t elementSize(DataType type) {
    switch (type) {
        case DataType::Int1:
        case DataType::UInt1:
        case DataType::Byte:
        case DataType::Char:
        case DataType::UChar:
            return 1;
        case DataType::Int2:
        case DataType::UInt2:
            return 2;
        case DataType::Int4:
        case DataType::UInt4:
        case DataType::Real4:
        case DataType::Float:
            return 4;
        case DataType::Int8:
        case DataType::Real8:
        case DataType::Epoch:
        case DataType::TT2000:
        case DataType::Double:
            return 8;
    }
    // Gives 0 for a number outside the enumeration, so callers exclude such numbers first, as the
    // reader does with knownType.
    return 0;
}

std::string typeName(std::int32_t type) {
    // The number is cast without a check, so a number outside the enumeration falls through to the
    // generic text: 7 gives "type 7".
    switch (static_cast<DataType>(type)) {
        case DataType::Int1: return "CDF_INT1";
        case DataType::Int2: return "CDF_INT2";
        case DataType::Int4: return "CDF_INT4";
        case DataType::Int8: return "CDF_INT8";
        case DataType::UInt1: return "CDF_UINT1";
        case DataType::UInt2: return "CDF_UINT2";
        case DataType::UInt4: return "CDF_UINT4";
        case DataType::Real4: return "CDF_REAL4";
        case DataType::Real8: return "CDF_REAL8";
        case DataType::Epoch: return "CDF_EPOCH";
        case DataType::TT2000: return "CDF_TT2000";
        case DataType::Byte: return "CDF_BYTE";
        case DataType::Float: return "CDF_FLOAT";
        case DataType::Double: return "CDF_DOUBLE";
        case DataType::Char: return "CDF_CHAR";
        case DataType::UChar: return "CDF_UCHAR";
    }
    return "type " + std::to_string(type);
}

CdfValue CdfValue::ofText(std::string text) {
    CdfValue v;
    v.type = DataType::Char;
    v.text = std::move(text);
    return v;
}

CdfValue CdfValue::ofDouble(double value) {
    CdfValue v;
    v.type = DataType::Double;
    v.reals = {value};
    return v;
}

CdfValue CdfValue::ofTt2000(std::int64_t nanoseconds) {
    CdfValue v;
    v.type = DataType::TT2000;
    v.integers = {nanoseconds};
    return v;
}

// Example: a CDF_CHAR entry "abc" counts 3, and a Double entry with two reals counts 2.
std::size_t CdfValue::count() const {
    if (isText(type)) return text.size();
    return isReal(type) ? reals.size() : integers.size();
}

const CdfAttribute* CdfFile::attribute(const std::string& name) const {
    for (const CdfAttribute& a : attributes)
        if (a.name == name) return &a;
    return nullptr;
}

const CdfVariable* CdfFile::variable(const std::string& name) const {
    const int n = variableNumber(name);
    return n < 0 ? nullptr : &variables[static_cast<std::size_t>(n)];
}

// The first variable with the name wins. Its index is also the key that variableEntries uses.
int CdfFile::variableNumber(const std::string& name) const {
    for (std::size_t i = 0; i < variables.size(); ++i)
        if (variables[i].name == name) return static_cast<int>(i);
    return -1;
}

// Null when the attribute is missing or global, when the variable is unknown, or when the
// attribute has no entry for that variable.
const CdfValue* CdfFile::variableEntry(const std::string& attributeName, const std::string& variableName) const {
    const CdfAttribute* a = attribute(attributeName);
    const int n = variableNumber(variableName);
    if (!a || a->global || n < 0) return nullptr;
    const auto it = a->variableEntries.find(n);
    return it == a->variableEntries.end() ? nullptr : &it->second;
}

// Only the gEntry at index 0 is returned; entries at later numbers are reached through
// attribute().
const CdfValue* CdfFile::globalEntry(const std::string& attributeName) const {
    const CdfAttribute* a = attribute(attributeName);
    if (!a || !a->global || a->entries.empty()) return nullptr;
    return &a->entries.front();
}

}  // namespace zuva::products::cdf
