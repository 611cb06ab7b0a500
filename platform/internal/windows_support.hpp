// The Windows primitives the platform layer's *_windows.cpp files share, and
// the one place outside tests that includes <windows.h>: a handle that
// closes itself, UTF-8 <-> UTF-16 conversion, one read, and the write-all of
// a handle.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/internal/os_helpers.hpp"

namespace platform::internal {

// Handle: closed when the object goes away (null and INVALID_HANDLE_VALUE
// both mean "none").
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // out: the place for an API to store a new handle, after closing this one.
  HANDLE* out() {
    reset();
    return &h_;
  }
  void reset(HANDLE h = nullptr) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }
  // release gives the handle up without closing it.
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  HANDLE h_ = nullptr;
};

// to_wide: UTF-8 as UTF-16, each maximal ill-formed subsequence replaced by
// U+FFFD. to_utf8: UTF-16 as UTF-8, an unpaired surrogate replaced by U+FFFD
// and reported through `valid` (when given).
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide, bool* valid = nullptr);

// last_error: the calling thread's GetLastError() as an IoError.
inline IoError last_error() {
  return IoError::last_os_error();
}

// write_all_handle writes every byte to a file or pipe handle, in pieces of
// at most 1 MiB.
Status<> write_all_handle(HANDLE h, std::string_view bytes);

// read_some_handle: one ReadFile of at most `size` bytes and at most 1 MiB
// (a size beyond 32 bits is never cut to its low bits). A broken pipe (the writer closed it) and
// the end of a file are the end of the stream; a zero-byte read of a pipe is not.
ReadSome read_some_handle(HANDLE h, char* data, std::size_t size);

}  // namespace platform::internal
