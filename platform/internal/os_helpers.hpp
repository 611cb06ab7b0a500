// Helpers shared by the platform layer's implementation files; not part of
// the layer's interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zelvane/platform/io_error.hpp"

namespace platform::internal {

// errno_error: an error from a C runtime or pthreads error number (the value
// of errno, or a pthreads return code). On POSIX this is the OS error itself;
// on Windows, where OS errors are Win32 codes, the C runtime number keeps its
// text and kind but is reported as an error with a message.
IoError errno_error(int number);

// page_size: the memory page size, for rounding thread stack sizes.
std::size_t page_size();

// Windows only (defined in the *_windows.cpp files): conversions between
// UTF-8 and UTF-16. to_wide replaces invalid UTF-8 with U+FFFD; to_utf8
// reports an unpaired surrogate through `valid` (when given) and replaces it.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide, bool* valid = nullptr);

}  // namespace platform::internal
