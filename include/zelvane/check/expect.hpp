// Expectations: the helpers with which check bodies state what must hold.
// Every expectation is fatal: the first one that does not hold writes the
// failure report and ends the check (it raises CheckFailure,
// zelvane/check/failure.hpp); nothing after it in the check runs. Each helper
// takes the SourceLocation of its call site and fails with the message of
// its kind:
//
//   assert_true             "assertion failed: " + the condition's text
//   assert_that             the call site's message
//   assert_eq               "assertion `left == right` failed" + sides
//   assert_eq_msg           "assertion `left == right` failed: " + message + sides
//   unwrap (result)         kUnwrapText + ": " + the error's debug form
//   unwrap (result, msg)    message + ": " + the error's debug form
//   unwrap (optional, msg)  message (an empty optional)
//   unwrap (pointer, msg)   message (a null pointer)
//
// where "sides" is "\n  left: " + debug(left) + "\n right: " + debug(right)
// (zelvane/check/debug.hpp: values of any type). The helpers are always
// inlined, so a short backtrace starts in the check.
//
// The macros call them with the location where the macro is written (line
// and column of the macro's name):
//
//   ZELVANE_CHECK_ASSERT(condition)                assert_true with the condition's text
//   ZELVANE_CHECK_ASSERT_MSG(condition, message)   assert_that
//   ZELVANE_CHECK_ASSERT_EQ(left, right)           assert_eq
//   ZELVANE_CHECK_ASSERT_EQ_MSG(left, right, msg)  assert_eq_msg
//   ZELVANE_CHECK_UNWRAP(value)                    unwrap: the value a result holds
//   ZELVANE_CHECK_UNWRAP_MSG(value, message)       unwrap with the message: the value
//                                                  of a result, optional or pointer
//
// Each has a short spelling without the ZELVANE_ prefix (CHECK_ASSERT, ...,
// CHECK_UNWRAP_MSG), unless ZELVANE_NO_SHORT_MACROS is defined before the
// first include.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelvane/check/debug.hpp"
#include "zelvane/check/declare.hpp"
#include "zelvane/check/descriptor.hpp"
#include "zelvane/check/failure.hpp"
#include "zelvane/result.hpp"

#define ZELVANE_INLINE_ [[gnu::always_inline]] inline

namespace zelvane {

namespace internal {

// here: the location of a call site in a file with these defaults.
constexpr SourceLocation here(const FileDefaults& defaults, const std::source_location& where) {
  return SourceLocation{source_file(defaults, where), where.line(), where.column()};
}

}  // namespace internal

// The message builders of the expectation kinds.
std::string assertion_message(std::string_view condition_text);
std::string equality_message(std::string_view left_debug, std::string_view right_debug,
                             std::optional<std::string_view> message = std::nullopt);
std::string error_message(std::string_view prefix, std::string_view error_debug);

// assert_true: a plain assertion; `condition_text` is the condition as written
// at the call site, e.g. "stdout.contains(\"REQ-A-001\")".
ZELVANE_INLINE_ void assert_true(bool condition, std::string_view condition_text,
                                 SourceLocation where) {
  if (!condition) raise_failure(assertion_message(condition_text), where);
}

// assert_that: an assertion with a message; `message` is a text or a callable
// that builds it (called only on failure).
template <class Message>
ZELVANE_INLINE_ void assert_that(bool condition, Message&& message, SourceLocation where) {
  if (condition) return;
  if constexpr (std::is_invocable_v<Message>) {
    raise_failure(std::string(message()), where);
  } else {
    raise_failure(std::string(std::string_view(message)), where);
  }
}

// assert_eq / assert_eq_msg: the two sides must compare equal.
template <class L, class R>
ZELVANE_INLINE_ void assert_eq(const L& left, const R& right, SourceLocation where) {
  if (!(left == right)) raise_failure(equality_message(debug(left), debug(right)), where);
}

template <class L, class R>
ZELVANE_INLINE_ void assert_eq_msg(const L& left, const R& right, std::string_view message,
                                   SourceLocation where) {
  if (!(left == right)) raise_failure(equality_message(debug(left), debug(right), message), where);
}

// unwrap: the value of a result that must hold one.
template <class T, class E>
ZELVANE_INLINE_ T unwrap(Result<T, E> result, SourceLocation where) {
  if (!result.ok()) raise_failure(error_message(kUnwrapText, debug(result.error())), where);
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// unwrap (result, message): the value of a result, failing with the call
// site's message.
template <class T, class E>
ZELVANE_INLINE_ T unwrap(Result<T, E> result, std::string_view message, SourceLocation where) {
  if (!result.ok()) raise_failure(error_message(message, debug(result.error())), where);
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// unwrap (optional, message): the value of an optional that must be present.
template <class T>
ZELVANE_INLINE_ T unwrap(std::optional<T> value, std::string_view message, SourceLocation where) {
  if (!value) raise_failure(std::string(message), where);
  return std::move(*value);
}

// unwrap (pointer, message): the object a pointer that must not be null
// points at.
template <class T>
ZELVANE_INLINE_ T& unwrap(T* value, std::string_view message, SourceLocation where) {
  if (value == nullptr) raise_failure(std::string(message), where);
  return *value;
}

}  // namespace zelvane

#undef ZELVANE_INLINE_

#define ZELVANE_HERE_() \
  ::zelvane::internal::here(kCheckFileDefaults, ::std::source_location::current())
#define ZELVANE_CHECK_ASSERT(condition) \
  ::zelvane::assert_true(static_cast<bool>(condition), #condition, ZELVANE_HERE_())
#define ZELVANE_CHECK_ASSERT_MSG(condition, message) \
  ::zelvane::assert_that(static_cast<bool>(condition), message, ZELVANE_HERE_())
#define ZELVANE_CHECK_ASSERT_EQ(left, right) ::zelvane::assert_eq(left, right, ZELVANE_HERE_())
#define ZELVANE_CHECK_ASSERT_EQ_MSG(left, right, message) \
  ::zelvane::assert_eq_msg(left, right, message, ZELVANE_HERE_())
#define ZELVANE_CHECK_UNWRAP(value) ::zelvane::unwrap(value, ZELVANE_HERE_())
#define ZELVANE_CHECK_UNWRAP_MSG(value, message) ::zelvane::unwrap(value, message, ZELVANE_HERE_())

#ifndef ZELVANE_NO_SHORT_MACROS
#define CHECK_ASSERT(condition) ZELVANE_CHECK_ASSERT(condition)
#define CHECK_ASSERT_MSG(condition, message) ZELVANE_CHECK_ASSERT_MSG(condition, message)
#define CHECK_ASSERT_EQ(left, right) ZELVANE_CHECK_ASSERT_EQ(left, right)
#define CHECK_ASSERT_EQ_MSG(left, right, message) ZELVANE_CHECK_ASSERT_EQ_MSG(left, right, message)
#define CHECK_UNWRAP(value) ZELVANE_CHECK_UNWRAP(value)
#define CHECK_UNWRAP_MSG(value, message) ZELVANE_CHECK_UNWRAP_MSG(value, message)
#endif
