/*
 * Checks ExportNumberFormatter against fixed cases and against referenceFormat, a slow restatement
 * of the rule built on the double's full decimal expansion. Under that rule, up to ten integer
 * digits keep min(6, 10 - digits) decimals, rounded half away from zero on the exact value, then
 * padded to six decimals. More integer digits give a ten-digit mantissa with an E+ exponent of at
 * least two digits. A negative value that rounds to zero loses its minus. A large seeded set of
 * values compares the two and bounds the output length.
 */
#include "recording/ExportNumberFormatter.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace zuva::recording {
namespace {

// Adds one to a string of decimal digits; returns true when it grew by a digit.
bool incrementDigits(std::string& digits) {
    // The loop counts i down from size - 1 to 0 without wrapping the unsigned index. For example,
    // "199" becomes "200" and returns false, while "99" becomes "100" and returns true.
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

// The rule applied literally to the exact decimal expansion of the double (glibc
// prints every digit of it): decide the kept digits from the integer digit count,
// look at the next digit (5 or more rounds away from zero), pad to six decimals.
std::string referenceFormat(double v, char sep) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    const bool negative = v < 0;
    static char buf[1600];
    // 1100 fractional digits cover the longest exact expansion of a double, the 1074 digits of the
    // smallest subnormal. The largest double has 309 integer digits, so the text fits in 1600
    // bytes. The sign is dropped here and added back through negative.
    std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(v));
    const std::string s(buf);
    const std::size_t dot = s.find('.');
    const std::string ip = s.substr(0, dot);
    const std::string fp = s.substr(dot + 1);
    // A lone "0" counts as no integer digits, so 0.0078125 keeps six decimals.
    const int intDigits = ip == "0" ? 0 : static_cast<int>(ip.size());
    std::string out = negative ? "-" : "";
    // Example: 12345678905 keeps "1234567890", the next digit 5 rounds it to "1234567891",
    // exponent 10, giving 1.234567891E+10. For 99999999999 the carry makes eleven digits, so one
    // is dropped and the exponent becomes 11.
    if (intDigits > 10) {
        std::string digits = ip.substr(0, 10);
        int exponent = intDigits - 1;
        if (ip[10] >= '5' && incrementDigits(digits)) {
            digits.pop_back();
            ++exponent;
        }
        out += digits.substr(0, 1) + sep + digits.substr(1) + "E+" + (exponent < 10 ? "0" : "") +
               std::to_string(exponent);
        return out;
    }
    // Example: 12345.6789 has 5 integer digits, so it keeps 5 decimals, "12345.67890", which is
    // padded to "12345.678900". 123456.123456 keeps 4 decimals, giving "123456.1235" and then
    // "123456.123500".
    const int decimals = std::min(6, 10 - intDigits);
    std::string kept = ip + fp.substr(0, static_cast<std::size_t>(decimals));
    // fp always has a digit at index decimals, since decimals is at most 6 and fp has 1100 digits.
    if (fp[static_cast<std::size_t>(decimals)] >= '5') incrementDigits(kept);
    // The integer part is everything but the kept decimals, so a carry moves into it: 99999.999995
    // keeps "9999999999", which rounds to "10000000000" and gives "100000" plus ".000000".
    std::string intPart = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
    const std::string frac = kept.substr(kept.size() - static_cast<std::size_t>(decimals)) +
                             std::string(static_cast<std::size_t>(6 - decimals), '0');
    while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
    const bool zero = intPart.find_first_not_of('0') == std::string::npos && frac.find_first_not_of('0') == std::string::npos;
    // Clearing the minus makes -0.0000004 and -0.0 print as "0.000000".
    if (zero) out.clear();
    return out + intPart + sep + frac;
}

struct FormatCase {
    double value;
    const char* text;
};

// Readable in the test output.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.value << " as \"" << c.text << "\"";
}

class ExportNumberFormatterCases : public ::testing::TestWithParam<FormatCase> {};

// Each case must satisfy the reference too, so a wrong expectation in the table is caught by the
// reference.
TEST_P(ExportNumberFormatterCases, WritesTheExportForm) {
    EXPECT_EQ(ExportNumberFormatter('.').format(GetParam().value), GetParam().text);
    EXPECT_EQ(referenceFormat(GetParam().value, '.'), GetParam().text) << "the reference disagrees";
}

INSTANTIATE_TEST_SUITE_P(
    Values, ExportNumberFormatterCases,
    ::testing::Values(FormatCase{12345.6789, "12345.678900"}, FormatCase{-234.5, "-234.500000"},
                      FormatCase{40000.25, "40000.250000"}, FormatCase{0.0, "0.000000"},
                      FormatCase{-0.0, "0.000000"}, FormatCase{-0.0000004, "0.000000"},
                      FormatCase{-0.0000005, "0.000000"},   // the double lies just below the half
                      FormatCase{-0.00000051, "-0.000001"}, FormatCase{1.0, "1.000000"},
                      FormatCase{0.0078125, "0.007813"},     // exact tie, away from zero
                      FormatCase{-0.0078125, "-0.007813"},   // and for negatives
                      FormatCase{0.00390625, "0.003906"},    // 0.00390625: below the half
                      FormatCase{1234.5678905, "1234.567890"},  // the double lies below ...05
                      FormatCase{99999.999995, "100000.000000"},
                      FormatCase{123456.123456, "123456.123500"}, FormatCase{1234567.1234567, "1234567.123000"},
                      FormatCase{123456789.5, "123456789.500000"}, FormatCase{1234567890.5, "1234567891.000000"},
                      FormatCase{9999999999.5, "10000000000.000000"},
                      FormatCase{12345678901.0, "1.234567890E+10"}, FormatCase{12345678905.0, "1.234567891E+10"},
                      FormatCase{-99999999999.0, "-1.000000000E+11"}, FormatCase{1e300, "1.000000000E+300"},
                      FormatCase{1.5e19, "1.500000000E+19"}));

