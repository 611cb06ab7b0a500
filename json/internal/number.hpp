// Number scanning with exact conversion.
//
// scan_number reads one JSON number in one pass. Integers without fraction
// and exponent that fit 64 bits stay integers; everything else becomes a
// double, correctly rounded: from a significand below 2^53 and a power of ten
// of at most 22 by one rounding of an exact product or quotient; from any
// significand of 64 bits and a power of ten of at most 19 in 128-bit integers;
// else through std::from_chars.
//
// The scanning steps are inline functions that share a Decimal, so that the
// compiler keeps the number's parts and the position in registers; each step
// returns true to go on, or false with the number settled (a value or an
// error). On an error the position is left at the byte at which the error was
// detected, or at the end of the text for an error at the end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "json/error.hpp"
#include "json/value.hpp"
#include "text/ascii.hpp"

namespace json::internal {

// Number: what scan_number read. The value is kept as the bits of its
// kind, not in a union, so that the compiler keeps a Number in registers.
struct Number {
  JsonValue::Kind kind;  // Unsigned, Signed or Float; Null when it failed
  ErrorCode error;       // with kind Null: why it failed
  std::uint64_t bits;    // the value's bits

  std::uint64_t u() const noexcept { return bits; }
  std::int64_t i() const noexcept { return static_cast<std::int64_t>(bits); }
  double f() const noexcept { return std::bit_cast<double>(bits); }
};

inline Number unsigned_number(std::uint64_t value) noexcept {
  return {JsonValue::Kind::Unsigned, ErrorCode::InvalidNumber, value};
}
inline Number signed_number(std::int64_t value) noexcept {
  return {JsonValue::Kind::Signed, ErrorCode::InvalidNumber, static_cast<std::uint64_t>(value)};
}
inline Number float_number(double value) noexcept {
  return {JsonValue::Kind::Float, ErrorCode::InvalidNumber, std::bit_cast<std::uint64_t>(value)};
}
inline Number number_error(ErrorCode code) noexcept {
  return {JsonValue::Kind::Null, code, 0};
}

// The powers of ten a double holds exactly.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The largest integer below which every integer is a double.
inline constexpr std::uint64_t kExactIntegerLimit = std::uint64_t{1} << 53;

// The powers of ten that fit 64 bits.
inline constexpr std::uint64_t kPowersOfTen64[] = {1u,
                                                   10u,
                                                   100u,
                                                   1000u,
                                                   10000u,
                                                   100000u,
                                                   1000000u,
                                                   10000000u,
                                                   100000000u,
                                                   1000000000u,
                                                   10000000000u,
                                                   100000000000u,
                                                   1000000000000u,
                                                   10000000000000u,
                                                   100000000000000u,
                                                   1000000000000000u,
                                                   10000000000000000u,
                                                   100000000000000000u,
                                                   1000000000000000000u,
                                                   10000000000000000000u};

__extension__ typedef unsigned __int128 Uint128;

// scale_exactly: significand * 10^power, correctly rounded, for a non-zero
// significand and a power in [-19, 19].
//  - A product of two 64-bit factors is exact in 128 bits, and the
//    conversion of a 128-bit integer to double rounds correctly.
//  - A quotient is taken of the significand, shifted to fill 64 bits, times
//    2^64: its integer part has at least 64 bits, more than the 55 that
//    decide a rounding, and its last bit is set when a remainder is left,
//    so the one rounding (to nearest, ties to even) decides as for the
//    exact quotient. The result is then scaled by a power of two, which is
//    exact (it stays above 10^-19, far from the subnormal range).
inline double scale_exactly(std::uint64_t significand, int power) {
  if (power >= 0)
    return static_cast<double>(static_cast<Uint128>(significand) * kPowersOfTen64[power]);
  const int shift = std::countl_zero(significand);
  const Uint128 numerator = static_cast<Uint128>(significand << shift) << 64;
  const std::uint64_t divisor = kPowersOfTen64[-power];
  const Uint128 quotient = numerator / divisor;
  const bool inexact = quotient * divisor != numerator;
  const double rounded = static_cast<double>(quotient | static_cast<Uint128>(inexact));
  // 2^-(64 + shift), built from its bits: a biased exponent and no fraction.
  const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 - 64 - shift) << 52);
  return rounded * scale;
}

// DigitRun: the decimal digits at the start of eight bytes.
struct DigitRun {
  unsigned count;       // 0 to 8
  std::uint64_t value;  // the number they spell
};

