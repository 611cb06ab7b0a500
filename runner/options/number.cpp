#include "runner/options/number.hpp"

#include <limits>

namespace runner {

std::string_view number_error_text(NumberError error) {
  switch (error) {
    case NumberError::Empty: return "cannot parse integer from empty string";
    case NumberError::InvalidDigit: return "invalid digit found in string";
    case NumberError::TooLarge: return "number too large to fit in target type";
  }
  return {};
}

platform::Result<std::uint64_t, NumberError> parse_u64(std::string_view text) {
  if (text.empty()) return platform::err(NumberError::Empty);
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return platform::err(NumberError::InvalidDigit);
  for (const char c : text) {
    if (c < '0' || c > '9') return platform::err(NumberError::InvalidDigit);
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return platform::err(NumberError::TooLarge);
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace runner
