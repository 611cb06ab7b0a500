// The OS-independent part of the system facts: number formatting and the
// monotonic clock.
#include "platform/system.hpp"

#include <algorithm>

namespace platform {

std::string format_u128(u128 v) {
  char digits[40];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  std::reverse(digits, digits + n);
  return std::string(digits, n);
}

std::chrono::steady_clock::time_point monotonic_now() {
  return std::chrono::steady_clock::now();
}

}  // namespace platform
