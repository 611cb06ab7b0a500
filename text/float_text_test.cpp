/*
 * Checks the shortest digits of doubles and both text layouts in two ways. A table pins exact
 * strings for chosen values, and a sweep over edge values, powers and pseudo-random bit patterns
 * checks properties that need no expected text. In the sweep, the digit count is compared with a
 * reference that tries std::to_chars at growing precision, and each layout is parsed back and
 * compared with the value, sign included. Both go through small helpers that run shortest_digits
 * and one append function on an empty string.
 */
#include "text/float_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string plain(double value, text::WholeForm whole) {
  std::string out;
  text::append_plain_decimal(out, text::shortest_digits(value), whole);
  return out;
}

std::string exponent_form(double value) {
  std::string out;
  text::append_exponent_decimal(out, text::shortest_digits(value));
  return out;
}

// Copies the bit pattern with memcpy, which is defined behaviour where a pointer cast would break
// the aliasing rules. The result may be NaN or infinite, so callers filter it.
double bits_to_double(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A null `bare` skips both plain layouts for that row, because their text would run to hundreds of
// characters; two of those are built and checked after the loop. The exponent text doubles as the
// row's label in failure messages.
TEST(FloatText, LayoutsTable) {
  struct Case {
    double value;
    const char* bare;
    const char* point_zero;
    const char* exponent;
  };
  const Case cases[] = {
      {0.0, "0", "0.0", "0e+0"},
      {-0.0, "-0", "-0.0", "-0e+0"},
      {1.0, "1", "1.0", "1e+0"},
      {-1.0, "-1", "-1.0", "-1e+0"},
      {0.5, "0.5", "0.5", "5e-1"},
      {0.1, "0.1", "0.1", "1e-1"},
      {3.25, "3.25", "3.25", "3.25e+0"},
      {100.0, "100", "100.0", "1e+2"},
      {1200.5, "1200.5", "1200.5", "1.2005e+3"},
      {0.00012, "0.00012", "0.00012", "1.2e-4"},
      {0.8412345, "0.8412345", "0.8412345", "8.412345e-1"},
      {1.5e-7, "0.00000015", "0.00000015", "1.5e-7"},
      {1e16, "10000000000000000", "10000000000000000.0", "1e+16"},
      {123456789012345678.0, "123456789012345680", "123456789012345680.0",
       "1.2345678901234568e+17"},
      {0.30000000000000004, "0.30000000000000004", "0.30000000000000004", "3.0000000000000004e-1"},
      {std::numeric_limits<double>::max(), nullptr, nullptr, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), nullptr, nullptr, "2.2250738585072014e-308"},
      {std::numeric_limits<double>::denorm_min(), nullptr, nullptr, "5e-324"},
      {-std::numeric_limits<double>::denorm_min(), nullptr, nullptr, "-5e-324"},
  };
  for (const Case& c : cases) {
    if (c.bare != nullptr) {
      EXPECT_EQ(plain(c.value, text::WholeForm::Bare), c.bare) << c.exponent;
      EXPECT_EQ(plain(c.value, text::WholeForm::PointZero), c.point_zero) << c.exponent;
    }
    EXPECT_EQ(exponent_form(c.value), c.exponent) << c.exponent;
  }
  const std::string max_plain = plain(std::numeric_limits<double>::max(), text::WholeForm::Bare);
  // The largest double has 17 digits and exponent 308, so 309 digits stand before the point and
  // 309 - 17 = 292 of them are filler zeros.
  EXPECT_EQ(max_plain, "17976931348623157" + std::string(292, '0'));
  const std::string tiny_plain =
      plain(std::numeric_limits<double>::denorm_min(), text::WholeForm::Bare);
  // 5e-324 has one digit and exponent -324, so `point` is -323 and 323 zeros separate "0." from
  // the 5.
  EXPECT_EQ(tiny_plain, "0." + std::string(323, '0') + "5");
}

TEST(FloatText, AppendsWithoutTouchingWhatIsThere) {
  std::string out = "x=";
  text::append_plain_decimal(out, text::shortest_digits(2.5), text::WholeForm::Bare);
  out += ",";
  text::append_exponent_decimal(out, text::shortest_digits(2.5));
  EXPECT_EQ(out, "x=2.5,2.5e+0");
}

