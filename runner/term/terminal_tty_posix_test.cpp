// Colour on a real terminal: the test runs itself again under `script`, which
// gives the child a pseudo-terminal as standard output, and once more with a
// pipe. The child opens the terminal the way the runner does and writes one
// green word when colour is on (automatic mode).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "runner/term/color_decision.hpp"
#include "runner/term/terminal_writer.hpp"
#include "testing/run_program.hpp"

namespace runner {
namespace {

constexpr const char* kChildSetting = "ZL_TERM_TTY_CHILD";

TEST(TerminalOnTty, ColourSequencesOnlyWhenStandardOutputIsATerminal) {
  if (std::getenv(kChildSetting) != nullptr) {
    auto writer = open_terminal();
    const bool color = color_enabled(ColorMode::Auto, false, platform::stdout_is_terminal());
    ASSERT_TRUE(write_colored(*writer, color, "DEMO-WORD", color::kGreen).ok());
    return;
  }
  if (!platform::path_exists("/usr/bin/script") ||
      !platform::path_exists("/lib/terminfo/x/xterm-256color")) {
    GTEST_SKIP() << "needs script(1) and the xterm-256color description";
  }
  const std::string self = zl_testing::build_path("term_tests");
  const std::vector<std::string> child_args = {"--gtest_filter=TerminalOnTty.*",
                                               "--gtest_color=no"};
  const zl_testing::EnvChanges env = {{kChildSetting, "1"},
                                      {"TERM", "xterm-256color"},
                                      {"TERMINFO", std::nullopt},
                                      {"TERMINFO_DIRS", std::nullopt}};

  std::string command = self;
  for (const std::string& arg : child_args) command += " " + arg;
  zl_testing::ProgramResult on_tty =
      zl_testing::run_program("/usr/bin/script", {"-qec", command, "/dev/null"}, env);
  ASSERT_EQ(on_tty.exit_code, 0) << on_tty.stdout_bytes << on_tty.stderr_bytes << on_tty.error;
  EXPECT_NE(on_tty.stdout_bytes.find("\x1b[32mDEMO-WORD\x1b(B\x1b[m"), std::string::npos)
      << on_tty.stdout_bytes;

  zl_testing::ProgramResult on_pipe = zl_testing::run_program(self, child_args, env);
  ASSERT_EQ(on_pipe.exit_code, 0) << on_pipe.stdout_bytes << on_pipe.error;
  EXPECT_NE(on_pipe.stdout_bytes.find("DEMO-WORD"), std::string::npos);
  EXPECT_EQ(on_pipe.stdout_bytes.find('\x1b'), std::string::npos) << on_pipe.stdout_bytes;
}

}  // namespace
}  // namespace runner
