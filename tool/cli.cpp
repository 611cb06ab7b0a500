/*
 * Turns the argument list into two flags, reads and parses the manifest, lints it, and returns
 * exit code and texts as one value. The stages run strictly in that order, and a failing stage
 * returns at once with exit code 2, an empty standard output and a message that begins with the
 * program name. Nothing here prints or ends the process.
 */
#include "tool/cli.hpp"

#include "tool/json_writer.hpp"
#include "tool/lint.hpp"
#include "tool/manifest.hpp"

namespace tool {
namespace {

constexpr std::string_view kProgram = "zelvane: ";

CommandOutput usage_error(const std::string& problem) {
  return CommandOutput{kExitError, "", std::string(kProgram) + problem + "\n\n" + usage_text()};
}

// Leaves out the usage text, because the command line itself has been accepted by then.
CommandOutput manifest_error(const std::string& problem) {
  return CommandOutput{kExitError, "", std::string(kProgram) + problem + "\n"};
}

}  // namespace

std::string usage_text() {
  return "usage: zelvane lint [--json]\n"
         "\n"
         "Checks the requirement titles of zelvane.toml in the current directory and prints\n"
         "the findings and a requirement-quality review prompt for an agent.\n"
         "\n"
         "  --json      print one JSON object instead of the text report\n"
         "  -h, --help  print this help\n"
         "\n"
         "Exit status: 0 no findings, 1 findings, 2 usage or manifest error.\n";
}

CommandOutput run_command(std::span<const std::string> args, const ManifestReader& read_manifest) {
  bool json = false;
  bool lint = false;
  // Arguments are judged left to right, and the first help flag or error decides: `--help --bogus`
  // prints the help, `--bogus --help` is a usage error.
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") return CommandOutput{kExitClean, usage_text(), ""};
    if (arg == "--json") {
      json = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error("unknown option " + data_quote(arg));
    } else if (!lint && arg == "lint") {
      lint = true;
    } else if (!lint) {
      return usage_error("unknown command " + data_quote(arg));
    } else {
      return usage_error("unexpected argument " + data_quote(arg));
    }
  }
  // Reached by an empty list and by `--json` alone, since an option does not count as a command.
  if (!lint) return usage_error("missing command");

  ManifestRead read = read_manifest();
  switch (read.state) {
    case ManifestRead::State::Missing:
      return manifest_error("no " + std::string(kManifestName) + " in the current directory");
    case ManifestRead::State::Error:
      return manifest_error("cannot read " + std::string(kManifestName) + ": " + read.error);
    case ManifestRead::State::Found:
      break;
  }
  auto requirements = parse_manifest(read.bytes);
  // The parser's message already carries file name and position, so just the program name is
  // added.
  if (!requirements) return manifest_error(requirements.error().message);

  std::vector<Finding> findings = lint_requirements(*requirements);
  CommandOutput output;
  output.exit_code = findings.empty() ? kExitClean : kExitFindings;
  output.out = json ? json_report(*requirements, findings) : text_report(*requirements, findings);
  return output;
}

}  // namespace tool
