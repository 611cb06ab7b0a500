// The shared POSIX primitives (posix_support.hpp).
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/internal/posix_support.hpp"

namespace platform::internal {

// A negative descriptor means nothing is held, so reset(-1) closes the current one and leaves the
// object empty.
void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Status<> write_all_fd(int fd, std::string_view bytes) {
  return write_all(bytes, [fd](std::string_view rest) -> Result<std::size_t> {
    while (true) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      // EINTR means the signal came before any byte was written, so retrying the same span repeats
      // nothing.
      if (errno != EINTR) return err(IoError::last_os_error());
    }
  });
}

ReadSome read_some_fd(int fd, char* data, std::size_t size) {
  while (true) {
    ssize_t n = ::read(fd, data, size);
    if (n > 0) return ReadSome{static_cast<std::size_t>(n), false, std::nullopt};
    // A zero count marks the end of input, kept apart from an error.
    if (n == 0) return ReadSome{0, true, std::nullopt};
    if (errno != EINTR) return ReadSome{0, false, IoError::last_os_error()};
  }
}

std::size_t lazy_reserve_size() {
  return std::size_t{1} << 30;
}

void advise_huge_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
  if (size < 2 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // Rounds the start up and the end down to whole 2 MiB pages: 5 MiB starting at address 3 MiB
  // advises only 4 to 8 MiB. It is a hint, so the result is ignored.
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

IoError out_of_memory_error() {
  return errno_error(ENOMEM);
}

}  // namespace platform::internal