// digit_run reads eight bytes as one little-endian word and finds, without a
// branch per byte, how many of them are digits before the first other byte
// and the number those digits spell.
inline DigitRun digit_run(const char* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
  constexpr std::uint64_t kZeros = 0x3030303030303030u;  // "00000000"
  // A byte is a digit when its high half is 3 both as it is and plus 6. A
  // carry of the addition only moves from a byte that is no digit to a later
  // byte, so the first byte that is no digit is found correctly.
  const std::uint64_t other =
      ((word & kHigh) ^ kZeros) | (((word + 0x0606060606060606u) & kHigh) ^ kZeros);
  const unsigned count = other == 0 ? 8u : static_cast<unsigned>(std::countr_zero(other)) / 8;
  if (count == 0) return {0, 0};
  // The digits' values, moved up so that the first digit lands where it
  // stands in an eight-digit number with leading zeros (a borrow of the
  // subtraction only moves to later bytes, which the shift drops).
  std::uint64_t v = (word - kZeros) << (8 * (8 - count));
  // Pairs of digits, then groups of four, then the eight.
  v = v * 10 + (v >> 8);
  constexpr std::uint64_t kPairs = 0x000000FF000000FFu;
  v = ((v & kPairs) * (100 + (std::uint64_t{1000000} << 32)) +
       ((v >> 16) & kPairs) * (1 + (std::uint64_t{10000} << 32))) >>
      32;
  return {count, v};
}

constexpr bool is_digit(char c) {
  return text::is_ascii_digit(c);
}

// read_digits: the digits from `p` up to `fits_end` at most, appended to
// `significand` (which they cannot overflow); returns the place after them.
// Eight bytes at a time where eight can be read.
inline const char* read_digits(const char* p, const char* fits_end, std::uint64_t& significand) {
  if constexpr (std::endian::native == std::endian::little) {
    while (fits_end - p >= 8) {
      const DigitRun run = digit_run(p);
      significand = significand * kPowersOfTen64[run.count] + run.value;
      p += run.count;
      if (run.count < 8) return p;
    }
  }
  while (p != fits_end && is_digit(*p)) {
    significand = significand * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  return p;
}

// read_more_digits: the digits from `p` on that may no longer fit 64 bits;
// once one does not, `overflow` is set and the significand stays as it was.
inline const char* read_more_digits(const char* p, const char* end, std::uint64_t& significand,
                                    bool& overflow) {
  while (p != end && is_digit(*p)) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (overflow || significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      overflow = true;
    } else {
      significand = significand * 10 + digit;
    }
    ++p;
  }
  return p;
}

// Decimal: the parts of a number read so far.
struct Decimal {
  std::uint64_t significand = 0;           // the digits read so far, as an integer
  bool negative = false;                   // a minus sign leads
  bool overflow = false;                   // the digits do not fit 64 bits
  bool is_float = false;                   // a fraction or an exponent was read
  char lead = 0;                           // the first digit
  std::size_t int_digits = 0;              // digits before the point
  std::int64_t fraction_digits = 0;        // digits after the point
  std::size_t fraction_leading_zeros = 0;  // zeros before the first other digit
  std::int64_t exponent = 0;               // the exponent as written, with its sign
};

// settle: `number` is the outcome; ends the steps.
[[gnu::always_inline]] inline bool settle(Number& out, Number number) {
  out = number;
  return false;
}

// scan_integer_part: at "-" or a digit; the sign and the integer digits.
[[gnu::always_inline]] inline bool scan_integer_part(const char*& p, const char* end, Decimal& d,
                                                     Number& out) {
  d.negative = *p == '-';
  if (d.negative) {
    ++p;
    if (p == end) return settle(out, number_error(ErrorCode::EofWhileParsingValue));
  }
  const char* int_start = p;
  d.lead = *p;
  if (d.lead == '0') {
    ++p;
    if (p != end && is_digit(*p)) return settle(out, number_error(ErrorCode::InvalidNumber));
  } else if (is_digit(d.lead)) {
    // Nineteen digits always fit; only longer runs need the overflow test.
    const char* fits_end = end - p > 19 ? p + 19 : end;
    p = read_digits(p, fits_end, d.significand);
    p = read_more_digits(p, end, d.significand, d.overflow);
  } else {
    return settle(out, number_error(ErrorCode::InvalidNumber));
  }
  d.int_digits = static_cast<std::size_t>(p - int_start);
  return true;
}

// scan_fraction: a point and the digits after it, if they come next.
[[gnu::always_inline]] inline bool scan_fraction(const char*& p, const char* end, Decimal& d,
                                                 Number& out) {
  if (p == end || *p != '.') return true;
  d.is_float = true;
  ++p;
  if (p == end) return settle(out, number_error(ErrorCode::EofWhileParsingValue));
  if (!is_digit(*p)) return settle(out, number_error(ErrorCode::InvalidNumber));
  const char* fraction_start = p;
  // The digits that still fit without a test: nineteen significant digits
  // in all (the integer part's "0" is not one).
  std::size_t room = 19;
  if (d.significand == 0 && !d.overflow) {
    while (p != end && *p == '0') ++p;
    d.fraction_leading_zeros = static_cast<std::size_t>(p - fraction_start);
  } else {
    room = d.overflow || d.int_digits >= 19 ? 0 : 19 - d.int_digits;
  }
  const char* fits_end = static_cast<std::size_t>(end - p) > room ? p + room : end;
  p = read_digits(p, fits_end, d.significand);
  p = read_more_digits(p, end, d.significand, d.overflow);
  d.fraction_digits = p - fraction_start;
  return true;
}

