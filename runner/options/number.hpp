// Unsigned decimal numbers as the command line and the environment give them:
// decimal digits with at most one leading "+", nothing else.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/ascii.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// Why a number is refused: the decimal scanner's own reasons.
using NumberError = text::DecimalError;

// number_error_text: "cannot parse integer from empty string",
// "invalid digit found in string" or "number too large to fit in target type".
std::string_view number_error_text(NumberError error);

// parse_u64: the whole text must be digits, optionally after one "+". A sign
// "-", white space or any other character is InvalidDigit (a lone "+" too);
// the empty text is Empty; a value above 2^64 - 1 is TooLarge. A text with a
// character that is not a digit is InvalidDigit however long it is.
platform::Result<std::uint64_t, NumberError> parse_u64(std::string_view text);

}  // namespace runner
