// The OS-independent part of NativeThread (see internal/thread_support.hpp).
#include <cstdint>
#include <exception>
#include <memory>

#include "platform/internal/thread_support.hpp"

namespace platform::internal {

std::optional<std::size_t> thread_stack_size(std::size_t requested, std::size_t minimum,
                                             std::size_t page) {
  if (minimum < kMinimumThreadStack) minimum = kMinimumThreadStack;
  const std::size_t size = requested < minimum ? minimum : requested;
  const std::size_t whole_pages = size / page + (size % page != 0 ? 1 : 0);
  // Room for the stack's pages and one guard page.
  if (whole_pages > SIZE_MAX / page - 1) return std::nullopt;
  return whole_pages * page;
}

void run_thread_body(std::function<void()>* body) noexcept {
  std::unique_ptr<std::function<void()>> owned(body);
  try {
    (*owned)();
  } catch (...) {
    std::terminate();
  }
}

}  // namespace platform::internal
