#include "runner/run/isolate.hpp"

#include <gtest/gtest.h>

#include "platform/system.hpp"

namespace runner {
namespace {

struct EndCase {
  platform::ChildEnd end;
  std::optional<std::uint32_t> crash_code;
  std::string line;
};

TEST(ChildEndLine, NamesHowTheProcessEnded) {
  using Kind = platform::ChildEnd::Kind;
  std::vector<EndCase> cases = {
      {{Kind::Exited, 3},
       std::nullopt,
       "the check's process exited with status 3 before the check finished\n"},
      {{Kind::Exited, 0},
       std::nullopt,
       "the check's process exited with status 0 before the check finished\n"},
      {{Kind::Exited, 0xC0000005u},
       0xC0000005u,
       "the check's process ended with exception 0xC0000005 (EXCEPTION_ACCESS_VIOLATION)\n"},
      // A stack overflow whose filter could not run: the code alone tells.
      {{Kind::Exited, 0xC00000FDu},
       std::nullopt,
       "the check's process ended with exception 0xC00000FD (EXCEPTION_STACK_OVERFLOW)\n"},
      // A reported exception without a common name keeps only its code.
      {{Kind::Exited, 0xE06D7363u},
       0xE06D7363u,
       "the check's process ended with exception 0xE06D7363\n"},
      // An exit status that is not a known exception stays an exit.
      {{Kind::Exited, 0xC0001234u},
       std::nullopt,
       "the check's process exited with status 3221230132 before the check finished\n"},
  };
  if (platform::path_separator() == '/') {
    cases.push_back(
        {{Kind::Signaled, 11}, std::nullopt, "the check's process ended by signal 11 (SIGSEGV)\n"});
    cases.push_back({{Kind::Signaled, 6}, 6u, "the check's process ended by signal 6 (SIGABRT)\n"});
  }
  for (const EndCase& c : cases) EXPECT_EQ(child_end_line(c.end, c.crash_code), c.line);
}

TEST(TimeoutLine, CountsSeconds) {
  EXPECT_EQ(timeout_line(1), "the check was stopped after 1 second (CHECK_TIMEOUT)\n");
  EXPECT_EQ(timeout_line(30), "the check was stopped after 30 seconds (CHECK_TIMEOUT)\n");
}

}  // namespace
}  // namespace runner
