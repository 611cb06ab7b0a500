// Debug forms: how failure reports print the values of failed expectations.
// zelvane::debug(value) gives the text of a value of any type, chosen in this
// order:
//
//   zelvane_debug(value) found by argument-dependent lookup   that text
//   a `debug()` member returning text (IoError, JSON values)  that text
//   bool                    true / false
//   integer (and char)      decimal, "-" when negative
//   floating point          the shortest form that reads back to the same
//                           value (std::to_chars): 1.5, 0.1, 1e+100, -0, inf, nan
//   enum                    its underlying value as an integer
//   std::nullptr_t          nullptr
//   text                    quoted debug form ("a\n\"b\""): std::string,
//                           std::string_view, C strings, anything that
//                           converts to std::string_view (a null C string:
//                           nullptr)
//   pointer                 its address in hexadecimal (0x7ffd5c3e1a40), or
//                           nullptr
//   std::optional           Some(value) / None
//   range                   [1, 2, 3]  (vectors, arrays, maps, sets, ...)
//   tuple, pair             (1, "a")
//   operator<< to an std::ostream   what it writes
//   anything else           <unprintable TYPE>  (never a compile error)
//
// The customisation point. Give a type of your own (or an enum, to print a
// name in place of the number) a function in the type's own namespace:
//
//   namespace shop {
//   enum class Fruit { Apple, Pear };
//   std::string zelvane_debug(Fruit f) { return f == Fruit::Apple ? "Apple" : "Pear"; }
//   }
//
// Durations print in the largest unit of s, ms, µs and ns in which the whole
// part is at least 1 (ns for zero), with up to 9 decimals and no trailing
// zeros: "1.5s", "250ms", "1.000000001s", "12.5µs", "0ns".
#pragma once

#include <charconv>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zelvane/io_error.hpp"

namespace zelvane {

// format_duration: the duration form described above.
std::string format_duration(std::chrono::nanoseconds duration);

std::string debug_integer(std::int64_t value);
std::string debug_unsigned(std::uint64_t value);
// debug_text: the quoted debug form of a text.
std::string debug_text(std::string_view text);
// debug_address: 0x and the address in lower-case hexadecimal.
std::string debug_address(std::uintptr_t address);

namespace internal {

// type_name: the type's name as the compiler spells it.
template <class T>
constexpr std::string_view type_name() {
  const std::string_view signature = __PRETTY_FUNCTION__;
  const std::size_t start = signature.find("T = ");
  if (start == std::string_view::npos) return "?";
  const std::size_t end = signature.find_first_of(";]", start);
  return signature.substr(start + 4, end - start - 4);
}

template <class T>
concept HasAdlDebug = requires(const T& value) {
  { zelvane_debug(value) } -> std::convertible_to<std::string>;
};

template <class T>
concept HasMemberDebug = requires(const T& value) {
  { value.debug() } -> std::convertible_to<std::string>;
};

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
concept TupleLike = requires {
  std::tuple_size<T>::value;
};

// A range whose elements are not the range itself (a filesystem path is a
// range of paths; it prints through operator<<).
template <class T>
concept PrintableRange = std::ranges::input_range<const T> &&
    !std::same_as<std::remove_cvref_t<std::ranges::range_value_t<const T>>, T>;

template <class T>
std::string floating(T value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

}  // namespace internal

// debug: the text of `value` in failure reports (the table above).
template <class T>
std::string debug(const T& value) {
  using internal::type_name;
  if constexpr (internal::HasAdlDebug<T>) {
    return std::string(zelvane_debug(value));
  } else if constexpr (internal::HasMemberDebug<T>) {
    return std::string(value.debug());
  } else if constexpr (std::same_as<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::integral<T>) {
    if constexpr (std::is_signed_v<T>) {
      return debug_integer(value);
    } else {
      return debug_unsigned(value);
    }
  } else if constexpr (std::floating_point<T>) {
    return internal::floating(value);
  } else if constexpr (std::is_enum_v<T>) {
    return debug(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_null_pointer_v<T>) {
    return "nullptr";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    if constexpr (std::is_pointer_v<T>) {
      if (value == nullptr) return "nullptr";
    }
    return debug_text(std::string_view(value));
  } else if constexpr (std::is_pointer_v<T>) {
    if (value == nullptr) return "nullptr";
    return debug_address(reinterpret_cast<std::uintptr_t>(value));
  } else if constexpr (internal::IsOptional<T>::value) {
    return value ? "Some(" + debug(*value) + ")" : std::string("None");
  } else if constexpr (internal::PrintableRange<T>) {
    std::string out = "[";
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ", ";
      first = false;
      out += debug(element);
    }
    out += ']';
    return out;
  } else if constexpr (internal::TupleLike<T>) {
    return std::apply(
        [](const auto&... elements) {
          std::string out = "(";
          bool first = true;
          ((out += (first ? "" : ", "), out += debug(elements), first = false), ...);
          out += ')';
          return out;
        },
        value);
  } else if constexpr (internal::Streamable<T>) {
    std::ostringstream out;
    out << value;
    return std::move(out).str();
  } else {
    return "<unprintable " + std::string(type_name<T>()) + ">";
  }
}

}  // namespace zelvane
