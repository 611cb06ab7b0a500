// ASCII character classes, trimming, hexadecimal digits and unsigned decimal
// numbers: the small text primitives every layer uses, written once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// is_ascii_space: space, tab, line feed, vertical tab, form feed, carriage
// return (the C locale's white space).
constexpr bool is_ascii_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// trim_trailing_ascii_space: `s` without trailing ASCII white space.
constexpr std::string_view trim_trailing_ascii_space(std::string_view s) noexcept {
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// trim_ascii_space: `s` without leading and trailing ASCII white space.
constexpr std::string_view trim_ascii_space(std::string_view s) noexcept {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  return trim_trailing_ascii_space(s);
}

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// hex_digit: the digit for the low four bits of `value`, in lower case unless
// `upper`.
constexpr char hex_digit(unsigned value, bool upper = false) noexcept {
  return (upper ? kUpperHexDigits : kLowerHexDigits)[value & 0xF];
}

// hex_value: the value of a hexadecimal digit in either case, or -1.
constexpr int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// append_hex: `value` in hexadecimal without leading zeros, padded with zeros
// to at least `min_digits` digits.
void append_hex(std::string& out, std::uint64_t value, int min_digits = 1, bool upper = false);

// DecimalError: why a text is not an unsigned decimal number.
enum class DecimalError : std::uint8_t { Empty, InvalidDigit, TooLarge };

// parse_decimal: the whole text must be ASCII digits, optionally after one
// "+" when `allow_plus`. The empty text is Empty; a lone "+", a "-", white
// space or any other character is InvalidDigit however long the text is (a
// text with a bad character is never TooLarge); a value above `max` is
// TooLarge.
struct DecimalResult {
  std::uint64_t value = 0;
  std::optional<DecimalError> error;
};
DecimalResult parse_decimal(std::string_view s, bool allow_plus = true,
                            std::uint64_t max = UINT64_MAX) noexcept;

}  // namespace text
