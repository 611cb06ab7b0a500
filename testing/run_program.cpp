// Whole-program test helpers, on top of run_process.
#include "testing/run_program.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/fs.hpp"
#include "platform/process.hpp"

namespace zl_testing {

ProgramResult run_program(const std::string& exe, std::vector<std::string> args,
                          EnvChanges env_changes, std::string working_dir) {
  platform::ProcessSpec spec;
  spec.program = exe;
  spec.args = std::move(args);
  // The program runs as outside any CI that writes into its output: a test
  // run inside GitHub Actions would otherwise see the workflow-command lines
  // there. A test that wants them sets them in `env_changes`.
  spec.env_changes = {{"GITHUB_ACTIONS", std::nullopt}, {"GITHUB_STEP_SUMMARY", std::nullopt}};
  spec.env_changes.insert(spec.env_changes.end(), std::make_move_iterator(env_changes.begin()),
                          std::make_move_iterator(env_changes.end()));
  spec.working_dir = std::move(working_dir);

  ProgramResult result;
  auto run = platform::run_process(spec);
  if (!run.ok()) {
    result.error = run.error().error.debug();
    return result;
  }
  result.stdout_bytes = std::move(run->stdout_bytes);
  result.stderr_bytes = std::move(run->stderr_bytes);
  result.exit_code = run->exit_code;
  return result;
}

std::string make_temp_dir(std::string_view prefix) {
  std::string base = platform::temp_dir();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto now = platform::system_time_nanos();
    std::string name(prefix);
    name += std::to_string(platform::process_id()) + "-" +
            (now.ok() ? platform::format_u128(*now) : std::string("0")) + "-" +
            std::to_string(attempt);
    std::string path = platform::join_path(base, name);
    auto created = platform::create_dir_exclusive(path);
    if (created.ok()) return path;
    if (created.error().kind() != platform::ErrorKind::AlreadyExists) {
      std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), created.error().debug().c_str());
      std::abort();
    }
  }
  std::fprintf(stderr, "cannot create a temporary directory in %s\n", base.c_str());
  std::abort();
}

std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (const char ch : text) {
    if (ch == '\'') {
      out += "'\\''";
    } else {
      out += ch;
    }
  }
  return out + "'";
}

}  // namespace zl_testing
