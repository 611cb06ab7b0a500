/*
 * Exercises the POSIX system facts against real process state: environment variables are set and
 * removed around the calls, a thread is started to carry a name, and a child is forked and watched
 * as it ends. The command line is checked twice, once in this process against /proc and once in a
 * fresh run of the test program with chosen arguments. In that run an environment variable turns
 * CommandLineChild from a skipped test into a printer, and the parent searches its standard output
 * for the bracketed result. The environment is shared by the whole process, so tests that change
 * it put it back.
 */
#include <pthread.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/internal/posix_support.hpp"
#include "platform/stdio.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace platform {
namespace {

TEST(SystemPosix, GetEnvReadsValuesAndRejectsInvalidUtf8) {
  ASSERT_EQ(::setenv("ZL_PLAT_TEST_VALUE", "caf\xC3\xA9", 1), 0);
  ASSERT_EQ(::setenv("ZL_PLAT_TEST_EMPTY", "", 1), 0);
  ASSERT_EQ(::setenv("ZL_PLAT_TEST_BAD",
                     "a\xFF"
                     "b",
                     1),
            0);
  EnvValue value = get_env("ZL_PLAT_TEST_VALUE");
  EnvValue empty = get_env("ZL_PLAT_TEST_EMPTY");
  EnvValue bad = get_env("ZL_PLAT_TEST_BAD");
  ::unsetenv("ZL_PLAT_TEST_VALUE");
  ::unsetenv("ZL_PLAT_TEST_EMPTY");
  ::unsetenv("ZL_PLAT_TEST_BAD");

  EXPECT_EQ(value.state, EnvValue::State::Value);
  EXPECT_EQ(value.value, "caf\xC3\xA9");
  // A variable set to nothing still counts as present; only the state tells it from an absent one,
  // whose value is empty too.
  EXPECT_EQ(empty.state, EnvValue::State::Value);
  EXPECT_EQ(empty.value, "");
  EXPECT_EQ(bad.state, EnvValue::State::NotText);
  EXPECT_FALSE(bad.present());
}

TEST(SystemPosix, TempDirIsTmpdirElseSlashTmp) {
  const char* saved = ::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the text that getenv pointed to. Afterwards `saved`
  // is only compared with null.
  std::string restore = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(temp_dir(), "/some/where");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temp_dir(), "/tmp");
  if (saved != nullptr) ::setenv("TMPDIR", restore.c_str(), 1);
}

TEST(SystemPosix, JoinPathTreatsOnlySlashAsSeparator) {
  EXPECT_EQ(join_path("/tmp/", "x"), "/tmp/x");
  EXPECT_EQ(join_path("/tmp", "x"), "/tmp/x");
  // On POSIX a backslash is an ordinary file name character, so a slash is still added after it.
  EXPECT_EQ(join_path("a\\", "x"), "a\\/x");
}

TEST(SystemPosix, ThreadNameIsCutToFifteenBytesAtACharacterBoundary) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"main", "main"},
      {"exactly15bytes!", "exactly15bytes!"},
      {"lint_clean_manifest_exits_zero", "lint_clean_mani"},
      // A two-byte character at bytes 14..15 would be split: it is dropped.
      {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
  };
  for (const auto& c : cases) {
    char read_back[64] = {};
    // A short-lived thread takes the name, so the test runner's own thread keeps its name. The
    // join comes before read_back is checked.
    std::thread([&] {
      set_os_thread_name(c.name);
      pthread_getname_np(pthread_self(), read_back, sizeof read_back);
    }).join();
    EXPECT_EQ(std::string(read_back), c.expected);
  }
}

// Runs inside a child copy of this test program (see the next test): prints
// what command_line() returns.
TEST(SystemPosix, CommandLineChild) {
  if (!get_env("ZL_PLAT_COMMAND_LINE_CHILD").present()) GTEST_SKIP() << "child only";
  auto args = command_line();
  std::string out;
  if (args.ok()) {
    out = "ok " + std::to_string(args->size()) + " " + args->back();
  } else {
    out = "invalid " + std::to_string(args.error().index) + " " + args.error().lossy;
  }
  // The brackets mark both ends of the result, so the parent's substring search cannot match a
  // longer last argument or be confused by the test framework's own output.
  ASSERT_TRUE(write_stdout("[" + out + "]").ok());
}

TEST(SystemPosix, CommandLineIsWhatTheKernelRecorded) {
  auto args = command_line();
  ASSERT_TRUE(args.ok());
  const std::vector<std::string> recorded = internal::proc_command_line();
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(*args, recorded);
}

TEST(SystemPosix, CommandLineReportsAnInvalidArgumentByIndex) {
  const std::string self = zl_testing::build_path("platform_tests");
  const zl_testing::EnvChanges env = {{"ZL_PLAT_COMMAND_LINE_CHILD", "1"}};
  // Four arguments: the program path, the filter, the empty string and the accented word. The
  // count shows that the empty one is kept.
  auto good = zl_testing::run_program(
      self, {"--gtest_filter=SystemPosix.CommandLineChild", "", "caf\xC3\xA9"}, env);
  EXPECT_THAT(good.stdout_bytes, ::testing::HasSubstr("[ok 4 caf\xC3\xA9]"));
  // The program path is 0, the filter 1 and "x" 2, so the bad argument has index 3; its 0xFF byte
  // comes back as U+FFFD.
  auto bad = zl_testing::run_program(self,
                                     {"--gtest_filter=SystemPosix.CommandLineChild", "x",
                                      "a\xFF"
                                      "b"},
                                     env);
  EXPECT_THAT(bad.stdout_bytes, ::testing::HasSubstr("[invalid 3 a\xEF\xBF\xBD"
                                                     "b]"));
}

TEST(SystemPosix, ProcessRunningTellsAnEndedChildFromALiveOne) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips exit handlers and the flushing of inherited stdio buffers, and keeps the child
  // from running the remaining tests.
  if (child == 0) ::_exit(0);
  // Not yet waited for, the child exists (as a zombie at least).
  EXPECT_TRUE(process_running(static_cast<std::uint32_t>(child)));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // waitpid has removed the zombie, so kill() now fails with ESRCH, the one error that
  // process_running takes as ended.
  EXPECT_FALSE(process_running(static_cast<std::uint32_t>(child)));
  EXPECT_TRUE(process_running(static_cast<std::uint32_t>(::getppid())));
  // Ids kill() would read as process groups are never judged ended.
  EXPECT_TRUE(process_running(0));
  // One more than INT_MAX. The next id would become -1 as a pid_t, which kill() reads as every
  // process it may signal.
  EXPECT_TRUE(process_running(0x80000000u));
  EXPECT_TRUE(process_running(0xFFFFFFFFu));
}

TEST(SystemPosix, SplitPathCutsAtTheLastSlashOnly) {
  EXPECT_EQ(split_path("/tmp/out/report.xml").dir, "/tmp/out/");
  EXPECT_EQ(split_path("/tmp/out/report.xml").name, "report.xml");
  // The cut keeps the slash in `dir`, so a file in the root yields "/" and not an empty directory.
  EXPECT_EQ(split_path("/report.xml").dir, "/");
  EXPECT_EQ(split_path("a\\b.xml").dir, "");
  EXPECT_EQ(split_path("a\\b.xml").name, "a\\b.xml");
  EXPECT_EQ(split_path("C:b.xml").name, "C:b.xml");
}

}  // namespace
}  // namespace platform
