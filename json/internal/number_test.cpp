#include "json/internal/number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "json/error.hpp"
#include "json/internal/number_test_cases.hpp"
#include "json/value.hpp"

namespace json::internal {
namespace {

// Scan: what scan_number made of a text and where it left off.
struct Scan {
  Number number;
  std::size_t stop;  // offset of the byte after the number, or of the error
};

// scan_from: scans the number at `offset` of `text`.
Scan scan_from(const std::string& text, std::size_t offset = 0) {
  const char* p = text.data() + offset;
  const Number number = scan_number(p, text.data() + text.size());
  return {number, static_cast<std::size_t>(p - text.data())};
}

// debug_of: the debug form of the value a scan read.
std::string debug_of(const Number& number) {
  switch (number.kind) {
    case JsonValue::Kind::Unsigned:
      return JsonValue::of_unsigned(number.u()).debug();
    case JsonValue::Kind::Signed:
      return JsonValue::of_signed(number.i()).debug();
    case JsonValue::Kind::Float:
      return JsonValue::of_float(number.f()).debug();
    default:
      return "no number: " + std::string(message(number.error));
  }
}

// expect_float_bits: the scan read all of `text` as the double from_chars
// reads it, to the bit.
void expect_float_bits(const std::string& text) {
  SCOPED_TRACE(text);
  const Scan scan = scan_from(text);
  ASSERT_EQ(scan.number.kind, JsonValue::Kind::Float) << debug_of(scan.number);
  EXPECT_EQ(scan.stop, text.size());
  double expected = 0;
  ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc());
  EXPECT_EQ(std::bit_cast<std::uint64_t>(scan.number.f()), std::bit_cast<std::uint64_t>(expected));
}

TEST(NumberScan, ValuesOfTheSharedTable) {
  for (const ValueCase& c : kNumberValues) {
    SCOPED_TRACE(c.text);
    const Scan scan = scan_from(c.text);
    EXPECT_EQ(debug_of(scan.number), c.debug);
    EXPECT_EQ(scan.stop, c.text.size());
  }
}

TEST(NumberScan, ErrorsOfTheSharedTable) {
  // Each text's first number breaks off; the scan leaves its position where
  // the error was detected, which gives the table's line and column.
  for (const ErrorCase& c : kNumberErrors) {
    SCOPED_TRACE(c.text);
    const std::size_t start = c.text.find_first_of("-0123456789");
    ASSERT_NE(start, std::string::npos);
    const Scan scan = scan_from(c.text, start);
    ASSERT_EQ(scan.number.kind, JsonValue::Kind::Null) << debug_of(scan.number);
    EXPECT_EQ(error_at(scan.number.error, c.text, scan.stop),
              (JsonError{c.message, c.line, c.column}));
  }
}

TEST(NumberScan, DecimalsReadAsTheGeneralConversion) {
  for (const std::string& text : random_decimals()) expect_float_bits(text);
  for (const std::string& text : long_significand_decimals()) {
    expect_float_bits(text);
    expect_float_bits("-" + text);
  }
}

TEST(NumberScan, StopsWhereTheNumberEnds) {
  // A follower that goes on with the number is read with it; any other is
  // left for the caller, whatever byte it is.
  for (const DigitRunCase& c : digit_run_cases()) {
    const std::string text = c.number + c.follower;
    SCOPED_TRACE(text);
    const std::string valid_part = c.goes_on ? text : c.number;
    const Scan scan = scan_from(text);
    EXPECT_EQ(scan.stop, valid_part.size());
    const ReferenceNumber expected = reference_number(valid_part);
    if (expected.is_integer) {
      ASSERT_EQ(scan.number.kind, JsonValue::Kind::Unsigned) << debug_of(scan.number);
      EXPECT_EQ(scan.number.u(), expected.integer);
    } else {
      ASSERT_EQ(scan.number.kind, JsonValue::Kind::Float) << debug_of(scan.number);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(scan.number.f()),
                std::bit_cast<std::uint64_t>(expected.value));
    }
  }
}

TEST(DigitRun, CountsAndValuesBeforeEveryByte) {
  // Each count of leading digits (0 to 8) before each byte value, with
  // random digits and random bytes after the first other one: the run must
  // stop at that byte and spell the digits before it.
  std::mt19937_64 random(31);
  for (unsigned count = 0; count <= 8; ++count) {
    for (int stop = 0; stop < (count < 8 ? 256 : 1); ++stop) {
      if (count < 8 && stop >= '0' && stop <= '9') continue;
      char bytes[8];
      std::uint64_t expected = 0;
      for (unsigned i = 0; i < 8; ++i) {
        if (i < count) {
          bytes[i] = static_cast<char>('0' + random() % 10);
          expected = expected * 10 + static_cast<unsigned>(bytes[i] - '0');
        } else {
          bytes[i] = static_cast<char>(i == count ? stop : static_cast<int>(random() % 256));
        }
      }
      SCOPED_TRACE(std::string(bytes, 8));
      const DigitRun run = digit_run(bytes);
      EXPECT_EQ(run.count, count);
      EXPECT_EQ(run.value, expected);
    }
  }
}

TEST(ScaleExactly, RoundsAsTheGeneralConversion) {
  // Any 64-bit significand times a power of ten in [-19, 19], against the
  // conversion of the same decimal.
  std::mt19937_64 random(4242);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t significand = random() >> (random() % 64);
    if (significand == 0) significand = 1;
    const int power = static_cast<int>(random() % 39) - 19;
    const std::string text = std::to_string(significand) + "e" + std::to_string(power);
    SCOPED_TRACE(text);
    double expected = 0;
    ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(scale_exactly(significand, power)),
              std::bit_cast<std::uint64_t>(expected));
  }
}

}  // namespace
}  // namespace json::internal
