// Whole-program test helpers, on top of run_process.
#include "testing/run_program.hpp"

#include "platform/process.hpp"

namespace testing {

ProgramResult run_program(const std::string& exe, std::vector<std::string> args,
                          EnvChanges env_changes, std::string working_dir) {
  platform::ProcessSpec spec;
  spec.program = exe;
  spec.args = std::move(args);
  spec.env_changes = std::move(env_changes);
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

}  // namespace testing