// The separator replaces the point in both the fixed and the exponent form.
TEST(ExportNumberFormatter, DecimalSeparatorIsTheLocales) {
    const ExportNumberFormatter comma(',');
    EXPECT_EQ(comma.format(40000.25), "40000,250000");
    EXPECT_EQ(comma.format(-1.5), "-1,500000");
    EXPECT_EQ(comma.format(12345678901.0), "1,234567890E+10");
}

TEST(ExportNumberFormatter, NonFiniteValues) {
    const ExportNumberFormatter f;
    EXPECT_EQ(f.format(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(f.format(-std::numeric_limits<double>::infinity()), "-INF");
    EXPECT_EQ(f.format(std::nan("")), "NAN");
}

// Every kind of value the export meets, compared with the literal rule.
TEST(ExportNumberFormatter, MatchesTheLiteralRuleOnManyValues) {
    // A fixed seed gives the same values on every run.
    std::mt19937_64 rng(20090819);
    std::vector<double> values;
    // Values the export really produces: counts times sensitivity / gain / averaging.
    const double sensitivities[] = {1.0, 0.5, 0.01, 2.393e-5, 0.123456789, 3.0};
    const double gains[] = {1, 10, 100, 1000};
    const double averagings[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    std::uniform_int_distribution<std::int32_t> count(-2147483647 - 1, 2147483647);
    std::uniform_int_distribution<std::int32_t> smallCount(-9000000, 9000000);
    for (int i = 0; i < 60000; ++i) {
        // i cycles through all 6 * 4 * 9 = 216 sensitivity, gain and averaging combinations. Odd i
        // draws a full-range 32-bit count, and even i draws a small one.
        const double f = sensitivities[i % 6] / gains[(i / 6) % 4] / averagings[(i / 24) % 9];
        values.push_back((i % 2 ? count(rng) : smallCount(rng)) * f);
    }
    // Exact ties and their neighbours at every decimal count.
    std::uniform_int_distribution<std::int64_t> odd(0, 1LL << 40);
    for (int i = 0; i < 20000; ++i) {
        const int decimals = i % 7;
        const double scale = std::pow(10.0, decimals);
        // (n + 0.5) / 10^decimals lands on a half at one digit past decimals. The nextafter
        // neighbours test the doubles on both sides of it, since many ties are not exact doubles.
        const double tie = (static_cast<double>(odd(rng) % 9999999) + 0.5) / scale;
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 1e300));
        values.push_back(-tie);
    }
    // Dyadic fractions (many are exact ties at six decimals).
    for (int i = 0; i < 20000; ++i) values.push_back(static_cast<double>(smallCount(rng)) / 128.0);
    // Magnitudes from 1e-12 to 1e30, around the decimal-count boundaries and 1e10.
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    for (int i = 0; i < 40000; ++i) {
        // Exponents i % 43 - 12 run from -12 to 30.
        const double v = mantissa(rng) * std::pow(10.0, i % 43 - 12);
        values.push_back(i % 3 ? v : -v);
    }
    // Every power of ten up to 1e19, with values just around it, half a unit off, and near the
    // sixth-decimal half. These cover where the integer digit count, and with it the decimal
    // count, changes.
    for (int p = 0; p <= 19; ++p) {
        const double b = std::pow(10.0, p);
        for (const double v : {b, std::nextafter(b, 0.0), std::nextafter(b, 1e300), b - 0.5, b + 0.5,
                               b - 0.0000005, b - 0.0000004}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    // Extremes: the largest double needs a three-digit exponent, the smallest subnormal rounds to
    // zero, and 2^63 with its lower neighbour sit at the edge of the 64-bit integer range.
    values.push_back(std::numeric_limits<double>::max());
    values.push_back(std::numeric_limits<double>::denorm_min());
    values.push_back(9223372036854775808.0);
    values.push_back(std::nextafter(9223372036854775808.0, 0.0));

    const ExportNumberFormatter fast('.');
    std::size_t mismatches = 0;
    for (const double v : values) {
        const std::string expected = referenceFormat(v, '.');
        const std::string got = fast.format(v);
        // Only the first ten mismatches are reported, but all are counted.
        if (got != expected && ++mismatches <= 10) {
            ADD_FAILURE() << "value " << std::hexfloat << v << std::defaultfloat << " (" << v << "): got " << got
                          << ", rule gives " << expected;
        }
        // Every output must fit in kMaxLength, whatever the value.
        ASSERT_LE(got.size(), ExportNumberFormatter::kMaxLength);
    }
    EXPECT_EQ(mismatches, 0u) << "of " << values.size();
}

}  // namespace
}  // namespace zuva::recording
