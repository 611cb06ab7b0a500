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

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zelvane/platform/result.hpp"

namespace runner {

// expand_capability expands `capability` with up to nine parameters (%p1 to
// %p9; missing ones are 0, extra ones are ignored). The error is a short
// message such as "stack is empty" or "bad param number".
platform::Result<std::string, std::string> expand_capability(
    std::string_view capability, std::span<const std::int32_t> params = {});

}  // namespace runner
