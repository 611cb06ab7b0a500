// Shortest decimal text of a double, and the two layouts the reports and the
// JSON debug form write it in.
//
// shortest_digits() finds the fewest significant decimal digits that read back
// as the same double (round to nearest, ties to even), as std::to_chars gives
// them; the append_ functions lay those digits out. Every text they write
// reads back, with strtod or std::from_chars, as the value it came from.
//
// A JSON-like float form, for instance, is: "NaN" / "inf" / "-inf" for the
// values that are not finite (the callers decide those words), else
//   ShortestDigits d = shortest_digits(value);
//   if (d.exponent >= -5 && d.exponent <= 15) append_plain_decimal(out, d, WholeForm::PointZero);
//   else append_exponent_decimal(out, d);
// which writes 1.0, 0.5, 1e+16, 1.5e-7, -0.0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// ShortestDigits: a finite double as its shortest round-trip decimal digits,
//   |value| = d0.d1d2...d(count-1) x 10^exponent.
// The first digit is not '0' and the last is not '0', except for zero, which
// is the one digit "0" with exponent 0. `negative` holds the sign bit, so -0.0
// is negative. At most 17 digits; the exponent lies in [-324, 308].
struct ShortestDigits {
  bool negative = false;
  int exponent = 0;
  std::uint8_t count = 0;
  char digits[17] = {};

  std::string_view significand() const noexcept { return {digits, count}; }
};

// shortest_digits: the digits of `value`, which must be finite.
ShortestDigits shortest_digits(double value) noexcept;

// WholeForm: how append_plain_decimal ends a value without fractional digits.
enum class WholeForm : std::uint8_t {
  Bare,       // "100", "0", "-0"
  PointZero,  // "100.0", "0.0", "-0.0"
};

// append_plain_decimal: appends `d` without an exponent: "-" when negative,
// then the digits with the decimal point where the exponent puts it and zeros
// filled in up to it ("0.00012", "1200", "3.25"); a whole number ends as
// `whole` says. Digits are never rounded away, so 1e300 is 301 characters.
void append_plain_decimal(std::string& out, const ShortestDigits& d, WholeForm whole);

// append_exponent_decimal: appends `d` in exponent form: "-" when negative,
// the first digit, "." and the other digits when there are any, then "e+" or
// "e-" and the exponent's magnitude without leading zeros ("1e+16",
// "-2.5e-7", "0e+0").
void append_exponent_decimal(std::string& out, const ShortestDigits& d);

}  // namespace text
