/*
 * Exercises the failure report from raising to final bytes: its layout, its destination, the note
 * that may appear once, the thread names and the backtrace modes. Most tests raise a failure
 * inside capture_failure, which swaps in a buffer for the calling thread and returns both the
 * exception and the text. Mode and note are shared by the whole process, so the fixture resets
 * them around each test. The backtrace tests enter through run_check_body, because short mode ends
 * its frames there.
 */
#include "check/public_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "check/capture.hpp"
#include "check/internal/failure_state.hpp"
#include "platform/system.hpp"

namespace check {
namespace {

constexpr std::string_view kNote =
    "note: run with `CHECK_BACKTRACE=1` environment variable to display a backtrace\n";

// CapturedFailure runs `body` with a fresh capture buffer as the thread's
// target and returns the raised failure and the captured bytes.
struct Captured {
  // Empty when the body returned without a failure.
  std::optional<CheckFailure> failure;
  std::string bytes;
};

template <class F>
Captured capture_failure(F&& body) {
  auto buffer = std::make_shared<CaptureBuffer>();
  CaptureTarget previous = set_current_capture(buffer);
  Captured result;
  try {
    body();
  } catch (const CheckFailure& failure) {
    result.failure = failure;
  }
  set_current_capture(previous);
  result.bytes = buffer->copy();
  return result;
}

// Uses the id of the calling thread, so it has to be called on the thread that raised the failure.
std::string header(std::string_view name, std::string_view where) {
  return "\nthread '" + std::string(name) + "' (" + std::to_string(platform::current_thread_id()) +
         ") panicked at " + std::string(where) + ":\n";
}

class FailureReportTest : public ::testing::Test {
 protected:
  void SetUp() override { internal::reset_failure_state_for_testing(BacktraceMode::Off); }
  // Needed as well as SetUp: a test that switched backtraces on would otherwise leave them on for
  // later tests in the same process.
  void TearDown() override { internal::reset_failure_state_for_testing(BacktraceMode::Off); }
};

TEST_F(FailureReportTest, LayoutWithNoteOnlyOnTheFirstReport) {
  std::string bytes;
  // Runs on a thread of its own so that the name set here does not stick to the test runner's
  // thread.
  std::thread worker([&] {
    set_thread_name("lint_emits_deterministic_findings_and_exits_nonzero");
    const SourceLocation where{"tests/lint.cpp", 78, 5};
    const Captured first = capture_failure([&] {
      raise_failure("assertion `left == right` failed: x\n  left: Some(0)\n right: Some(1)", where);
    });
    // Leaves only the lambda when it fails, so the join below still happens.
    ASSERT_TRUE(first.failure.has_value());
    EXPECT_EQ(first.failure->location.line, 78u);
    EXPECT_EQ(first.failure->location.column, 5u);
    EXPECT_EQ(first.failure->location.file, "tests/lint.cpp");
    EXPECT_EQ(first.bytes,
              header("lint_emits_deterministic_findings_and_exits_nonzero", "tests/lint.cpp:78:5") +
                  "assertion `left == right` failed: x\n  left: Some(0)\n right: Some(1)\n" +
                  std::string(kNote));
    // The full comparison proves that the note is gone: the first report used it up, and the
    // second ends with its message.
    const Captured second = capture_failure([&] { raise_failure("again", {"f", 1, 2}); });
    EXPECT_EQ(second.bytes,
              header("lint_emits_deterministic_findings_and_exits_nonzero", "f:1:2") + "again\n");
  });
  worker.join();
}

TEST_F(FailureReportTest, NoteAppearsOnceAcrossConcurrentFailures) {
  constexpr int kThreads = 6;
  std::vector<std::string> outputs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread writes only its own element of a vector that is already full size, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    threads.emplace_back([&outputs, i] {
      outputs[i] = capture_failure([] { raise_failure("boom", {"tests/lint.cpp", 1, 1}); }).bytes;
    });
  }
  for (auto& t : threads) t.join();
  int notes = 0;
  for (const std::string& out : outputs) {
    EXPECT_THAT(out, ::testing::HasSubstr("' ("));
    EXPECT_THAT(out, ::testing::HasSubstr(") panicked at tests/lint.cpp:1:1:\nboom\n"));
    EXPECT_THAT(out, ::testing::StartsWith("\nthread '<unnamed>' ("));
    // Which thread gets the note depends on timing, so only the sum over all six reports is fixed.
    if (out.ends_with(kNote)) ++notes;
  }
  EXPECT_EQ(notes, 1);
}

TEST_F(FailureReportTest, LongReportIsWrittenCompletely) {
  // At 3022 bytes this exceeds the 512-byte compose buffer and takes the path that writes header,
  // message and line feed separately. The inner line feed has to come through unchanged.
  const std::string message = "assertion failed: " + std::string(3000, 'x') + "\nend";
  const Captured c = capture_failure([&] { raise_failure(message, {"tests/lint.cpp", 9, 9}); });
  ASSERT_TRUE(c.failure.has_value());
  EXPECT_EQ(c.failure->message, message);
  EXPECT_THAT(c.bytes, ::testing::EndsWith(message + "\n" + std::string(kNote)));
  EXPECT_THAT(c.bytes, ::testing::HasSubstr(") panicked at tests/lint.cpp:9:9:\n"));
}

TEST_F(FailureReportTest, WithoutCaptureTheReportGoesToStandardError) {
  ::testing::internal::CaptureStderr();
  bool raised = false;
  try {
    // No capture target is set here, so the report falls through to standard error, which the test
    // framework is redirecting.
    raise_failure("to stderr", {"tests/lint.cpp", 3, 4});
  } catch (const CheckFailure&) {
    raised = true;
  }
  // Ends the redirection too, so it has to be reached even though a failure was raised; hence the
  // catch above.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(raised);
  EXPECT_THAT(err, ::testing::HasSubstr(") panicked at tests/lint.cpp:3:4:\nto stderr\n"));
  EXPECT_THAT(err, ::testing::EndsWith(std::string(kNote)));
}

TEST_F(FailureReportTest, MainThreadShowsAsMain) {
  // The test's own thread lives for the whole test, so no other thread can
  // reuse its id meanwhile.
  mark_main_thread();
  EXPECT_EQ(thread_display_name(), "main");
  std::string name;
  // Joined in the same statement, so name is complete before it is read and the threads never
  // touch it together.
  std::thread([&] { name = thread_display_name(); }).join();
  EXPECT_EQ(name, "<unnamed>");
  std::thread([&] {
    set_thread_name("worker");
    name = thread_display_name();
  }).join();
  EXPECT_EQ(name, "worker");
  // Back on the marked thread: the names given to other threads must not have changed this one.
  const Captured c = capture_failure([] { raise_failure("m", {"f", 1, 1}); });
  EXPECT_THAT(c.bytes, ::testing::StartsWith(header("main", "f:1:1")));
}

// Kept out of line so that it has a frame the backtrace tests can find.
[[gnu::noinline]] void failing_body() {
  raise_failure("deep", {"tests/lint.cpp", 5, 5});
}

// frame_lines: the numbered frame lines of a backtrace part.
std::vector<std::string> frame_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = bytes.find("stack backtrace:\n");
  if (at == std::string::npos) return lines;
  // Skips the 17 characters of the heading, its line feed included.
  at += 17;
  while (at < bytes.size()) {
    // Each line is expected to end in a line feed, the last one too, as reports do; the step to
    // the next line relies on it.
    const std::size_t end = bytes.find('\n', at);
    const std::string line = bytes.substr(at, end - at);
    // Keeps only lines such as "   0: name", which drops the marks for omitted frames and the
    // closing note.
    if (std::regex_search(line, std::regex("^ *[0-9]+: "))) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

TEST_F(FailureReportTest, ShortBacktraceStopsAtTheCheckAndFullShowsEverything) {
  internal::reset_failure_state_for_testing(BacktraceMode::Short);
  // The same body runs under both modes, so the two frame lists differ only by what short mode
  // leaves out.
  const Captured short_run = capture_failure([] { internal::run_check_body(&failing_body); });
  internal::reset_failure_state_for_testing(BacktraceMode::Full);
  const Captured full_run = capture_failure([] { internal::run_check_body(&failing_body); });

  EXPECT_THAT(short_run.bytes, ::testing::HasSubstr("deep\nstack backtrace:\n"));
  EXPECT_THAT(short_run.bytes,
              ::testing::EndsWith("note: Some details are omitted, run with "
                                  "`CHECK_BACKTRACE=full` for a verbose backtrace.\n"));
  // The closing note of short mode also starts with "note:", so the text looked for here is the
  // longer start of the other note.
  EXPECT_THAT(short_run.bytes, ::testing::Not(::testing::HasSubstr("note: run with")));
  EXPECT_THAT(full_run.bytes, ::testing::HasSubstr("deep\nstack backtrace:\n"));
  EXPECT_THAT(full_run.bytes, ::testing::Not(::testing::HasSubstr("note:")));

  const auto short_frames = frame_lines(short_run.bytes);
  const auto full_frames = frame_lines(full_run.bytes);
  // Short: failing_body alone (the machinery above it and everything from
  // run_check_body down are left out). Full: the whole stack of the test.
  EXPECT_GE(short_frames.size(), 1u);
  // Allows one frame besides failing_body, so the test does not depend on exactly how the stack
  // was walked.
  EXPECT_LE(short_frames.size(), 2u);
  // The full list also holds the machinery, run_check_body, the capturing lambda and the test
  // framework's frames, hence the wide margin.
  EXPECT_GT(full_frames.size(), short_frames.size() + 5);
  EXPECT_EQ(short_frames.front().substr(0, 6), "   0: ");
}

[[gnu::noinline]] void body_through_std_function() {
  std::function<void()> call = [] { failing_body(); };
  // Hide the target from the optimiser so the call really goes through the
  // library's invoker frame, whatever the optimisation level.
  asm volatile("" : : "r"(&call) : "memory");
  // The destructor of the local function object still has to run after this call, so it cannot
  // become a tail call and the frame stays on the stack.
  call();
}

TEST_F(FailureReportTest, ShortBacktraceNamesFramesAndMarksLeftOutLibraryFrames) {
  internal::reset_failure_state_for_testing(BacktraceMode::Short);
  const Captured c = capture_failure([] { internal::run_check_body(&body_through_std_function); });
  const auto frames = frame_lines(c.bytes);
  // Fatal, because front and back need frames to look at; the whole report is printed to show what
  // was there.
  ASSERT_GE(frames.size(), 2u) << c.bytes;
  // Frames run from the innermost outwards, so the function that raised comes first and the body
  // handed to run_check_body comes last.
  EXPECT_THAT(frames.front(), ::testing::HasSubstr("failing_body"));
  EXPECT_THAT(frames.back(), ::testing::HasSubstr("body_through_std_function"));
  // The calls through std::function between them are left out and counted.
  EXPECT_TRUE(std::regex_search(
      c.bytes, std::regex(R"(\n      \[\.\.\. omitted [0-9]+ frames? \.\.\.\]\n)")))
      << c.bytes;
  EXPECT_THAT(c.bytes, ::testing::Not(::testing::HasSubstr("raise_failure")));
  EXPECT_THAT(c.bytes, ::testing::Not(::testing::HasSubstr("run_check_body")));
}

TEST_F(FailureReportTest, BacktraceModeIsReadOnceFromTheEnvironment) {
  // With the variable unset in the test environment the mode is off; the
  // value stays for later calls.
  internal::reset_failure_state_for_testing(std::nullopt);
  // The expected mode holds only while the variable is absent, so any other state skips the test.
  if (platform::get_env("CHECK_BACKTRACE").state != platform::EnvValue::State::Absent) {
    GTEST_SKIP() << "CHECK_BACKTRACE is set in this environment";
  }
  EXPECT_EQ(backtrace_mode(), BacktraceMode::Off);
  // The second call answers from the stored mode and must agree with the first.
  EXPECT_EQ(backtrace_mode(), BacktraceMode::Off);
}

}  // namespace
}  // namespace check

namespace check::internal {
namespace {

TEST(BacktraceModeFrom, ReadsTheVariable) {
  using State = platform::EnvValue::State;
  struct Case {
    platform::EnvValue value;
    BacktraceMode mode;
  };
  // Absent and empty differ: an empty value counts as set and selects short mode. "FULL" does too,
  // since case matters.
  const Case cases[] = {
      {{State::Absent, ""}, BacktraceMode::Off},     {{State::Value, "0"}, BacktraceMode::Off},
      {{State::Value, "full"}, BacktraceMode::Full}, {{State::Value, "1"}, BacktraceMode::Short},
      {{State::Value, ""}, BacktraceMode::Short},    {{State::Value, "FULL"}, BacktraceMode::Short},
      {{State::NotText, ""}, BacktraceMode::Short},
  };
  for (const Case& c : cases) {
    // Prints the variable's text on a mismatch, because the compared modes alone do not tell which
    // row failed.
    EXPECT_EQ(backtrace_mode_from(c.value), c.mode) << c.value.value;
  }
}

}  // namespace
}  // namespace check::internal
