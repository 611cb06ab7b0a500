#include "platform/backtrace.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/thread.hpp"

namespace platform {
namespace {

// descend calls itself `depth` times and then captures at most `max_frames`
// frames; the store after each call keeps the calls from becoming jumps.
[[gnu::noinline, gnu::noclone]] std::vector<StackFrame> descend(std::size_t depth,
                                                                std::size_t max_frames) {
  if (depth == 0) return capture_backtrace(max_frames);
  std::vector<StackFrame> frames = descend(depth - 1, max_frames);
  volatile std::size_t keep = frames.size();
  (void)keep;
  return frames;
}

// A stack deeper than a 16-bit count of frames (the most one capture gives
// on Windows) is captured whole, and a limit is kept exactly.
TEST(CaptureBacktrace, EveryFrameOfADeepStackUpToTheLimit) {
#ifdef __SANITIZE_THREAD__
  // ThreadSanitizer records the whole call stack of every allocation and
  // holds at most 65535 frames; its builds test a stack deeper than the
  // first room of the capture only.
  constexpr std::size_t kDepth = 3000;
#else
  constexpr std::size_t kDepth = 70000;
#endif
  struct Case {
    std::size_t max_frames;
    std::optional<std::size_t> frames;  // absent: more than the recursion's
    std::size_t of_descend;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1000, 1000, 1000},
      {kDepth + 1, kDepth + 1, kDepth + 1},
      {kDepth + 10000, std::nullopt, kDepth + 1},  // every frame, the thread's start as well
  };
  const std::uintptr_t start = function_address(&descend);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_frames);
    std::vector<StackFrame> frames;
    // Room for the recursion whatever a build puts into each frame.
    auto thread =
        spawn_thread([&] { frames = descend(kDepth, c.max_frames); }, std::size_t{512} << 20);
    ASSERT_TRUE(thread.ok()) << thread.error().debug();
    thread->join();
    if (c.frames) {
      EXPECT_EQ(frames.size(), *c.frames);
    } else {
      EXPECT_GT(frames.size(), kDepth + 1);
      EXPECT_LE(frames.size(), c.max_frames);
    }
    std::size_t of_descend = 0;
    for (const StackFrame& frame : frames) of_descend += frame.function_start == start ? 1 : 0;
    // A sanitizer's wrapper of the unwinder adds a frame of its own, which
    // moves capture_backtrace's frame into the capture, in place of one.
    EXPECT_LE(of_descend, c.of_descend);
    EXPECT_GE(of_descend + 1, c.of_descend);
  }
}

}  // namespace
}  // namespace platform
