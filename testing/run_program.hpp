// Whole-program test helpers: run a built executable with arguments, an
// environment change list and a working directory, and collect what it wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system.hpp"

namespace zl_testing {

struct ProgramResult {
  std::string stdout_bytes;
  std::string stderr_bytes;
  // Absent when the program could not be started or (POSIX) a signal ended it.
  std::optional<std::int32_t> exit_code;
  // Set when the program could not be started or read: the error's debug form.
  std::string error;
};

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// crashes_to_the_program: under AddressSanitizer a crash (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL) belongs to the sanitizer, which reports it and exits with
// status 1, so the program never sees the signal. The tests of how the
// program reports a check's crash hand those signals back to the program
// with this setting; other builds ignore it. Memory errors are still found.
inline std::pair<std::string, std::optional<std::string>> crashes_to_the_program() {
  return {"ASAN_OPTIONS",
          "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
          "allow_user_segv_handler=1"};
}

// count_of: how often `needle` occurs in `text`, counting occurrences that
// do not overlap.
inline std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// run_program starts `exe` with `args`, the inherited environment without
// GitHub Actions' GITHUB_ACTIONS and GITHUB_STEP_SUMMARY, plus `env_changes`,
// in `working_dir` (empty: the current directory), and waits for it.
ProgramResult run_program(const std::string& exe, std::vector<std::string> args,
                          EnvChanges env_changes = {}, std::string working_dir = {});

// make_temp_dir creates a new, empty directory in the temporary directory,
// named `prefix` plus the process id and a time stamp, and returns its path.
// Test helper: a failure is fatal (the process ends with a message).
std::string make_temp_dir(std::string_view prefix);

// end_process ends the process `pid` at once, as a crash would (POSIX:
// SIGKILL; Windows: TerminateProcess). Test helper: a failure is fatal.
void end_process(std::uint32_t pid);

// shell_quoted: `text` as one word for sh (single quotes, each quote in it
// written as '\'').
std::string shell_quoted(std::string_view text);

// build_path: the path of an executable of this build ("fake-zelvane" gives
// the build directory, a separator, the name and the executable suffix). The
// macros are defined for test executables, so this is resolved in the test's
// own translation unit.
#ifdef ZL_BUILD_DIR
inline std::string build_path(std::string_view exe_name) {
  std::string name(exe_name);
  name += ZL_EXE_SUFFIX;
  return platform::join_path(ZL_BUILD_DIR, name);
}
#endif

}  // namespace zl_testing
