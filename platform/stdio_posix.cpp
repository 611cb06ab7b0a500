// Unbuffered writes to standard output and standard error on POSIX.
#include <unistd.h>

#include <cerrno>

#include "platform/stdio.hpp"

namespace platform {
namespace {

Status<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(IoError::last_os_error());
    }
    if (n == 0) {
      return err(IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer"));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Status<> write_stdout(std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); }

Status<> write_stderr(std::string_view bytes) { return write_all(STDERR_FILENO, bytes); }

}  // namespace platform
