#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/thread.hpp"

namespace platform {
namespace {

// The thread gets at least the whole requested size, also beyond 4 GiB
// (pthreads may hand out a larger stack it keeps from an ended thread).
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
  }
}

}  // namespace
}  // namespace platform
