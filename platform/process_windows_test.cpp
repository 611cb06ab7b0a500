/*
 * Starts child programs through run_process and checks results particular to Windows: exit codes,
 * start errors and environment names. Tests steer the fake child through variables that fake_spec
 * puts into env_changes, where nullopt removes one. The last test also changes this process's own
 * environment, which the child inherits.
 */
#include <windows.h>

#include <gtest/gtest.h>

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

TEST(RunProcessWindows, ExitCodeIsTakenBitForBitAsSigned) {
  auto run = run_process(fake_spec({{"FAKE_ZELVANE_EXIT", "3221225477"}}));
  ASSERT_TRUE(run.ok()) << run.error().error.debug();
  // 3221225477 exceeds the signed 32-bit range, so the same bits read as 3221225477 - 4294967296 =
  // -1073741819.
  EXPECT_EQ(run->exit_code, -1073741819);
  EXPECT_EQ(run->signal, std::nullopt);
}

TEST(RunProcessWindows, MissingExecutableIsOsError2) {
  ProcessSpec spec;
  spec.program = zl_testing::build_path("no-such-program");
  auto run = run_process(spec);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().stage, ProcessError::Stage::Start);
  EXPECT_EQ(run.error().error.os_code(), 2);
  EXPECT_EQ(run.error().error.debug().rfind(R"(Os { code: 2, kind: NotFound, message: ")", 0), 0u)
      << run.error().error.debug();
}

TEST(RunProcessWindows, InheritedVariablesCanBeRemovedCaseInsensitively) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"FAKE_ZELVANE_STDERR", L"inherited"));
  auto kept = run_process(fake_spec({}));
  auto removed = run_process(fake_spec({{"fake_zelvane_stderr", std::nullopt}}));
  // Cleared before the assertions, since a failing ASSERT returns at once and would leave the
  // variable set for later tests.
  SetEnvironmentVariableW(L"FAKE_ZELVANE_STDERR", nullptr);
  ASSERT_TRUE(kept.ok());
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(kept->stderr_bytes, "inherited");
  EXPECT_EQ(removed->stderr_bytes, "");
}

}  // namespace
}  // namespace platform
