// Unbuffered writes to standard output and standard error on POSIX, and
// what the two streams lead to.
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/internal/posix_support.hpp"
#include "platform/stdio.hpp"

namespace platform {

Status<> write_stdout(std::string_view bytes) {
  return internal::write_all_fd(STDOUT_FILENO, bytes);
}

Status<> write_stderr(std::string_view bytes) {
  return internal::write_all_fd(STDERR_FILENO, bytes);
}

namespace {

int fd_of(StdStream stream) {
  return stream == StdStream::Out ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool std_stream_is_pipe(StdStream stream) {
  struct stat info {};
  if (::fstat(fd_of(stream), &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

bool std_streams_shared() {
  struct stat out {};
  struct stat err {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

std::optional<bool> has_unread_bytes(StdStream stream) {
  const int fd = fd_of(stream);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  // A pipe's count of bytes is the same from either end; a socket's send
  // queue holds what the peer has not read (for a local socket until it
  // reads it; counted in the memory it takes, not in bytes).
  unsigned long request = 0;
  if (S_ISFIFO(info.st_mode)) {
    request = FIONREAD;
  } else if (S_ISSOCK(info.st_mode)) {
    request = SIOCOUTQ;
  } else {
    return std::nullopt;
  }
  int count = 0;
  if (::ioctl(fd, request, &count) != 0 || count < 0) return std::nullopt;
  return count > 0;
}

}  // namespace platform
