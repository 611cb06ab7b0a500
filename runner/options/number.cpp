#include "runner/options/number.hpp"

#include "text/ascii.hpp"

namespace runner {

std::string_view number_error_text(NumberError error) {
  switch (error) {
    case NumberError::Empty:
      return "cannot parse integer from empty string";
    case NumberError::InvalidDigit:
      return "invalid digit found in string";
    case NumberError::TooLarge:
      return "number too large to fit in target type";
  }
  return {};
}

platform::Result<std::uint64_t, NumberError> parse_u64(std::string_view text) {
  const text::DecimalResult parsed = text::parse_decimal(text);
  if (!parsed.error) return parsed.value;
  switch (*parsed.error) {
    case text::DecimalError::Empty:
      return platform::err(NumberError::Empty);
    case text::DecimalError::InvalidDigit:
      return platform::err(NumberError::InvalidDigit);
    case text::DecimalError::TooLarge:
      return platform::err(NumberError::TooLarge);
  }
  return platform::err(NumberError::InvalidDigit);
}

}  // namespace runner
