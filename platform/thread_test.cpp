#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "platform/internal/thread_support.hpp"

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

TEST(ThreadStackSize, RaisedToTheFloorRoundedToPagesAndAbsentWhenTheGuardPageDoesNotFit) {
  struct Case {
    std::size_t requested;
    std::size_t minimum;
    std::size_t page;
    std::optional<std::size_t> size;
  };
  constexpr std::size_t kTop = SIZE_MAX;
  constexpr std::size_t k64 = 64 * 1024;
  const Case cases[] = {
      {0, 0, 4096, k64},
      {1, 0, 4096, k64},
      {k64, 0, 4096, k64},
      {k64 + 1, 0, 4096, k64 + 4096},
      {1, 128 * 1024, 4096, 128 * 1024},  // a larger system minimum wins
      {1, 16 * 1024, 4096, k64},          // a smaller one does not
      {std::size_t{1} << 32, 0, 4096, std::size_t{1} << 32},
      {(std::size_t{1} << 32) + 1, 0, 4096, (std::size_t{1} << 32) + 4096},
      {std::size_t{1} << 47, 0, 4096, std::size_t{1} << 47},
      {kTop - 8191, 0, 4096, kTop - 8191},   // its pages and a guard page fill the word
      {kTop - 8190, 0, 4096, std::nullopt},  // rounds up to a page that leaves no guard
      {kTop - 4095, 0, 4096, std::nullopt},
      {kTop, 0, 4096, std::nullopt},             // rounding up would wrap
      {kTop - 131071, 0, 65536, kTop - 131071},  // 64 KiB pages
      {kTop - 131070, 0, 65536, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(internal::thread_stack_size(c.requested, c.minimum, c.page), c.size)
        << c.requested << " " << c.minimum << " " << c.page;
  }
}

// A stack the system cannot reserve comes back as the error of a thread
// limit, on both targets, so that the runner takes the same path for it
// everywhere; a size that does not fit the word even in whole pages is
// invalid input. The body of a refused thread never runs.
TEST(NativeThread, StacksThatCannotBeHadAreRefusedWithTheSameKindOnEveryTarget) {
  struct Case {
    const char* label;
    std::size_t size;
    ErrorKind kind;
  };
  constexpr std::size_t kTop = SIZE_MAX;
  const Case cases[] = {
      {"2^47, the whole user address space", std::size_t{1} << 47, ErrorKind::WouldBlock},
      {"2^63", std::size_t{1} << 63, ErrorKind::WouldBlock},
      {"the largest size that fits with its guard page", kTop - 8191, ErrorKind::WouldBlock},
      {"one byte more", kTop - 8190, ErrorKind::InvalidInput},
      {"the largest word", kTop, ErrorKind::InvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::atomic<bool> ran{false};
    auto thread = spawn_thread([&] { ran.store(true); }, c.size);
    ASSERT_FALSE(thread.ok());
    EXPECT_EQ(thread.error().kind(), c.kind) << thread.error().debug();
    EXPECT_EQ(thread.error().shape(), IoError::Shape::Os) << thread.error().debug();
    EXPECT_FALSE(ran.load());
  }
}

// LocalProbe: thread-local state with a destructor, as output capture and
// thread names keep it.
struct LocalProbe {
  std::string text = "fresh";
  std::atomic<int>* ended = nullptr;
  ~LocalProbe() {
    if (ended != nullptr) ended->fetch_add(1);
  }
};

thread_local LocalProbe t_probe;

// Thread-local variables work on the layer's threads: each thread starts
// with its own fresh copy, and the copy's destructor has run by the time
// join returns.
TEST(NativeThread, ThreadLocalStateIsPerThreadAndEndsWithTheThread) {
  t_probe.text = "main";
  std::atomic<int> ended{0};
  for (std::optional<std::size_t> size :
       {std::optional<std::size_t>(), std::optional<std::size_t>(std::size_t{1} << 20)}) {
    std::string seen;
    auto thread = spawn_thread(
        [&] {
          seen = t_probe.text;
          t_probe.text = "changed";
          t_probe.ended = &ended;
        },
        size);
    ASSERT_TRUE(thread.ok()) << thread.error().debug();
    thread->join();
    EXPECT_EQ(seen, "fresh");
  }
  EXPECT_EQ(ended.load(), 2);
  EXPECT_EQ(t_probe.text, "main");
}

}  // namespace
}  // namespace platform
