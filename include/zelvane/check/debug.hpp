// Debug forms: how failure reports print the values of failed expectations.
//
//   optional integer   Some(0) / None
//   integer            decimal, "-" when negative
//   bool               true / false
//   text               quoted debug form ("a\n\"b\"", see text/quote.hpp)
//   IoError            its debug form (Os { code: 2, kind: NotFound, ... })
//   clock error        SystemTimeError(<duration>)
//   any type with a `debug()` member (JSON values, parse errors): that form
//
// Durations print in the largest unit of s, ms, µs and ns in which the whole
// part is at least 1 (ns for zero), with up to 9 decimals and no trailing
// zeros: "1.5s", "250ms", "1.000000001s", "12.5µs", "0ns".
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zelvane/platform/io_error.hpp"

namespace platform {
struct ClockBeforeEpoch;
}  // namespace platform

namespace check {

// format_duration: the duration form described above.
std::string format_duration(std::chrono::nanoseconds duration);

std::string debug_integer(std::int64_t value);
std::string debug_unsigned(std::uint64_t value);

inline std::string debug(bool value) {
  return value ? "true" : "false";
}

template <std::integral T>
requires(!std::same_as<T, bool>) std::string debug(T value) {
  if constexpr (std::is_signed_v<T>) {
    return debug_integer(value);
  } else {
    return debug_unsigned(value);
  }
}

std::string debug(std::string_view text);
inline std::string debug(const std::string& text) {
  return debug(std::string_view(text));
}
inline std::string debug(const char* text) {
  return debug(std::string_view(text));
}

std::string debug(const platform::IoError& error);
std::string debug(const platform::ClockBeforeEpoch& error);

template <class T>
requires requires(const T& v) {
  { v.debug() } -> std::convertible_to<std::string>;
}
std::string debug(const T& value) {
  return value.debug();
}

template <class T>
std::string debug(const std::optional<T>& value) {
  return value ? "Some(" + debug(*value) + ")" : std::string("None");
}

}  // namespace check
