// zelvane: the stand-in requirements tool. `zelvane lint [--json]` lints
// zelvane.toml in the working directory; see tool/cli.hpp.
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/stdio.hpp"
#include "platform/system.hpp"
#include "tool/cli.hpp"
#include "tool/manifest.hpp"
#include "zelvane/platform/io_error.hpp"

namespace {

// Sorts the outcome into three states, so that a missing manifest can be told apart from one that
// exists but cannot be read. Only the Error state carries a message.
tool::ManifestRead read_manifest() {
  platform::Result<std::string> bytes = platform::read_file(std::string(tool::kManifestName));
  tool::ManifestRead read;
  if (bytes) {
    read.state = tool::ManifestRead::State::Found;
    read.bytes = std::move(bytes).value();
  } else if (bytes.error().kind() == platform::ErrorKind::NotFound) {
    read.state = tool::ManifestRead::State::Missing;
  } else {
    read.state = tool::ManifestRead::State::Error;
    read.error = bytes.error().display();
  }
  return read;
}

}  // namespace

int main() {
  // Comes before any output: with the signal ignored, writing to a closed pipe returns an error
  // that can be reported below, where it would otherwise end the process.
  platform::ignore_sigpipe();
  auto command_line = platform::command_line();
  if (!command_line) {
    (void)platform::write_stderr("zelvane: argument " + std::to_string(command_line.error().index) +
                                 " is not valid text\n");
    return tool::kExitError;
  }
  // Drops the program name; an empty command line adds 0, which keeps the range valid.
  std::vector<std::string> args(command_line->begin() + (command_line->empty() ? 0 : 1),
                                command_line->end());
  tool::CommandOutput output = tool::run_command(args, read_manifest);
  bool written = platform::write_stdout(output.out).ok();
  // Written before the check of standard output, so the command's own messages appear even when
  // the report could not be written.
  if (!output.err.empty()) (void)platform::write_stderr(output.err);
  if (!written) {
    (void)platform::write_stderr("zelvane: cannot write the report to standard output\n");
    // A lost report overrides the command's own exit code.
    return tool::kExitError;
  }
  return output.exit_code;
}
