// Expectations: the helpers with which check bodies state what must hold.
// Each takes the SourceLocation of its call site; when it does not hold it
// writes the failure report and raises CheckFailure (zelvane/check/failure.hpp) with
// the message of its kind:
//
//   assert_true         "assertion failed: " + the condition's text
//   assert_that         the call site's message
//   assert_eq           "assertion `left == right` failed" + sides
//   assert_eq_msg       "assertion `left == right` failed: " + message + sides
//   unwrap              kUnwrapText + ": " + the error's debug form
//   expect (result)     message + ": " + the error's debug form
//   expect (optional)   message
//
// where "sides" is "\n  left: " + debug(left) + "\n right: " + debug(right).
// The helpers are always inlined, so a short backtrace starts in the check.
//
// The CHECK_ macros at the end call them with the location where the macro
// is written (line and column of the macro's name):
//
//   CHECK_ASSERT(condition)                 assert_true with the condition's text
//   CHECK_ASSERT_MSG(condition, message)    assert_that
//   CHECK_ASSERT_EQ(left, right)            assert_eq
//   CHECK_ASSERT_EQ_MSG(left, right, msg)   assert_eq_msg
//   CHECK_UNWRAP(result)                    unwrap
//   CHECK_EXPECT(value, message)            expect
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
#include "zelvane/platform/result.hpp"

#define CHECK_INLINE [[gnu::always_inline]] inline

namespace check {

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
CHECK_INLINE void assert_true(bool condition, std::string_view condition_text,
                              SourceLocation where) {
  if (!condition) raise_failure(assertion_message(condition_text), where);
}

// assert_that: an assertion with a message; `message` is a text or a callable
// that builds it (called only on failure).
template <class Message>
CHECK_INLINE void assert_that(bool condition, Message&& message, SourceLocation where) {
  if (condition) return;
  if constexpr (std::is_invocable_v<Message>) {
    raise_failure(std::string(message()), where);
  } else {
    raise_failure(std::string(std::string_view(message)), where);
  }
}

// assert_eq / assert_eq_msg: the two sides must compare equal.
template <class L, class R>
CHECK_INLINE void assert_eq(const L& left, const R& right, SourceLocation where) {
  if (!(left == right)) raise_failure(equality_message(debug(left), debug(right)), where);
}

template <class L, class R>
CHECK_INLINE void assert_eq_msg(const L& left, const R& right, std::string_view message,
                                SourceLocation where) {
  if (!(left == right)) raise_failure(equality_message(debug(left), debug(right), message), where);
}

// unwrap: the value of a result that must hold one.
template <class T, class E>
CHECK_INLINE T unwrap(platform::Result<T, E> result, SourceLocation where) {
  if (!result.ok()) raise_failure(error_message(kUnwrapText, debug(result.error())), where);
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// expect (result): the value of a result, failing with the call site's message.
template <class T, class E>
CHECK_INLINE T expect(platform::Result<T, E> result, std::string_view message,
                      SourceLocation where) {
  if (!result.ok()) raise_failure(error_message(message, debug(result.error())), where);
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// expect (optional): the value of an optional that must be present.
template <class T>
CHECK_INLINE T expect(std::optional<T> value, std::string_view message, SourceLocation where) {
  if (!value) raise_failure(std::string(message), where);
  return std::move(*value);
}

// expect (pointer): the object a pointer that must not be null points at.
template <class T>
CHECK_INLINE T& expect(T* value, std::string_view message, SourceLocation where) {
  if (value == nullptr) raise_failure(std::string(message), where);
  return *value;
}

}  // namespace check

#undef CHECK_INLINE

#define CHECK_HERE_() ::check::internal::here(kCheckFileDefaults, ::std::source_location::current())
#define CHECK_ASSERT(condition) \
  ::check::assert_true(static_cast<bool>(condition), #condition, CHECK_HERE_())
#define CHECK_ASSERT_MSG(condition, message) \
  ::check::assert_that(static_cast<bool>(condition), message, CHECK_HERE_())
#define CHECK_ASSERT_EQ(left, right) ::check::assert_eq(left, right, CHECK_HERE_())
#define CHECK_ASSERT_EQ_MSG(left, right, message) \
  ::check::assert_eq_msg(left, right, message, CHECK_HERE_())
#define CHECK_UNWRAP(result) ::check::unwrap(result, CHECK_HERE_())
#define CHECK_EXPECT(value, message) ::check::expect(value, message, CHECK_HERE_())
