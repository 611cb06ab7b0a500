/*
 * Runs a fake program through run_process and checks complete output, exact arguments and
 * environment, start errors, time limits and the separation of concurrent runs. Variables in the
 * spec's env_changes choose what the fake does; its output, exit code or record file then shows
 * what reached it. Success is tested before the result is dereferenced, because a failed run
 * carries a ProcessError and no output. The last test compares quote_windows_argument with a table
 * and starts no process.
 */
#include "platform/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace platform {
namespace {

ProcessSpec fake_spec(std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
  ProcessSpec spec;
  spec.program = zl_testing::build_path("fake-zelvane");
  spec.env_changes = std::move(env);
  return spec;
}

// filler_ok: the fake tool's filler is `fill` with a line feed every 64 bytes.
bool filler_ok(const std::string& bytes, char fill) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each row is 63 fill bytes and a line feed: index 62 holds the fill, 63 the line feed, 64 the
    // fill again. An empty or shortened string passes too, so callers must check the size
    // separately.
    char expected = (i % 64 == 63) ? '\n' : fill;
    if (bytes[i] != expected) return false;
  }
  return true;
}

TEST(RunProcess, FloodingBothStreamsCompletesWithEveryByte) {
  // Both sizes are several MiB, more than a pipe holds. A runner that read one stream to its end
  // before touching the other would leave the child blocked on the full pipe. The odd 17 and 3
  // bytes make the last row incomplete.
  constexpr std::size_t kOut = 6 * 1024 * 1024 + 17;
  constexpr std::size_t kErr = 5 * 1024 * 1024 + 3;
  auto run = run_process(fake_spec({{"FAKE_ZELVANE_STDOUT_BYTES", std::to_string(kOut)},
                                    {"FAKE_ZELVANE_STDERR_BYTES", std::to_string(kErr)}}));
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  EXPECT_EQ(run->exit_code, 0);
  // The sizes are asserted first because filler_ok would accept output that was merely cut short.
  ASSERT_EQ(run->stdout_bytes.size(), kOut);
  ASSERT_EQ(run->stderr_bytes.size(), kErr);
  EXPECT_TRUE(filler_ok(run->stdout_bytes, 'o'));
  EXPECT_TRUE(filler_ok(run->stderr_bytes, 'e'));
}

TEST(RunProcess, OutputSizesAtBufferBoundariesArriveWhole) {
  // The sizes sit on and next to powers of two, where a read loop or a growing buffer is most
  // likely to lose or repeat a byte. Size 0 checks that a stream closed without data gives an
  // empty string; the largest is 4194305 bytes.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{65536},
        std::size_t{65537}, std::size_t{1} << 20, (std::size_t{1} << 22) + 1}) {
    auto run = run_process(fake_spec({{"FAKE_ZELVANE_STDOUT_BYTES", std::to_string(size)}}));
    ASSERT_TRUE(run.ok()) << run.error().error.debug();
    EXPECT_EQ(run->stdout_bytes.size(), size);
    EXPECT_TRUE(filler_ok(run->stdout_bytes, 'o')) << size;
    EXPECT_EQ(run->stderr_bytes, "") << size;
  }
}

TEST(RunProcess, ExactBytesAndExitCodeComeBack) {
  // Invalid UTF-8 cannot travel through a (UTF-16) Windows environment: it
  // comes from a file.
  std::string file = join_path(zl_testing::make_temp_dir("zl-plat-out-"), "out.bin");
  // The literal is split after \xFF because a hex escape takes every hex digit that follows, and B
  // is one. The file holds five bytes, and the CR LF pair must come back untranslated.
  ASSERT_TRUE(write_file_nofollow(file,
                                  "A\xFF"
                                  "B\r\n")
                  .ok());
  auto run = run_process(fake_spec({{"FAKE_ZELVANE_STDOUT_FILE", file},
                                    {"FAKE_ZELVANE_STDERR", "only on stderr"},
                                    {"FAKE_ZELVANE_EXIT", "3"}}));
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->signal, std::nullopt);
  EXPECT_EQ(run->stdout_bytes,
            "A\xFF"
            "B\r\n");
  EXPECT_EQ(run->stderr_bytes, "only on stderr");
}

