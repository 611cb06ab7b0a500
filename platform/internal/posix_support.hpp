// The POSIX primitives the platform layer's *_posix.cpp files share: a
// descriptor that closes itself, one read, and the write-all of a descriptor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/os_helpers.hpp"

namespace platform::internal {

// Fd: a descriptor closed when the object goes away.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  void reset(int fd = -1);
  // release gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// write_all_fd writes every byte to `fd`, repeating interrupted and partial
// writes.
Status<> write_all_fd(int fd, std::string_view bytes);

// read_some_fd: one read(2) of at most `size` bytes, repeated when
// interrupted; zero bytes is the end of the stream.
ReadSome read_some_fd(int fd, char* data, std::size_t size);

// proc_command_line: the process arguments as the kernel records them
// (/proc/self/cmdline), for a C runtime that does not hand them to the
// program's initialisers.
std::vector<std::string> proc_command_line();

}  // namespace platform::internal
