/*
 * Tests how output, thread names, check names and stops are kept apart between threads. Most cases
 * install a target, write through the print functions or the standard streams, and then compare
 * the buffer's bytes. Since the state under test is per thread, many cases start a second thread
 * to show what it does or does not see. The stream routing stays installed for the process once a
 * test has asked for it, whereas capture targets are restored and inheritance is switched off
 * again.
 */
#include "check/capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace check {
namespace {

// ScopedCapture makes a fresh buffer the calling thread's capture target.
class ScopedCapture {
 public:
  // buffer_ is declared before previous_ and so is built first; swapping the two members would
  // install a target that does not exist yet.
  ScopedCapture()
      : buffer_(std::make_shared<CaptureBuffer>()), previous_(set_current_capture(buffer_)) {}
  // Instances on one thread must end in reverse order, or a stale target would be put back.
  ~ScopedCapture() { set_current_capture(previous_); }
  std::string bytes() const { return buffer_->copy(); }
  const CaptureTarget& target() const { return buffer_; }

 private:
  CaptureTarget buffer_;
  CaptureTarget previous_;
};

TEST(Capture, PrintGoesToTheThreadsTargetOnly) {
  ScopedCapture capture;
  ASSERT_TRUE(print_out("out ").ok());
  ASSERT_TRUE(print_err("err").ok());
  std::string other_thread_target = "unset";
  // A plain std::thread inherits nothing; only start_thread passes the target on.
  std::thread([&] { other_thread_target = current_capture() ? "set" : "none"; }).join();
  EXPECT_EQ(capture.bytes(), "out err");
  EXPECT_EQ(other_thread_target, "none");
}

TEST(Capture, StandardStreamsAreRoutedThroughTheCapture) {
  install_stream_capture();
  install_stream_capture();  // idempotent
  ScopedCapture capture;
  // std::endl also covers the single-character and flush paths of the forwarding buffer.
  std::cout << "value " << 42 << std::endl;
  std::cerr << "error" << '!';
  std::clog << " log\n";
  // One buffer receives all three streams, in the order of the writes.
  EXPECT_EQ(capture.bytes(), "value 42\nerror! log\n");
}

TEST(Capture, ConcurrentStreamWritersEachReachTheirOwnBuffer) {
  install_stream_capture();
  constexpr int kThreads = 4;
  // Sized up front so that each thread writes its own element and no lock is needed.
  std::vector<std::string> captured(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&captured, i] {
      ScopedCapture capture;
      // All threads share std::cout itself; the bytes part ways only at the sink, which looks up
      // the target of the calling thread.
      for (int n = 0; n < 200; ++n) std::cout << i;
      captured[i] = capture.bytes();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    // Thread 3 must have exactly 200 times '3'. The digit arithmetic holds for thread numbers
    // below 10.
    EXPECT_EQ(captured[i], std::string(200, static_cast<char>('0' + i)));
  }
}

TEST(Capture, InheritanceHandsTheTargetToStartedThreads) {
  ScopedCapture capture;
  set_capture_inheritance(true);
  start_thread([] { ASSERT_TRUE(print_out("from child;").ok()); }).join();
  std::thread nested;
  // The grandchild takes its target from the child, which had inherited it, so inheritance has to
  // work over two levels.
  start_thread([&nested] {
    nested = start_thread([] { std::ignore = print_err("grandchild;"); });
  }).join();
  // The join above has already ended the child, so nested is assigned by now and can be read
  // without a race.
  nested.join();

  // The flag is process-wide; left on, it would leak into later tests.
  set_capture_inheritance(false);
  bool child_had_target = true;
  start_thread([&] { child_had_target = current_capture() != nullptr; }).join();
  EXPECT_FALSE(child_had_target);
  EXPECT_EQ(capture.bytes(), "from child;grandchild;");
}

TEST(Capture, SetCurrentCaptureReturnsThePreviousTarget) {
  auto a = std::make_shared<CaptureBuffer>();
  auto b = std::make_shared<CaptureBuffer>();
  // Expects the thread to start without a target, so earlier tests on it must have removed theirs.
  // The last call here does the same.
  EXPECT_EQ(set_current_capture(a), nullptr);
  EXPECT_EQ(set_current_capture(b), a);
  EXPECT_EQ(set_current_capture(nullptr), b);
  EXPECT_EQ(current_capture(), nullptr);
}

TEST(Capture, TakeMovesTheBytesOutAndLaterWritesStartAfresh) {
  CaptureBuffer buffer;
  buffer.append("first ");
  buffer.append("part");
  EXPECT_EQ(buffer.take(), "first part");
  EXPECT_EQ(buffer.copy(), "");
  // An append after take lands in the emptied buffer, so the second take must not repeat "first
  // part".
  buffer.append("late");
  EXPECT_EQ(buffer.take(), "late");
}

TEST(ThreadName, ALastingNameAndAnOwnedNameReplaceEachOther) {
  std::string shown[3];
  // A thread of its own keeps these names off the thread that runs the tests.
  std::thread named([&] {
    const std::string owned = "owned name";
    // A string literal lives as long as the program, which satisfies the lifetime rule for lasting
    // names. All 38 bytes must come back, whatever length the OS name may have.
    set_lasting_thread_name("a_check_name_longer_than_fifteen_bytes");
    shown[0] = thread_display_name();
    set_thread_name(owned);
    shown[1] = thread_display_name();
    set_lasting_thread_name("again");
    shown[2] = thread_display_name();
  });
  named.join();
  EXPECT_EQ(shown[0], "a_check_name_longer_than_fifteen_bytes");
  EXPECT_EQ(shown[1], "owned name");
  EXPECT_EQ(shown[2], "again");
}

TEST(CurrentCheck, NamesTheCheckOfItsThreadForItsLifetime) {
  EXPECT_EQ(current_check_name(), "");
  {
    const CurrentCheck outer("outer_check");
    EXPECT_EQ(current_check_name(), "outer_check");
    std::string seen_by_other = "unset";
    std::thread([&] { seen_by_other = std::string(current_check_name()); }).join();
    EXPECT_EQ(seen_by_other, "") << "the name belongs to one thread";
    {
      // The inner name hides the outer one until this block ends, when the destructor brings the
      // outer name back.
      const CurrentCheck inner("inner_check");
      EXPECT_EQ(current_check_name(), "inner_check");
    }
    EXPECT_EQ(current_check_name(), "outer_check");
  }
  EXPECT_EQ(current_check_name(), "");
}

TEST(Stop, OneWordingWrittenAndKeptForTheThreadOnce) {
  EXPECT_EQ(stop_line("tool", 1, "ZELVANE_TOOL_TIMEOUT"),
            "the tool was stopped after 1 second (ZELVANE_TOOL_TIMEOUT)\n");
  EXPECT_EQ(stop_line("check", 30, "CHECK_TIMEOUT"),
            "the check was stopped after 30 seconds (CHECK_TIMEOUT)\n");
  const CaptureTarget buffer = std::make_shared<CaptureBuffer>();
  std::string kept_elsewhere = "unset";
  std::thread([&] {
    const CaptureTarget previous = set_current_capture(buffer);
    note_stop(stop_line("tool", 2, "LIMIT"));
    set_current_capture(previous);
  }).join();
  // Runs on a different thread from the one that noted the stop, so it must find nothing.
  std::thread([&] { kept_elsewhere = take_stop(); }).join();
  // take also empties the buffer, ready for the second stop below.
  EXPECT_EQ(buffer->take(), "the tool was stopped after 2 seconds (LIMIT)\n");
  EXPECT_EQ(kept_elsewhere, "") << "the stop belongs to the thread that noted it";

  const CaptureTarget previous = set_current_capture(buffer);
  note_stop(stop_line("tool", 3, "LIMIT"));
  set_current_capture(previous);
  // The kept line has lost its line feed, unlike the one written to the buffer.
  EXPECT_EQ(take_stop(), "the tool was stopped after 3 seconds (LIMIT)");
  EXPECT_EQ(take_stop(), "") << "taken once";
}

}  // namespace
}  // namespace check
