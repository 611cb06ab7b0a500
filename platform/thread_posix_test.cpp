#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/thread.hpp"

namespace platform {
namespace {

// The whole requested size, rounded to pages, is the stack the thread gets,
// also beyond 4 GiB.
TEST(NativeThreadPosix, TheStackIsTheWholeRequest) {
  constexpr std::size_t kGiB4 = std::size_t{1} << 32;
  for (std::size_t size : {std::size_t{2} << 20, kGiB4, kGiB4 + 4096}) {
    std::size_t stack = 0;
    auto thread = spawn_thread(
        [&] {
          pthread_attr_t attr;
          if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return;
          ::pthread_attr_getstacksize(&attr, &stack);
          ::pthread_attr_destroy(&attr);
        },
        size);
    ASSERT_TRUE(thread.ok()) << size << ": " << thread.error().debug();
    thread->join();
    EXPECT_GE(stack, size);
    // The C library may hand over a cached stack of an ended thread that is
    // up to four times the request.
    EXPECT_LE(stack, 4 * size + (std::size_t{1} << 20));
  }
}

}  // namespace
}  // namespace platform
