// The runner's command line: the option vocabulary, the validation of what
// was given, the gate that keeps experimental options closed, the environment
// settings that stand in for options, and the help text.
//
// parse_run_options is called once, on the main thread, before any check
// runs. Its outcome is exactly one of: the RunOptions; "help shown" (the help
// text has been written to standard output); or a one-line error message,
// which the driver prints after "error: " before exiting with 101.
//
// After the scan and the help, the parse runs three steps, and the first
// refusal ends it: the gate (-Z and the experimental options), the settings
// that stand in for options (time limits, shuffle, shuffle seed), and the
// validation of the remaining values (ignored modes, capture, thread count,
// colour, format).
//
// Experimental options (-Z unstable-options) are accepted only while
// CHECK_PREVIEW is set, to any value. Environment settings are read only at
// the step that needs them: CHECK_PREVIEW when -Z is given; CHECK_SHUFFLE and
// CHECK_SHUFFLE_SEED when experimental options are open and the option itself
// is absent; CHECK_NOCAPTURE when neither capture flag is given; the three
// time-limit settings when --report-time or --ensure-time is given.
//
// A malformed CHECK_SHUFFLE_SEED or time-limit setting, and a help text or
// warning that cannot be written, stop the program with a failure report on
// the calling thread (check::CheckFailure escapes to the driver).
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runner/options/environment.hpp"
#include "runner/options/run_options.hpp"
#include "runner/options/scan.hpp"
#include "runner/options/settings.hpp"

namespace runner {

// HelpShown: the help text has been written; the program ends with status 0.
struct HelpShown {};

// OptionsError: the command line was rejected; the message has no line end.
struct OptionsError {
  std::string message;
};

using ParseOutcome = std::variant<RunOptions, HelpShown, OptionsError>;

// parse_run_options: `args` are the process arguments, the program path
// first. `env` reads environment settings, `out` writes to standard output
// (the help text, and the --logfile deprecation warning without a line end).
ParseOutcome parse_run_options(const std::vector<std::string>& args, const EnvReader& env,
                               const OutputSink& out);

// runner_option_table: the 24 options in table order; the last one, the
// hidden "nocapture", is accepted but never shown in the help.
OptionTable runner_option_table();

// help_text: the whole help for a program path, exactly as it arrived (the
// parser passes "..." when there are no arguments at all): the usage line, the option blocks of
// every visible option, and the notes on filters, threads, order, capture and the check markers.
std::string help_text(std::string_view program);

}  // namespace runner