TEST(RunProcess, ArgumentsArriveIntactAndWorkingDirectoryIsHonoured) {
  std::string dir = zl_testing::make_temp_dir("zl-plat-args-");
  std::string record = join_path(dir, "record.txt");
  // The list concentrates on what a Windows command line can garble: empty arguments, blanks,
  // quotes, and backslashes before a quote or at the end. No argument may contain a line feed,
  // since the record is compared line by line.
  const std::vector<std::string> args = {
      "lint",
      "--json",
      "with space",
      "",
      "quote\"inside",
      "trailing\\",
      "two trailing\\\\",
      "back\\\\\"slash quote",
      "\\\\server\\share",
      "tab\there",
      " lead",
      "\"",
      "\\",
      "é ☃ 😀",
      "a\\b c\\",
  };
  ProcessSpec spec = fake_spec({{"FAKE_ZELVANE_RECORD", record}});
  spec.args = args;
  spec.working_dir = dir;
  auto run = run_process(spec);
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  ASSERT_EQ(run->exit_code, 0) << run->stderr_bytes;

  std::string expected;
  // An empty argument still yields its own line, "arg " with nothing after it, so a dropped
  // argument shows up as a missing line.
  for (const auto& arg : args) expected += "arg " + arg + "\n";
  expected += "cwd " + dir + "\nmanifest absent\n";
  auto text = read_file(record);
  ASSERT_TRUE(text.ok()) << text.error().debug();
  EXPECT_EQ(*text, expected);
}

TEST(RunProcess, EnvironmentChangesReachOnlyTheChild) {
  // The last change of a name wins; nullopt removes.
  auto run = run_process(fake_spec({{"FAKE_ZELVANE_STDOUT", "first"},
                                    {"FAKE_ZELVANE_STDERR", "gone"},
                                    {"FAKE_ZELVANE_STDOUT", "second é"},
                                    {"FAKE_ZELVANE_STDERR", std::nullopt}}));
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  EXPECT_EQ(run->stdout_bytes, "second é");
  EXPECT_EQ(run->stderr_bytes, "");
  EXPECT_FALSE(get_env("FAKE_ZELVANE_STDOUT").present());
}

TEST(RunProcess, MissingExecutableIsAStartErrorOfKindNotFound) {
  ProcessSpec spec;
  spec.program = zl_testing::build_path("no-such-program");
  auto run = run_process(spec);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().stage, ProcessError::Stage::Start);
  // Kind and shape are compared instead of the debug text, because the system's message differs
  // between platforms.
  EXPECT_EQ(run.error().error.kind(), ErrorKind::NotFound) << run.error().error.debug();
  EXPECT_EQ(run.error().error.shape(), IoError::Shape::Os);
}

TEST(RunProcess, MissingWorkingDirectoryIsAStartError) {
  ProcessSpec spec = fake_spec();
  // The parent directory is newly made, so "absent" cannot exist in it. The program is the usual
  // fake, which leaves the working directory as the reason for the failure.
  spec.working_dir = join_path(zl_testing::make_temp_dir("zl-plat-cwd-"), "absent");
  auto run = run_process(spec);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().stage, ProcessError::Stage::Start);
}

