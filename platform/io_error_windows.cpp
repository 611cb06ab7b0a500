// IoError on Windows: Win32 error codes, their kinds and the system's message
// texts; and C runtime error numbers, which are not Win32 codes.
#include "platform/internal/windows_support.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/internal/os_helpers.hpp"
#include "zelvane/platform/io_error.hpp"

namespace zelvane {
namespace {

// One row type serves two tables whose numbers must not be mixed: 13 is ERROR_INVALID_DATA as a
// Win32 code but EACCES as a C runtime number.
struct CodeKind {
  std::int32_t code;
  ErrorKind kind;
};

// Several codes may share a kind, but each code should appear once, since the lookup stops at the
// first match. The Winsock codes (WSA...) sit in the same table because they share the number
// space of Win32 errors.
constexpr CodeKind kWin32Kinds[] = {
    {ERROR_FILE_NOT_FOUND, ErrorKind::NotFound},
    {ERROR_PATH_NOT_FOUND, ErrorKind::NotFound},
    {ERROR_INVALID_DRIVE, ErrorKind::NotFound},
    {ERROR_BAD_NETPATH, ErrorKind::NotFound},
    {ERROR_BAD_NET_NAME, ErrorKind::NotFound},
    {ERROR_MOD_NOT_FOUND, ErrorKind::NotFound},
    {ERROR_ACCESS_DENIED, ErrorKind::PermissionDenied},
    {ERROR_CANT_ACCESS_FILE, ErrorKind::PermissionDenied},
    {ERROR_PRIVILEGE_NOT_HELD, ErrorKind::PermissionDenied},
    {ERROR_FILE_EXISTS, ErrorKind::AlreadyExists},
    {ERROR_ALREADY_EXISTS, ErrorKind::AlreadyExists},
    {ERROR_BROKEN_PIPE, ErrorKind::BrokenPipe},
    {ERROR_NO_DATA, ErrorKind::BrokenPipe},
    {ERROR_PIPE_NOT_CONNECTED, ErrorKind::BrokenPipe},
    {ERROR_DISK_FULL, ErrorKind::StorageFull},
    {ERROR_HANDLE_DISK_FULL, ErrorKind::StorageFull},
    {ERROR_NOT_ENOUGH_MEMORY, ErrorKind::OutOfMemory},
    {ERROR_OUTOFMEMORY, ErrorKind::OutOfMemory},
    {ERROR_INVALID_NAME, ErrorKind::InvalidFilename},
    {ERROR_BAD_PATHNAME, ErrorKind::InvalidFilename},
    {ERROR_FILENAME_EXCED_RANGE, ErrorKind::InvalidFilename},
    {ERROR_INVALID_PARAMETER, ErrorKind::InvalidInput},
    {ERROR_INVALID_DATA, ErrorKind::InvalidData},
    {ERROR_DIRECTORY, ErrorKind::NotADirectory},
    {ERROR_DIR_NOT_EMPTY, ErrorKind::DirectoryNotEmpty},
    {ERROR_WRITE_PROTECT, ErrorKind::ReadOnlyFilesystem},
    {ERROR_CANT_RESOLVE_FILENAME, ErrorKind::FilesystemLoop},
    {ERROR_NOT_SAME_DEVICE, ErrorKind::CrossesDevices},
    {ERROR_TOO_MANY_LINKS, ErrorKind::TooManyLinks},
    {ERROR_NOT_SUPPORTED, ErrorKind::Unsupported},
    {ERROR_CALL_NOT_IMPLEMENTED, ErrorKind::Unsupported},
    {ERROR_TIMEOUT, ErrorKind::TimedOut},
    {WAIT_TIMEOUT, ErrorKind::TimedOut},
    {ERROR_SEM_TIMEOUT, ErrorKind::TimedOut},
    {ERROR_HANDLE_EOF, ErrorKind::UnexpectedEof},
    {ERROR_SHARING_VIOLATION, ErrorKind::ResourceBusy},
    {ERROR_LOCK_VIOLATION, ErrorKind::ResourceBusy},
    {ERROR_BUSY, ErrorKind::ResourceBusy},
    {ERROR_NOT_ENOUGH_QUOTA, ErrorKind::QuotaExceeded},
    {ERROR_FILE_TOO_LARGE, ErrorKind::FileTooLarge},
    {ERROR_POSSIBLE_DEADLOCK, ErrorKind::Deadlock},
    {ERROR_OPERATION_ABORTED, ErrorKind::Interrupted},
    {ERROR_IO_PENDING, ErrorKind::InProgress},
    {WSAEINTR, ErrorKind::Interrupted},
    {WSAEWOULDBLOCK, ErrorKind::WouldBlock},
    {WSAEINPROGRESS, ErrorKind::InProgress},
    {WSAECONNREFUSED, ErrorKind::ConnectionRefused},
    {WSAECONNRESET, ErrorKind::ConnectionReset},
    {WSAEHOSTUNREACH, ErrorKind::HostUnreachable},
    {WSAENETUNREACH, ErrorKind::NetworkUnreachable},
    {WSAECONNABORTED, ErrorKind::ConnectionAborted},
    {WSAENOTCONN, ErrorKind::NotConnected},
    {WSAEADDRINUSE, ErrorKind::AddrInUse},
    {WSAEADDRNOTAVAIL, ErrorKind::AddrNotAvailable},
    {WSAENETDOWN, ErrorKind::NetworkDown},
    {WSAETIMEDOUT, ErrorKind::TimedOut},
};

// C runtime error numbers (from pthreads and CRT calls) by kind.
constexpr CodeKind kErrnoKinds[] = {
    {ENOENT, ErrorKind::NotFound},           {EACCES, ErrorKind::PermissionDenied},
    {EPERM, ErrorKind::PermissionDenied},    {EEXIST, ErrorKind::AlreadyExists},
    {EPIPE, ErrorKind::BrokenPipe},          {EAGAIN, ErrorKind::WouldBlock},
    {ENOTDIR, ErrorKind::NotADirectory},     {EISDIR, ErrorKind::IsADirectory},
    {EINVAL, ErrorKind::InvalidInput},       {ENOSPC, ErrorKind::StorageFull},
    {ENOMEM, ErrorKind::OutOfMemory},        {EINTR, ErrorKind::Interrupted},
    {EBUSY, ErrorKind::ResourceBusy},        {EDEADLK, ErrorKind::Deadlock},
    {E2BIG, ErrorKind::ArgumentListTooLong}, {ENAMETOOLONG, ErrorKind::InvalidFilename},
    {ENOSYS, ErrorKind::Unsupported},
};

// Returns the system's text as UTF-8, with its closing line break still on; IoError::os trims
// that.
std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the function allocates the text and stores its address in `buffer`, hence
  // the cast of a pointer to a pointer. IGNORE_INSERTS is needed because some system texts hold
  // placeholders such as %1 and no arguments are passed. Language 0 lets the system choose the
  // language, so the wording can differ between machines.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A code the system has no text for ends here and still gets a message that names the number.
  if (length == 0 || buffer == nullptr) {
    if (buffer != nullptr) LocalFree(buffer);
    return "Unknown error " + std::to_string(code);
  }
  // The conversion copies the text, so it must come before LocalFree. The length leaves out the
  // terminating null.
  std::string message = platform::internal::to_utf8(std::wstring_view(buffer, length));
  LocalFree(buffer);
  return message;
}

}  // namespace

