// Unbuffered writes to standard output and standard error on Windows: text
// to a console goes through WriteConsoleW as UTF-16, everything else receives
// the bytes unchanged. Also what the two streams lead to.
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

HANDLE handle_of(StdStream stream) {
  HANDLE handle = GetStdHandle(stream == StdStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool std_stream_is_pipe(StdStream stream) {
  HANDLE handle = handle_of(stream);
  return handle != nullptr && GetFileType(handle) == FILE_TYPE_PIPE;
}

bool std_streams_shared() {
  HANDLE out = handle_of(StdStream::Out);
  HANDLE err = handle_of(StdStream::Err);
  if (out == nullptr || err == nullptr) return false;
  if (out == err) return true;
  // A console shows what both write in the order it was written.
  if (is_console(out) && is_console(err)) return true;
  // Two handles of one pipe or open file (`2>&1` duplicates the handle) are
  // one object. CompareObjectHandles exists from Windows 10 on, so it is
  // looked up at run time; without it a pipe counts as two streams.
  using CompareHandles = BOOL(WINAPI*)(HANDLE, HANDLE);
  static const CompareHandles compare_handles = [] {
    HMODULE kernel = GetModuleHandleW(L"kernelbase.dll");
    if (kernel == nullptr) kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return CompareHandles{nullptr};
    return reinterpret_cast<CompareHandles>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "CompareObjectHandles")));
  }();
  if (compare_handles != nullptr && compare_handles(out, err)) return true;
  // A file opened twice is one file: the same volume and file index (pipes
  // have no index to compare).
  if (GetFileType(out) != FILE_TYPE_DISK || GetFileType(err) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  if (!GetFileInformationByHandle(out, &a) || !GetFileInformationByHandle(err, &b)) return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

std::optional<bool> has_unread_bytes(StdStream /*stream*/) {
  // The writing end of an anonymous pipe does not tell how much of what was
  // written its reader has taken.
  return std::nullopt;
}

Status<> write_stdout(std::string_view bytes) {
  return write_handle(STD_OUTPUT_HANDLE, bytes);
}

Status<> write_stderr(std::string_view bytes) {
  return write_handle(STD_ERROR_HANDLE, bytes);
}

}  // namespace platform
