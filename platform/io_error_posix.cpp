// IoError on POSIX: errno values, their kinds and their system messages.
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/internal/os_helpers.hpp"
#include "zelvane/platform/io_error.hpp"

namespace zelvane {
namespace {

struct ErrnoKind {
  int number;
  ErrorKind kind;
};

// EAGAIN and EWOULDBLOCK (and EDEADLK / EDEADLOCK, ENOTSUP / EOPNOTSUPP) are
// the same number on Linux; a table, unlike a switch, accepts both spellings.
constexpr ErrnoKind kErrnoKinds[] = {
    {ENOENT, ErrorKind::NotFound},
    {EACCES, ErrorKind::PermissionDenied},
    {EPERM, ErrorKind::PermissionDenied},
    {ECONNREFUSED, ErrorKind::ConnectionRefused},
    {ECONNRESET, ErrorKind::ConnectionReset},
    {EHOSTUNREACH, ErrorKind::HostUnreachable},
    {ENETUNREACH, ErrorKind::NetworkUnreachable},
    {ECONNABORTED, ErrorKind::ConnectionAborted},
    {ENOTCONN, ErrorKind::NotConnected},
    {EADDRINUSE, ErrorKind::AddrInUse},
    {EADDRNOTAVAIL, ErrorKind::AddrNotAvailable},
    {ENETDOWN, ErrorKind::NetworkDown},
    {EPIPE, ErrorKind::BrokenPipe},
    {EEXIST, ErrorKind::AlreadyExists},
    {EAGAIN, ErrorKind::WouldBlock},
    {EWOULDBLOCK, ErrorKind::WouldBlock},
    {ENOTDIR, ErrorKind::NotADirectory},
    {EISDIR, ErrorKind::IsADirectory},
    {ENOTEMPTY, ErrorKind::DirectoryNotEmpty},
    {EROFS, ErrorKind::ReadOnlyFilesystem},
    {ELOOP, ErrorKind::FilesystemLoop},
    {ESTALE, ErrorKind::StaleNetworkFileHandle},
    {EINVAL, ErrorKind::InvalidInput},
    {ETIMEDOUT, ErrorKind::TimedOut},
    {ENOSPC, ErrorKind::StorageFull},
    {ESPIPE, ErrorKind::NotSeekable},
    {EDQUOT, ErrorKind::QuotaExceeded},
    {EFBIG, ErrorKind::FileTooLarge},
    {EBUSY, ErrorKind::ResourceBusy},
    {ETXTBSY, ErrorKind::ExecutableFileBusy},
    {EDEADLK, ErrorKind::Deadlock},
    {EXDEV, ErrorKind::CrossesDevices},
    {EMLINK, ErrorKind::TooManyLinks},
    {ENAMETOOLONG, ErrorKind::InvalidFilename},
    {E2BIG, ErrorKind::ArgumentListTooLong},
    {EINTR, ErrorKind::Interrupted},
    {ENOSYS, ErrorKind::Unsupported},
    {EOPNOTSUPP, ErrorKind::Unsupported},
    {ENOTSUP, ErrorKind::Unsupported},
    {ENOMEM, ErrorKind::OutOfMemory},
    {EINPROGRESS, ErrorKind::InProgress},
};

// strerror_r comes in two forms: the GNU one returns the message (which may
// or may not be the buffer), the XSI one fills the buffer and returns 0.
[[maybe_unused]] const char* message_of(char* result, const char*) {
  return result;
}
[[maybe_unused]] const char* message_of(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}

std::string system_message(int number) {
  char buffer[256] = {};
  const char* text = message_of(strerror_r(number, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(number);
  return text;
}

}  // namespace

ErrorKind kind_from_os_code(std::int32_t code) {
  for (const auto& entry : kErrnoKinds) {
    if (entry.number == code) return entry.kind;
  }
  return ErrorKind::Uncategorized;
}

IoError IoError::from_os_code(std::int32_t code) {
  return IoError::os(code, kind_from_os_code(code), system_message(code));
}

IoError IoError::last_os_error() {
  return from_os_code(errno);
}
}  // namespace zelvane

namespace platform {
namespace internal {
IoError errno_error(int number) {
  return IoError::from_os_code(number);
}
}  // namespace internal

}  // namespace platform