// read_back: `text` read as a double, correctly rounded (std::from_chars;
// the C runtime's strtod is not exact on every platform).
double read_back(std::string_view text) {
  // std::from_chars leaves `value` alone when it fails, so text that can't be parsed reads back as
  // 0 and fails the comparison for every nonzero sample.
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// reference_precision: the fewest significant digits with which the
// correctly rounded exponent form (std::to_chars with a precision, not the
// shortest mode under test) reads back as `value`.
int reference_precision(double value) {
  // Counting upwards makes the first precision that reads back the smallest. to_chars takes the
  // digits after the point, hence precision - 1: for 0.1 the first try is "1e-01", which already
  // reads back.
  for (int precision = 1; precision <= 17; ++precision) {
    char buffer[64];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                   std::chars_format::scientific, precision - 1);
    if (read_back(std::string_view(buffer, static_cast<std::size_t>(end.ptr - buffer))) == value) {
      return precision;
    }
  }
  // 17 significant digits are enough to identify any double.
  return 17;
}

// Values over the whole range: edges, powers of two and ten and their
// neighbours, and a deterministic spread of bit patterns.
std::vector<double> sample_values() {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                0.1,
                                0.2,
                                0.3,
                                1.0 / 3,
                                2.0 / 3,
                                9007199254740993.0,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                5e-324,
                                1e23,
                                8.41e21,
                                5e-310};
  // Starts at the smallest subnormal, 2^-1074, and goes up in steps of 7 to 2^1019. The normal
  // powers among these reach the relaxed length check in the test below.
  for (int e = -1074; e <= 1023; e += 7) values.push_back(std::ldexp(1.0, e));
  // Starts among the subnormals and ends below the largest double, so the upper neighbour of 1e308
  // is still finite. A neighbour of a short power of ten usually needs many more digits, which
  // tests both extremes side by side.
  for (int e = -320; e <= 308; ++e) {
    const double p = std::pow(10.0, e);
    values.push_back(p);
    values.push_back(std::nextafter(p, 0.0));
    values.push_back(std::nextafter(p, std::numeric_limits<double>::infinity()));
  }
  // A fixed start and unsigned arithmetic that wraps modulo 2^64 give the same samples on every
  // run, so a failure can be reproduced.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 5000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double value = bits_to_double(state);
    // Some patterns are NaN or infinity, which shortest_digits does not accept.
    if (std::isfinite(value)) values.push_back(value);
  }
  return values;
}

TEST(FloatText, DigitsAreShortestAndEveryLayoutReadsBack) {
  for (const double value : sample_values()) {
    const text::ShortestDigits d = text::shortest_digits(value);
    const std::string_view digits = d.significand();
    // These checks are fatal because front() and back() below are undefined on an empty view.
    ASSERT_GE(digits.size(), 1u) << value;
    ASSERT_LE(digits.size(), 17u) << value;
    EXPECT_EQ(d.negative, std::signbit(value)) << value;
    if (value == 0) {
      EXPECT_EQ(digits, "0");
      EXPECT_EQ(d.exponent, 0);
    } else {
      EXPECT_NE(digits.front(), '0') << value;
      EXPECT_NE(digits.back(), '0') << value;
    }
    for (const char c : digits) ASSERT_TRUE(c >= '0' && c <= '9') << value;

    // No longer than the shortest printf form; at a power of two, where the
    // gap below is half the gap above, one digit less may still read back.
    const int precision = reference_precision(value);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The mask keeps the 52 fraction bits, which are zero for normal powers of two and for zero
    // itself. A subnormal power of two has a fraction bit set and takes the exact check, which
    // suits it because subnormals are evenly spaced.
    const bool power_of_two = (bits & 0xFFFFFFFFFFFFFULL) == 0;
    if (power_of_two) {
      EXPECT_LE(static_cast<int>(digits.size()), precision) << value;
      EXPECT_GE(static_cast<int>(digits.size()), precision - 1) << value;
    } else {
      EXPECT_EQ(static_cast<int>(digits.size()), precision) << value;
    }

    for (const std::string& form :
         {plain(value, text::WholeForm::Bare), plain(value, text::WholeForm::PointZero),
          exponent_form(value)}) {
      const double back = read_back(form);
      EXPECT_EQ(back, value) << form;
      // -0.0 == 0.0 is true, so the comparison above can't see a lost sign.
      EXPECT_EQ(std::signbit(back), std::signbit(value)) << form;
    }
  }
}

}  // namespace
