// The run driver: the top of the check runner. It reads the process's
// command line, parses it, and then shows the help, reports an option error,
// lists the checks or runs them, and ends the process with status 0 or 101.
//
// runner_status is the entry zelvane::run_checks calls; drive is its steps
// after the arguments were read, so that tests can call it with their own
// outside world (DriverIo) and look at the status it returns.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/public_names.hpp"
#include "platform/stdio.hpp"
#include "platform/system.hpp"
#include "runner/model/environment.hpp"
#include "runner/options/environment.hpp"
#include "runner/options/run_options.hpp"
#include "runner/report/report.hpp"
#include "runner/run/command_shield.hpp"
#include "runner/term/terminal_writer.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// runner_status: parses the process's arguments and lists or runs
// `registry`; returns the exit status (0 or 101, standard output flushed).
int runner_status(const check::CheckDescriptor* registry, std::size_t count);

// DriverIo: what the driver reads and writes besides the registry. The
// default is the process's own environment, standard output and standard
// error.
struct DriverIo {
  EnvReader env = process_env();
  // out: plain standard output, for the help text and the --logfile warning.
  OutputSink out = process_stdout();
  // open_stdout: the terminal writer the listing and the reports write to.
  std::function<std::unique_ptr<TerminalWriter>()> open_stdout = &open_terminal;
  // err: standard error, for warnings and the failure reports of the run itself.
  OutputSink err = &platform::write_stderr;
  std::function<bool()> stdout_is_terminal = &platform::stdout_is_terminal;
  // settle: the wait at each switch between the streams of GitHub's
  // workflow-command shield (see command_shield.hpp).
  std::function<void(platform::StdStream)> settle = &settle_stream;
};

// drive: steps of runner_status after the arguments were collected; returns
// the exit status, 0 or 101. A failure report raised on the calling thread
// (an invalid setting, a clock before 1970, a thread that cannot be started)
// has already been written to standard error when it ends the drive with 101.
int drive(std::span<const check::CheckDescriptor> registry, const std::vector<std::string>& args,
          const DriverIo& io = {});

// list_console: the listing of the selected checks on `out`, and in the log
// file when one is given. Returns the first I/O error.
platform::Status<> list_console(const RunOptions& options,
                                std::span<const check::CheckDescriptor> registry,
                                TerminalWriter& out);

// run_console: runs the selected checks and reports on `out`; true when no
// check failed. Returns the first I/O error of a report or the log file.
// `first_reports` (the JUnit file for CI readers) receive every event too,
// each before the log file and the console report.
platform::Result<bool> run_console(const RunOptions& options,
                                   std::span<const check::CheckDescriptor> registry,
                                   TerminalWriter& out, bool stdout_is_terminal,
                                   std::span<RunReport* const> first_reports = {});

// io_error_line: "error: io error when listing tests: " and the error's
// debug form, with a line feed; the same words in list and run mode.
std::string io_error_line(const platform::IoError& error);

}  // namespace runner
