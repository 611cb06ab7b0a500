// Hexadecimal and decimal number text (see text/ascii.hpp).
#include "text/ascii.hpp"

namespace text {

void append_hex(std::string& out, std::uint64_t value, int min_digits, bool upper) {
  // Sixteen digits hold any 64-bit value; they are collected lowest first and written out in
  // reverse.
  char digits[16];
  int n = 0;
  // The body runs once even for zero, which gives "0".
  do {
    digits[n++] = hex_digit(static_cast<unsigned>(value & 0xF), upper);
    value >>= 4;
  } while (value != 0);
  for (int pad = n; pad < min_digits; ++pad) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

DecimalResult parse_decimal(std::string_view s, bool allow_plus, std::uint64_t max) noexcept {
  if (s.empty()) return {0, DecimalError::Empty};
  if (allow_plus && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return {0, DecimalError::InvalidDigit};
  // A separate pass, so a bad character is found before any size check can return TooLarge.
  for (const char c : s) {
    if (!is_ascii_digit(c)) return {0, DecimalError::InvalidDigit};
  }
  std::uint64_t value = 0;
  // With max 255 and value 25, digit 5 passes (250 / 10 = 25) but digit 6 fails (249 / 10 = 24).
  for (const char c : s) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit <= max, without overflow (digit may exceed a small max).
    if (digit > max || value > (max - digit) / 10) return {0, DecimalError::TooLarge};
    value = value * 10 + digit;
  }
  return {value, std::nullopt};
}

}  // namespace text