// scan_exponent: an exponent, if one comes next. An exponent beyond the
// 32-bit range is settled at the digit that leaves it: infinity is an error,
// anything else is zero.
[[gnu::always_inline]] inline bool scan_exponent(const char*& p, const char* end, Decimal& d,
                                                 Number& out) {
  if (p == end || (*p != 'e' && *p != 'E')) return true;
  // A digit other than 0 stands before the exponent.
  const bool nonzero = d.significand != 0 || d.overflow;
  d.is_float = true;
  ++p;
  bool negative_exponent = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative_exponent = *p == '-';
    ++p;
  }
  if (p == end) return settle(out, number_error(ErrorCode::EofWhileParsingValue));
  if (!is_digit(*p)) return settle(out, number_error(ErrorCode::InvalidNumber));
  std::int64_t exponent = 0;
  while (p != end && is_digit(*p)) {
    exponent = exponent * 10 + (*p - '0');
    if (exponent > std::numeric_limits<std::int32_t>::max()) {
      if (nonzero && !negative_exponent) {
        return settle(out, number_error(ErrorCode::NumberOutOfRange));
      }
      while (p != end && is_digit(*p)) ++p;
      return settle(out, float_number(d.negative ? -0.0 : 0.0));
    }
    ++p;
  }
  d.exponent = negative_exponent ? -exponent : exponent;
  return true;
}

// integer_number: a number without fraction and exponent whose digits fit
// 64 bits. "-0" keeps its sign as a Float, and so does a negative number
// beyond the 64-bit range.
[[gnu::always_inline]] inline Number integer_number(const Decimal& d) {
  if (!d.negative) return unsigned_number(d.significand);
  if (d.significand == 0) return float_number(-0.0);
  if (d.significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    return signed_number(static_cast<std::int64_t>(0 - d.significand));
  }
  return float_number(-static_cast<double>(d.significand));
}

// convert_exactly: the double of a number whose digits fit 64 bits, into
// `out`, where the fast paths reach it; false where they do not.
[[gnu::always_inline]] inline bool convert_exactly(const Decimal& d, Number& out) {
  const std::int64_t power = d.exponent - d.fraction_digits;
  double value;
  if (d.significand == 0) {
    value = 0.0;
  } else if (d.significand <= kExactIntegerLimit && power >= -22 && power <= 22) {
    // Below 2^53 the conversion to double is exact.
    value = static_cast<double>(static_cast<std::int64_t>(d.significand));
    if (power > 0) {
      value *= kExactPowersOfTen[power];
    } else if (power < 0) {
      value /= kExactPowersOfTen[-power];
    }
  } else if (power >= -19 && power <= 19) {
    value = scale_exactly(d.significand, static_cast<int>(power));
  } else {
    return false;
  }
  out = float_number(d.negative ? -value : value);
  return true;
}

// convert_slowly: the double of the number from `start` to `stop` through
// std::from_chars. `magnitude` is the power of ten of the first significant
// digit: a number out of range is too large when it is not negative, too
// small (zero) otherwise. The positions are passed by value, so that the
// scanning pointer can stay in a register.
Number convert_slowly(const char* start, const char* stop, std::int64_t magnitude, bool negative);

// convert: the value of the number from `start` to `p`, read into `d`. A
// number too large is an error at its last byte, where `p` is left.
[[gnu::always_inline]] inline Number convert(const char* start, const char*& p, const Decimal& d) {
  if (!d.overflow) {
    if (!d.is_float) return integer_number(d);
    Number out;
    if (convert_exactly(d, out)) return out;
  }
  const std::int64_t magnitude =
      d.lead != '0' ? static_cast<std::int64_t>(d.int_digits) - 1 + d.exponent
                    : d.exponent - static_cast<std::int64_t>(d.fraction_leading_zeros) - 1;
  const Number out = convert_slowly(start, p, magnitude, d.negative);
  if (out.kind == JsonValue::Kind::Null) {
    p = out.error == ErrorCode::NumberOutOfRange ? p - 1 : start;
  }
  return out;
}

// scan_number: the number at `at` (which stands on "-" or a digit, before
// `end`); `at` is left after it, or where an error was detected. The bytes
// are read through a local pointer, which the compiler keeps in a register.
inline Number scan_number(const char*& at, const char* end) {
  const char* p = at;
  Decimal d;
  Number out;
  if (scan_integer_part(p, end, d, out) && scan_fraction(p, end, d, out) &&
      scan_exponent(p, end, d, out)) {
    out = convert(at, p, d);
  }
  at = p;
  return out;
}

}  // namespace json::internal
