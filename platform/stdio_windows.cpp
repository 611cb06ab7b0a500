// Unbuffered writes to standard output and standard error on Windows: text
// to a console goes through WriteConsoleW as UTF-16, everything else receives
// the bytes unchanged.
#include <string>

#include "platform/internal/windows_support.hpp"
#include "platform/stdio.hpp"

namespace platform {
namespace {

// Console writes of at most this many UTF-16 units at a time.
constexpr DWORD kMaxChunk = 1u << 20;

Status<> write_console(HANDLE handle, std::string_view bytes) {
  const std::wstring wide = internal::to_wide(bytes);
  return internal::write_all(
      std::wstring_view(wide), [handle](std::wstring_view rest) -> Result<std::size_t> {
        DWORD chunk = rest.size() < kMaxChunk ? static_cast<DWORD>(rest.size()) : kMaxChunk;
        DWORD written = 0;
        if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr)) {
          return err(internal::last_error());
        }
        return static_cast<std::size_t>(written);
      });
}

Status<> write_handle(DWORD which, std::string_view bytes) {
  HANDLE handle = GetStdHandle(which);
  // A process without the standard handle (detached) discards the output.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return write_console(handle, bytes);
  return internal::write_all_handle(handle, bytes);
}

}  // namespace

Status<> write_stdout(std::string_view bytes) {
  return write_handle(STD_OUTPUT_HANDLE, bytes);
}

Status<> write_stderr(std::string_view bytes) {
  return write_handle(STD_ERROR_HANDLE, bytes);
}

}  // namespace platform
