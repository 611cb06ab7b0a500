/*
 * Checks how run_process reports signals, time limits, exit codes, removed variables and a failed
 * start on POSIX systems. Most tests steer one fake program through environment variables in the
 * spec and then compare the returned fields. The setenv and ignore_sigpipe calls act on the test
 * process itself, so what they leave behind is visible to later tests in the same process.
 */
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/process.hpp"
#include "platform/system.hpp"
#include "testing/run_program.hpp"

namespace platform {
namespace {

ProcessSpec fake_spec(std::vector<std::pair<std::string, std::optional<std::string>>> env) {
  ProcessSpec spec;
  spec.program = zl_testing::build_path("fake-zelvane");
  spec.env_changes = std::move(env);
  return spec;
}

TEST(RunProcessPosix, AChildEndedByASignalHasNoExitCode) {
  // 9 is SIGKILL. A child ended by a signal has no exit status, so exit_code must be empty rather
  // than 0.
  auto run = run_process(fake_spec({{"FAKE_ZELVANE_SIGNAL", "9"}}));
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  EXPECT_EQ(run->exit_code, std::nullopt);
  EXPECT_EQ(run->signal, SIGKILL);
}

TEST(RunProcessPosix, ChildGetsDefaultSignalDispositions) {
  // This process ignores SIGPIPE; the child must not inherit that.
  ignore_sigpipe();
  // 13 is SIGPIPE. Had the child inherited the ignored disposition, the signal would do nothing
  // and the run would end with an exit code instead.
  auto run = run_process(fake_spec({{"FAKE_ZELVANE_SIGNAL", "13"}}));
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  EXPECT_EQ(run->exit_code, std::nullopt);
  EXPECT_EQ(run->signal, SIGPIPE);
}

TEST(RunProcessPosix, PipesHeldOutsideTheKilledGroupDoNotHoldTheRun) {
  // The grandchild leaves the process group, so the kill misses it and it
  // keeps both pipes open for a minute; the run still ends soon after the
  // limit, with what was read until then.
  ProcessSpec spec = fake_spec({{"FAKE_ZELVANE_CHILD_DELAY_MS", "60000"},
                                {"FAKE_ZELVANE_CHILD_NEW_SESSION", "1"},
                                {"FAKE_ZELVANE_STDOUT", "partial"},
                                {"FAKE_ZELVANE_DELAY_MS", "60000"}});
  spec.time_limit = std::chrono::milliseconds(200);
  auto run = run_process(spec);
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->exit_code, std::nullopt);
  EXPECT_EQ(run->stdout_bytes, "partial");
}

TEST(RunProcessPosix, ExitCodeIsTheLowByte) {
  // 255 is the largest value an eight-bit exit status can hold; read as a signed byte it would
  // come back as -1.
  auto run = run_process(fake_spec({{"FAKE_ZELVANE_EXIT", "255"}}));
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  EXPECT_EQ(run->exit_code, 255);
}

TEST(RunProcessPosix, InheritedVariablesCanBeRemovedForTheChild) {
  ASSERT_EQ(::setenv("FAKE_ZELVANE_STDERR", "inherited", 1), 0);
  auto kept = run_process(fake_spec({}));
  auto removed = run_process(fake_spec({{"FAKE_ZELVANE_STDERR", std::nullopt}}));
  ::unsetenv("FAKE_ZELVANE_STDERR");
  // The variable is already unset here, so the early return of a failed ASSERT cannot leave it set
  // for later tests.
  ASSERT_TRUE(kept.ok());
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(kept->stderr_bytes, "inherited");
  EXPECT_EQ(removed->stderr_bytes, "");
  EXPECT_EQ(get_env("FAKE_ZELVANE_STDERR").state, EnvValue::State::Absent);
}

TEST(RunProcessPosix, MissingExecutableReportsEnoent) {
  ProcessSpec spec;
  spec.program = "/nonexistent/zl-no-such-program";
  auto run = run_process(spec);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().error.debug(),
            R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })");
}

}  // namespace
}  // namespace platform
