#include "platform/internal/windows_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/thread.hpp"

namespace platform {
namespace {

// reservation_of: the stack reservation of a thread made with `size`, as the
// thread itself sees it.
std::size_t reservation_of(std::optional<std::size_t> size) {
  std::size_t reserved = 0;
  auto thread = spawn_thread(
      [&] {
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        GetCurrentThreadStackLimits(&low, &high);
        reserved = static_cast<std::size_t>(high - low);
      },
      size);
  if (!thread.ok()) {
    ADD_FAILURE() << thread.error().debug();
    return 0;
  }
  thread->join();
  return reserved;
}

// The whole requested size becomes the stack's reservation: a request of
// 4 GiB or more is not cut to its low 32 bits on the way to the system.
TEST(NativeThreadWindows, TheStackReservationIsTheWholeRequest) {
  struct Case {
    const char* label;
    std::size_t size;
    std::size_t at_least;
    std::size_t below;
  };
  constexpr std::size_t kGiB4 = std::size_t{1} << 32;
  const Case cases[] = {
      {"2 MiB", std::size_t{2} << 20, std::size_t{2} << 20, std::size_t{3} << 20},
      {"a tiny request gets 64 KiB", 1, 64 * 1024, std::size_t{1} << 20},
      {"4 GiB", kGiB4, kGiB4, kGiB4 + (std::size_t{1} << 20)},
      {"4 GiB and a page", kGiB4 + 4096, kGiB4 + 4096, kGiB4 + (std::size_t{1} << 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t reserved = reservation_of(c.size);
    EXPECT_GE(reserved, c.at_least);
    EXPECT_LT(reserved, c.below);
  }
}

// The per-thread state of the runtimes (thread_local storage, the pthreads
// record behind std::mutex and thread ids) is released with each thread: a
// run of many threads leaves no handle behind.
TEST(NativeThreadWindows, ThreadsUsingTheRuntimeLeaveNoHandlesBehind) {
  thread_local std::string local;
  std::mutex mutex;
  std::atomic<int> ran{0};
  const auto spawn_and_join = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto thread = spawn_thread(
          [&] {
            local = "thread " + std::to_string(i);
            std::lock_guard<std::mutex> guard(mutex);
            (void)std::this_thread::get_id();
            ran.fetch_add(1);
          },
          std::size_t{256} * 1024);
      ASSERT_TRUE(thread.ok()) << thread.error().debug();
      thread->join();
    }
  };
  spawn_and_join(8);  // lazily made process-wide objects come into being
  DWORD before = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  constexpr int kThreads = 300;
  spawn_and_join(kThreads);
  DWORD after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_EQ(ran.load(), 8 + kThreads);
  // One handle per thread would show as kThreads.
  EXPECT_LT(after, before + 16) << before << " -> " << after;
}

}  // namespace
}  // namespace platform
