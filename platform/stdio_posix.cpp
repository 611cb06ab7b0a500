// Unbuffered writes to standard output and standard error on POSIX.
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

}  // namespace platform
