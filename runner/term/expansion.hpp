// Expansion of parameterized capability strings (the "%" language of
// terminal descriptions: parameters, a value stack, variables, arithmetic,
// conditionals and printf-like number formats).
//
// Values are signed 32-bit integers only; there are no text values, so %s and
// %l always fail. Arithmetic wraps around, division and remainder by zero give
// 0, and widths and precisions are limited to 65535, so no input can stop the
// program or make it read out of bounds. A "%" sequence cut off by the end of
// the string is dropped (except an unclosed character constant, which is an
// error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zelvane/platform/result.hpp"

namespace runner {

// ExpansionErrorCode: why a capability string cannot be expanded.
enum class ExpansionErrorCode : std::uint8_t {
  StackEmpty,              // an operation needs more values than the stack holds
  StringWithS,             // %s: there are no text values
  StringWithL,             // %l: likewise
  BadParamNumber,          // %p not followed by a digit 1 to 9
  BadVariableNameSet,      // %P not followed by a letter
  BadVariableNameGet,      // %g not followed by a letter
  MalformedCharConstant,   // %' not followed by one byte and a closing '
  BadIntConstant,          // %{ with something other than digits before }
  IntConstantTooLarge,     // %{n} with n above 2147483647
  WidthOverflow,           // a format width above 65535
  PrecisionOverflow,       // a format precision above 65535
  InvalidFormatSpecifier,  // a format whose conversion is not d, o, x, X or s
  UnrecognizedOption,      // "%" followed by a character the language lacks
};
inline constexpr std::size_t kExpansionErrorCodeCount = 13;

// expansion_error_text: the message of `code`, e.g. "stack is empty"; for
// UnrecognizedOption the words before the option ("unrecognized format
// option").
std::string_view expansion_error_text(ExpansionErrorCode code);

// ExpansionError: what expand_capability reports. `option` is set for
// UnrecognizedOption only: the character after "%", the whole UTF-8
// character when the bytes there form one, else U+FFFD.
struct ExpansionError {
  ExpansionErrorCode code = ExpansionErrorCode::StackEmpty;
  std::string option;

  // message: the text shown to users: expansion_error_text(code), followed
  // for UnrecognizedOption by a space and the option
  // ("unrecognized format option z").
  std::string message() const;
};

// expand_capability expands `capability` with up to nine parameters (%p1 to
// %p9; missing ones are 0, extra ones are ignored). The first error ends the
// expansion.
platform::Result<std::string, ExpansionError> expand_capability(
    std::string_view capability, std::span<const std::int32_t> params = {});

}  // namespace runner
