// The process-wide locks of standard output and standard error.
#include "platform/stdio.hpp"

namespace platform {

std::recursive_mutex& stdout_lock() {
  static std::recursive_mutex lock;
  return lock;
}

std::recursive_mutex& stderr_lock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace platform
