// Result<T, E>: either a value or an error, for operations whose caller
// decides what a failure means. Errors of input and of the OS travel as values;
// only unmet check expectations are exceptions.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace zelvane {

class IoError;

template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E = IoError>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
  Result(Err<U> e) : data_(std::in_place_index<1>, std::move(e.error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { return std::get<1>(data_); }
  const E& error() const& { return std::get<1>(data_); }
  E&& error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class U>
  Result(Err<U> e) : error_(std::move(e.error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

// Status: success or an IoError.
template <class E = IoError>
using Status = Result<void, E>;

}  // namespace zelvane

// ZELVANE_TRY(expr): evaluates a Result<void, E>; on error returns it from
// the enclosing function (which must return a Result with the same error
// type).
#define ZELVANE_TRY(expr)                                              \
  do {                                                                 \
    auto zelvane_try_result_ = (expr);                                 \
    if (!zelvane_try_result_.ok()) {                                   \
      return ::zelvane::err(::std::move(zelvane_try_result_).error()); \
    }                                                                  \
  } while (false)
