// The process-wide locks of standard output and standard error, and the
// wait for a stream's reader, written once for both systems.
#include "platform/stdio.hpp"

#include <thread>

namespace platform {

std::recursive_mutex& stdout_lock() {
  static std::recursive_mutex lock;
  return lock;
}

std::recursive_mutex& stderr_lock() {
  static std::recursive_mutex lock;
  return lock;
}

bool wait_until_read(StdStream stream, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const std::optional<bool> unread = has_unread_bytes(stream);
    if (!unread) return false;
    if (!*unread) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace platform