TEST(RunProcess, ConcurrentRunsDoNotHoldEachOthersPipesOpen) {
  // A slow child started while quick runs create their pipes must not inherit
  // their writing ends: otherwise a quick run would only see end of file when
  // the slow child exits.
  using Clock = std::chrono::steady_clock;
  // Only the flag and the counter are atomic. The two time points and quick_failure are each
  // written by one thread and read after both joins, which order those accesses.
  std::atomic<bool> slow_started{false};
  Clock::time_point slow_end;
  Clock::time_point quick_end;
  std::atomic<int> slow_ok{0};
  std::string quick_failure;

  std::thread quick([&] {
    while (!slow_started.load()) std::this_thread::yield();
    for (int i = 0; i < 8; ++i) {
      auto run = run_process(fake_spec({{"FAKE_ZELVANE_STDOUT", "quick"}}));
      if (!run.ok() || run->stdout_bytes != "quick") quick_failure = "quick run failed";
    }
    quick_end = Clock::now();
  });
  std::thread slow([&] {
    // The flag is raised before any child is started, so the quick runs overlap with the starts
    // instead of following them.
    slow_started.store(true);
    // Several slow children, so that some start while a quick run's pipes exist.
    std::vector<std::thread> children;
    for (int i = 0; i < 3; ++i) {
      children.emplace_back([&] {
        auto run = run_process(fake_spec({{"FAKE_ZELVANE_DELAY_MS", "8000"}}));
        if (run.ok() && run->exit_code == 0) slow_ok.fetch_add(1);
      });
    }
    for (auto& t : children) t.join();
    slow_end = Clock::now();
  });
  quick.join();
  slow.join();
  EXPECT_EQ(quick_failure, "");
  EXPECT_EQ(slow_ok.load(), 3);
  EXPECT_LT(quick_end, slow_end);
  // The children sleep for 8000 ms while the quick runs should need far less. If a slow child held
  // a quick run's pipe, that run would last until the child exited and the gap would shrink to
  // almost nothing.
  EXPECT_GT(std::chrono::duration_cast<std::chrono::milliseconds>(slow_end - quick_end).count(),
            1000);
}

TEST(RunProcess, TimeLimitEndsTheChildAndWhatItStarted) {
  // Each child below would run for a minute; the limit ends the run, the
  // output written before stays, and no exit code is reported.
  struct Case {
    const char* label;
    const char* setting;
  };
  for (const Case& c : {Case{"child sleeps", "FAKE_ZELVANE_DELAY_MS"},
                        Case{"grandchild holds the pipes", "FAKE_ZELVANE_CHILD_DELAY_MS"}}) {
    ProcessSpec spec = fake_spec(
        {{c.setting, "60000"}, {"FAKE_ZELVANE_STDOUT", "before"}, {"FAKE_ZELVANE_EXIT", "3"}});
    // The limit is a 200th of the 60000 ms delay, yet the fake must start and write "before"
    // within it. A much smaller value could cut that output off on a loaded machine.
    spec.time_limit = std::chrono::milliseconds(300);
    auto run = run_process(spec);
    ASSERT_TRUE(run.ok()) << c.label << ": " << run.error().error.debug();
    EXPECT_TRUE(run->timed_out) << c.label;
    EXPECT_EQ(run->exit_code, std::nullopt) << c.label;
    // The signal stays empty as well, so timed_out alone tells the caller how the run ended; the
    // requested exit code 3 must not appear either.
    EXPECT_EQ(run->signal, std::nullopt) << c.label;
    EXPECT_EQ(run->stdout_bytes, "before") << c.label;
  }
}

TEST(RunProcess, RunWithinItsTimeLimitIsUntouched) {
  ProcessSpec spec = fake_spec({{"FAKE_ZELVANE_STDOUT", "done"}, {"FAKE_ZELVANE_EXIT", "4"}});
  // Two minutes is far more than the run needs, so the limit must neither fire nor alter the exit
  // code and output.
  spec.time_limit = std::chrono::milliseconds(120000);
  auto run = run_process(spec);
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->exit_code, 4);
  EXPECT_EQ(run->stdout_bytes, "done");
}

TEST(QuoteWindowsArgument, FollowsTheRuntimeParserRules) {
  // Quotes are added only for an empty argument, a blank or a quote inside, so a path with plain
  // backslashes stays as it is. Backslashes are doubled only before a quote, including the closing
  // one: a\"b becomes "a\\\"b", and two trailing backslashes become four once the argument is
  // quoted.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"with space", "\"with space\""},
      {"tab\there", "\"tab\there\""},
      {"quote\"inside", "\"quote\\\"inside\""},
      {"back\\slash", "back\\slash"},
      {"trailing\\", "trailing\\"},
      {"space and trailing\\", "\"space and trailing\\\\\""},
      {"two trailing\\\\", "\"two trailing\\\\\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\"", "\"\\\"\""},
      {"C:\\Program Files\\x.exe", "\"C:\\Program Files\\x.exe\""},
  };
  for (const auto& [arg, quoted] : cases) {
    EXPECT_EQ(quote_windows_argument(arg), quoted) << arg;
  }
}

}  // namespace
}  // namespace platform
