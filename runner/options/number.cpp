/*
 * Turns decimal text into a 64-bit value by handing it to the shared scanner and repackaging the
 * outcome as a Result, and gives each refusal reason the fixed wording that error messages embed.
 */
#include "runner/options/number.hpp"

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
  return platform::err(*parsed.error);
}

}  // namespace runner