// Takes Win32 and Winsock codes only; C runtime numbers go through errno_error. A code that is not
// in the table is Uncategorized, not a failure.
ErrorKind kind_from_os_code(std::int32_t code) {
  for (const auto& entry : kWin32Kinds) {
    if (entry.code == code) return entry.kind;
  }
  return ErrorKind::Uncategorized;
}

// The cast to DWORD keeps the bits, so a code with the top bit set reaches the system as its
// unsigned form: -1 is looked up as 4294967295. The error itself keeps the signed value.
IoError IoError::from_os_code(std::int32_t code) {
  return IoError::os(code, kind_from_os_code(code), system_message(static_cast<DWORD>(code)));
}

// Call this right after the failed call, since other API calls may overwrite the thread's last
// error. The code is read before the message lookup, which makes API calls of its own.
IoError IoError::last_os_error() {
  return from_os_code(static_cast<std::int32_t>(GetLastError()));
}
}  // namespace zelvane

namespace platform {
namespace internal {

// Builds a message-shaped error, so os_code() stays empty and a C runtime number cannot be taken
// for a Win32 code. ENOMEM, for example, gives kind OutOfMemory with the runtime's text and no
// "(os error ...)" suffix. A number without a row keeps the starting kind, Uncategorized.
IoError errno_error(int number) {
  ErrorKind kind = ErrorKind::Uncategorized;
  for (const auto& entry : zelvane::kErrnoKinds) {
    if (entry.code == number) kind = entry.kind;
  }
  // strerror may reuse its buffer on a later call; the text is copied into the error's own string
  // before this function returns.
  const char* text = std::strerror(number);
  return IoError::with_message(kind, text != nullptr ? text : "unknown error");
}

}  // namespace internal
}  // namespace platform
