#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace platform {
namespace {

// use_stack touches `bytes` of stack, so that a thread whose stack is smaller
// would crash.
__attribute__((noinline)) int use_stack(std::size_t bytes) {
  constexpr std::size_t kFrame = 4 * 1024;
  volatile char frame[kFrame];
  frame[0] = 1;
  frame[kFrame - 1] = 1;
  if (bytes <= kFrame) return frame[0];
  return use_stack(bytes - kFrame) + frame[kFrame - 1];
}

TEST(NativeThread, JoinWaitsForTheBody) {
  std::atomic<int> value{0};
  auto thread = spawn_thread(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        value.store(42);
      },
      std::nullopt);
  ASSERT_TRUE(thread.ok()) << thread.error().debug();
  thread->join();
  EXPECT_EQ(value.load(), 42);
  thread->join();  // a second join does nothing
}

TEST(NativeThread, StackSizeIsHonouredAndTinySizesAreRaised) {
  for (std::size_t size : {std::size_t{1}, std::size_t{12345}, std::size_t{24} * 1024 * 1024}) {
    std::atomic<int> done{0};
    std::size_t depth = size > 1024 * 1024 ? 16 * 1024 * 1024 : 16 * 1024;
    auto thread = spawn_thread([&] { done.store(use_stack(depth) > 0 ? 1 : 2); }, size);
    ASSERT_TRUE(thread.ok()) << size << ": " << thread.error().debug();
    thread->join();
    EXPECT_EQ(done.load(), 1) << size;
  }
}

TEST(NativeThread, AnUnjoinedThreadIsDetachedAndStillRuns) {
  std::promise<void> finished;
  auto future = finished.get_future();
  {
    auto thread = spawn_thread([&] { finished.set_value(); }, std::nullopt);
    ASSERT_TRUE(thread.ok());
    NativeThread moved = std::move(*thread);
  }
  EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace platform
