// Whole-program tests of the lint checks' reports that show Windows exit
// statuses: a process exit code is 32 bits wide and a status with the top
// bit set reads as a negative code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/lint_checks.hpp"
#include "testing/lint_program.hpp"

namespace zl_testing {
namespace {

TEST_F(LintChecks, WindowsExitStatuses) {
  expect_reports({
      {"clean exit code -1", kClean, fake_output(kGoodText, "4294967295"),
       lint_where(kCleanExit, kClean), equality("Some(-1)", "Some(0)")},
      {"json access violation status", kJson, fake_output(json_report(), "3221225477"),
       lint_where(kJsonExit, kJson), equality("Some(-1073741819)", "Some(1)")},
  });
}

}  // namespace
}  // namespace zl_testing
