// Unbuffered writes to standard output and standard error on Windows: text
// to a console goes through WriteConsoleW as UTF-16, everything else receives
// the bytes unchanged.
#include <windows.h>

#include <string>

#include "platform/internal/os_helpers.hpp"
#include "platform/stdio.hpp"

namespace platform {
namespace {

// Writes of at most this many bytes or UTF-16 units at a time.
constexpr DWORD kMaxChunk = 1u << 20;

Status<> write_console(HANDLE handle, std::string_view bytes) {
  std::wstring wide = internal::to_wide(bytes);
  std::wstring_view rest(wide);
  while (!rest.empty()) {
    DWORD chunk = rest.size() < kMaxChunk ? static_cast<DWORD>(rest.size()) : kMaxChunk;
    DWORD written = 0;
    if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr)) {
      return err(IoError::last_os_error());
    }
    if (written == 0) {
      return err(IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer"));
    }
    rest.remove_prefix(written);
  }
  return {};
}

Status<> write_handle(DWORD which, std::string_view bytes) {
  HANDLE handle = GetStdHandle(which);
  // A process without the standard handle (detached) discards the output.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return write_console(handle, bytes);
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() < kMaxChunk ? static_cast<DWORD>(bytes.size()) : kMaxChunk;
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      return err(IoError::last_os_error());
    }
    if (written == 0) {
      return err(IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer"));
    }
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace

Status<> write_stdout(std::string_view bytes) { return write_handle(STD_OUTPUT_HANDLE, bytes); }

Status<> write_stderr(std::string_view bytes) { return write_handle(STD_ERROR_HANDLE, bytes); }

}  // namespace platform
