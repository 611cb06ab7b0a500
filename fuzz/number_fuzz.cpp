// The JSON reader's number scanner (json/internal/number.hpp) against
// std::from_chars and a plain reading of the number grammar, on inputs that
// start with "-" or a digit:
//  - the grammar below, one byte at a time, says how far the number goes or
//    at which byte and why it breaks off; the scanner must stop at the same
//    byte, with the same error;
//  - a number without fraction and exponent that from_chars reads as a
//    64-bit integer (unsigned, or signed when negative) must be that
//    integer; "-0" is the double -0.0;
//  - every other number must be the double from_chars reads, to the bit.
//    Where from_chars finds it out of range, a number too large (strtod
//    gives infinity) must be refused with "number out of range", detected at
//    its last byte or at the exponent digit that takes the exponent beyond
//    the 32-bit range; a number too small must read as a zero of its sign.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_support.hpp"
#include "json/error.hpp"
#include "json/internal/number.hpp"

namespace {

using json::ErrorCode;
using json::internal::Number;
using Kind = json::JsonValue::Kind;

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Grammar: how far the number at the start of a text goes, or where and why
// it breaks off; and where the digits of its exponent start, if it has one.
struct Grammar {
  bool ok = true;
  ErrorCode error = ErrorCode::InvalidNumber;
  std::size_t end = 0;  // the byte after the number, or the error's byte
  bool plain_integer = true;
  std::size_t exponent_digits = 0;  // 0 for none
  bool negative_exponent = false;
};

Grammar broken(Grammar g, ErrorCode error, std::size_t at) {
  g.ok = false;
  g.error = error;
  g.end = at;
  return g;
}

Grammar read_grammar(std::string_view t) {
  Grammar g;
  const std::size_t n = t.size();
  std::size_t i = 0;
  if (t[i] == '-' && ++i == n) return broken(g, ErrorCode::EofWhileParsingValue, n);
  if (!digit(t[i])) return broken(g, ErrorCode::InvalidNumber, i);
  if (t[i] == '0') {
    if (++i < n && digit(t[i])) return broken(g, ErrorCode::InvalidNumber, i);
  }
  while (i < n && digit(t[i])) ++i;
  if (i < n && t[i] == '.') {
    g.plain_integer = false;
    if (++i == n) return broken(g, ErrorCode::EofWhileParsingValue, n);
    if (!digit(t[i])) return broken(g, ErrorCode::InvalidNumber, i);
    while (i < n && digit(t[i])) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    g.plain_integer = false;
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) g.negative_exponent = t[i++] == '-';
    if (i == n) return broken(g, ErrorCode::EofWhileParsingValue, n);
    if (!digit(t[i])) return broken(g, ErrorCode::InvalidNumber, i);
    g.exponent_digits = i;
    while (i < n && digit(t[i])) ++i;
  }
  g.end = i;
  return g;
}

// exponent_overflow_at: the exponent digit at which the exponent first
// exceeds the 32-bit range, or npos.
std::size_t exponent_overflow_at(std::string_view number, std::size_t first_digit) {
  std::int64_t exponent = 0;
  for (std::size_t i = first_digit; i < number.size(); ++i) {
    exponent = exponent * 10 + (number[i] - '0');
    if (exponent > std::numeric_limits<std::int32_t>::max()) return i;
  }
  return std::string_view::npos;
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// integer_settled: for a number without fraction and exponent that
// from_chars reads as a 64-bit integer, checks ours against it; false for a
// number beyond 64 bits, which is read as a double.
bool integer_settled(std::string_view number, const Number& ours) {
  const char* const end = number.data() + number.size();
  if (number[0] == '-') {
    std::int64_t value = 0;
    if (std::from_chars(number.data(), end, value).ec != std::errc()) return false;
    if (value == 0) {
      fuzz::require(ours.kind == Kind::Float && same_bits(ours.f(), -0.0), "-0 is not -0.0");
    } else {
      fuzz::require(ours.kind == Kind::Signed && ours.i() == value, "another negative integer");
    }
    return true;
  }
  std::uint64_t value = 0;
  if (std::from_chars(number.data(), end, value).ec != std::errc()) return false;
  fuzz::require(ours.kind == Kind::Unsigned && ours.u() == value, "another integer");
  return true;
}

// check_double: a number read as a double, or refused as out of range.
void check_double(std::string_view number, const Grammar& g, const Number& ours, std::size_t stop) {
  double expected = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), expected);
  if (r.ec == std::errc()) {
    fuzz::require(ours.kind == Kind::Float && same_bits(ours.f(), expected),
                  "not the double from_chars reads");
    return;
  }
  fuzz::require(r.ec == std::errc::result_out_of_range, "from_chars refused a number");
  const std::string terminated(number);
  if (!std::isinf(std::strtod(terminated.c_str(), nullptr))) {
    fuzz::require(ours.kind == Kind::Float && same_bits(ours.f(), number[0] == '-' ? -0.0 : 0.0),
                  "a number too small is not a zero of its sign");
    return;
  }
  fuzz::require(ours.kind == Kind::Null && ours.error == ErrorCode::NumberOutOfRange,
                "a number too large is not refused");
  const std::size_t overflow = g.exponent_digits == 0 || g.negative_exponent
                                   ? std::string_view::npos
                                   : exponent_overflow_at(number, g.exponent_digits);
  fuzz::require(stop == (overflow != std::string_view::npos ? overflow : number.size() - 1),
                "a number too large is refused at another byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (text.empty() || (text[0] != '-' && !digit(text[0]))) return 0;
  const char* p = text.data();
  const Number ours = json::internal::scan_number(p, text.data() + text.size());
  const auto stop = static_cast<std::size_t>(p - text.data());
  const Grammar g = read_grammar(text);
  if (!g.ok) {
    fuzz::require(ours.kind == Kind::Null && ours.error == g.error && stop == g.end,
                  "breaks off otherwise than the grammar says", text);
    return 0;
  }
  const std::string_view number = text.substr(0, g.end);
  if (ours.kind != Kind::Null) {
    fuzz::require(stop == g.end, "stops elsewhere than the grammar says", text);
  }
  if (g.plain_integer && integer_settled(number, ours)) return 0;
  check_double(number, g, ours, stop);
  return 0;
}
