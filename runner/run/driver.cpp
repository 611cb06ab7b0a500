#include "runner/run/driver.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "check/capture.hpp"
#include "check/public_names.hpp"
#include "check/std_streams.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "runner/model/location.hpp"
#include "runner/options/ci_settings.hpp"
#include "runner/options/parse.hpp"
#include "runner/options/run_settings.hpp"
#include "runner/report/ci_junit.hpp"
#include "runner/report/github.hpp"
#include "runner/report/json.hpp"
#include "runner/report/junit.hpp"
#include "runner/report/log_file.hpp"
#include "runner/report/pretty.hpp"
#include "runner/report/terse.hpp"
#include "runner/run/ci_file.hpp"
#include "runner/run/command_shield.hpp"
#include "runner/run/events.hpp"
#include "runner/run/execute.hpp"
#include "runner/run/history.hpp"
#include "runner/run/hooks.hpp"
#include "runner/run/isolate.hpp"
#include "runner/run/pictures.hpp"
#include "runner/run/select.hpp"
#include "runner/run/startup.hpp"
#include "runner/term/color_decision.hpp"
#include "text/quote.hpp"
#include "zelvane/run.hpp"

namespace runner {

namespace {

constexpr int kFailureStatus = 101;

// create_log_file: the log file of `path` (created, or emptied when it
// exists), or nothing without a path.
platform::Result<std::unique_ptr<platform::OutputFile>> create_log_file(
    const std::optional<std::string>& path) {
  if (!path) return std::unique_ptr<platform::OutputFile>();
  return platform::OutputFile::create(*path);
}

std::unique_ptr<RunReport> listing_report(const RunOptions& options, TerminalWriter& out) {
  switch (options.format) {
    case ReportFormat::Pretty:
    case ReportFormat::Junit:
      return std::make_unique<PrettyReport>(out, ConsoleOptions{});
    case ReportFormat::Terse:
      return std::make_unique<TerseReport>(out, ConsoleOptions{});
    case ReportFormat::Json:
      return std::make_unique<JsonReport>(out);
  }
  return nullptr;
}

std::unique_ptr<RunReport> run_report(const RunOptions& options, TerminalWriter& out, bool color,
                                      std::size_t name_width, bool multi_threaded) {
  const ConsoleOptions console{.color = color,
                               .time_limits = options.time_limits,
                               .name_width = name_width,
                               .multi_threaded = multi_threaded,
                               .max_tries = options.retries + 1,
                               .slowest_line = options.recall.has_value()};
  switch (options.format) {
    case ReportFormat::Pretty:
      return std::make_unique<PrettyReport>(out, console);
    case ReportFormat::Terse:
      return std::make_unique<TerseReport>(out, console);
    case ReportFormat::Json:
      return std::make_unique<JsonReport>(out);
    case ReportFormat::Junit:
      return std::make_unique<JunitReport>(out);
  }
  return nullptr;
}

// benchmark_name_width: the longest benchmark name among the registered
// checks (0 without benchmarks).
std::size_t benchmark_name_width(std::span<const check::CheckDescriptor> registry) {
  std::size_t width = 0;
  for (const check::CheckDescriptor& check : registry) {
    if (check.is_benchmark()) width = std::max(width, check.name.size());
  }
  return width;
}

// RunHooks installs the abort-time flush, capture inheritance and stream
// capture for a run with capture on, and always puts the terminate handler
// back when the run is over, also when a failure report ends it.
class RunHooks {
 public:
  explicit RunHooks(bool capture) {
    if (capture) {
      install_abort_flush();
      install_capture_inheritance();
      check::install_stream_capture();
    }
  }
  ~RunHooks() { restore_failure_handler(); }
  RunHooks(const RunHooks&) = delete;
  RunHooks& operator=(const RunHooks&) = delete;
};

// program_name: the program's file name without directory and without a
// ".exe" ending, for the suite name of the JUnit file.
std::string program_name(const std::vector<std::string>& args) {
  if (args.empty()) return "checks";
  std::string_view name = args.front();
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.size() > 4) {
    std::string ending(name.substr(name.size() - 4));
    for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ending == ".exe") name.remove_suffix(4);
  }
  return name.empty() ? std::string("checks") : std::string(name);
}

// ci_properties: what the JUnit file for CI says the run tested: the
// program's own properties, the isolation mode and the shard.
std::vector<std::pair<std::string, std::string>> ci_properties(const RunOptions& options) {
  std::vector<std::pair<std::string, std::string>> properties;
  for (RunProperty& property : run_properties()) {
    properties.emplace_back(std::move(property.name), std::move(property.value));
  }
  properties.emplace_back("isolation",
                          options.isolation == Isolation::Process ? "process" : "thread");
  if (options.shard) {
    properties.emplace_back(
        "shard", std::to_string(options.shard->index) + "/" + std::to_string(options.shard->total));
  }
  return properties;
}

std::string ci_file_error_line(const std::string& path, const platform::IoError& error) {
  return "error: cannot write the JUnit file named by " + std::string(kXmlOutputSetting) + " (" +
         path + "): " + error.debug() + "\n";
}

std::string history_error_line(const std::string& path, const platform::IoError& error) {
  return "error: cannot write the run history named by " + std::string(kHistorySetting) + " (" +
         path + "): " + error.debug() + "\n";
}

// read_history: the history in the file at `path`: empty when there is no
// file; also empty, with `why` set, when the file cannot be read or is not
// a run history.
History read_history(const std::string& path, std::string* why) {
  auto text = platform::read_file(path);
  if (!text) {
    if (text.error().kind() != platform::ErrorKind::NotFound && why != nullptr) {
      *why = text.error().debug();
    }
    return {};
  }
  auto history = parse_history(text.value());
  if (!history) {
    if (why != nullptr) *why = history.error();
    return {};
  }
  return std::move(history.value());
}

// recall_history: what the history file tells the run, for the options; a
// file that cannot be read is one warning line and counts as empty. A rerun
// of the failed checks when none of the selected checks failed at its last
// run runs every selected check, and one line says so.
RunRecall recall_history(const HistorySettings& settings, const RunOptions& options,
                         std::span<const check::CheckDescriptor> registry, const DriverIo& io) {
  std::string why;
  History history = read_history(*settings.path, &why);
  if (!why.empty()) {
    (void)io.err("warning: the run history named by " + std::string(kHistorySetting) + " (" +
                 *settings.path + ") cannot be read and counts as empty: " + why + "\n");
  }
  RunRecall recall{.checks = recalled_checks(history),
                   .rerun = settings.rerun,
                   .slowest_first = settings.slowest_first,
                   .balance_shards = settings.balance_shards};
  if (recall.rerun == Rerun::Failed) {
    RunOptions all = options;
    all.shard.reset();
    const std::vector<check::CheckDescriptor> selected = select_checks(all, registry);
    const bool any_failed = std::any_of(
        selected.begin(), selected.end(),
        [&](const check::CheckDescriptor& check) { return recall.last_failed(check.name); });
    if (!any_failed) {
      (void)io.err("note: no selected check failed when it last ran (" +
                   std::string(kRerunSetting) + "=failed); every selected check runs\n");
      recall.rerun = Rerun::All;
    }
  }
  return recall;
}

std::string summary_error_line(const std::string& path, const platform::IoError& error) {
  return "error: cannot write the job summary named by " + std::string(kGithubStepSummarySetting) +
         " (" + path + "): " + error.debug() + "\n";
}

// run_checks_mode: a run's own steps: the program's startup steps, the JUnit
// file for CI, the checks and their reports; returns the exit status.
int run_checks_mode(const RunOptions& options, std::span<const check::CheckDescriptor> registry,
                    const DriverIo& io, const CiSettings& ci, const HistorySettings& history,
                    const std::vector<std::string>& args) {
  for (StartupStep step : startup_steps()) {
    if (std::optional<std::string> refused = step(io.env)) {
      (void)io.err("error: " + *refused + "\n");
      return kFailureStatus;
    }
  }

  std::unique_ptr<CiFile> ci_file;
  std::optional<CiJunitReport> ci_report;
  std::vector<RunReport*> first_reports;
  CiSuite suite;
  if (ci.xml_output_file) {
    auto opened = CiFile::open(*ci.xml_output_file);
    if (!opened) {
      (void)io.err(ci_file_error_line(*ci.xml_output_file, opened.error()));
      return kFailureStatus;
    }
    ci_file = std::move(opened.value());
    first_reports.push_back(&ci_report.emplace());
    suite.name = program_name(args);
    suite.hostname = platform::host_name();
    auto now = platform::system_time_nanos();
    suite.timestamp = ci_timestamp(now ? static_cast<std::uint64_t>(now.value()) : 0);
    suite.properties = ci_properties(options);
  }

  // The history file's place is tried before any check runs; the file
  // itself is read again and replaced at the end, so that runs that ended
  // in between keep their records.
  std::unique_ptr<CiFile> history_file;
  std::optional<HistoryReport> history_report;
  if (history.path) {
    auto opened = CiFile::open(*history.path);
    if (!opened) {
      (void)io.err(history_error_line(*history.path, opened.error()));
      return kFailureStatus;
    }
    history_file = std::move(opened.value());
    first_reports.push_back(&history_report.emplace());
  }

  // GitHub Actions: the summary file is opened (for appending: other steps'
  // tools add to the same file) before any check runs, so that one that
  // cannot be written stops the run at once, as the JUnit file's does.
  std::optional<GithubReport> github_report;
  std::unique_ptr<platform::OutputFile> summary_file;
  std::optional<CommandShield> shield;
  if (ci.github) {
    if (ci.github_step_summary) {
      auto opened = platform::OutputFile::append(*ci.github_step_summary);
      if (!opened) {
        (void)io.err(summary_error_line(*ci.github_step_summary, opened.error()));
        return kFailureStatus;
      }
      summary_file = std::move(opened.value());
    }
    auto token = shield_token();
    if (!token) {
      (void)io.err(
          "error: cannot make the token that keeps the output from being read as "
          "workflow commands: " +
          token.error().debug() + "\n");
      return kFailureStatus;
    }
    first_reports.push_back(&github_report.emplace(options.retries + 1));
    shield.emplace(
        ShieldIo{.err = io.err, .settle = io.settle, .flush = &check::flush_standard_streams},
        std::move(token.value()));
  }

  const auto start = platform::monotonic_now();
  auto pictures = RunPictures::open(io.env, start);
  if (!pictures) {
    (void)io.err(pictures.error());
    return kFailureStatus;
  }
  if (RunReport* recorder = pictures.value().report()) first_reports.push_back(recorder);
  // The shield's stop line comes last before the run's own output: every
  // way out before it leaves both streams as they are outside GitHub.
  if (shield) {
    if (platform::Status<> begun = shield->begin(); !begun) {
      (void)io.err(io_error_line(begun.error()));
      return kFailureStatus;
    }
  }
  platform::Result<bool> succeeded = [&] {
    RunHooks hooks(!options.no_capture);
    std::unique_ptr<TerminalWriter> out = io.open_stdout();
    // NO_COLOR counts for --color auto only: there it reads as "not a
    // terminal", which always and never do not look at.
    return run_console(options, registry, *out, io.stdout_is_terminal() && !ci.no_color,
                       first_reports);
  }();

  int status = 0;
  if (!succeeded) {
    (void)io.err(io_error_line(succeeded.error()));
    status = kFailureStatus;
  } else if (!*succeeded) {
    status = kFailureStatus;
  }
  if (history_file) {
    History recorded = read_history(history_file->path(), nullptr);
    add_run(recorded, history_report->take_run());
    platform::Status<> written = history_file->commit(format_history(recorded));
    if (!written) {
      (void)io.err(history_error_line(history_file->path(), written.error()));
      status = kFailureStatus;
    }
  }
  if (shield) {
    platform::Status<> ended = shield->end(github_report->annotations());
    if (!ended) {
      (void)io.err(io_error_line(ended.error()));
      status = kFailureStatus;
    }
  }
  if (summary_file) {
    platform::Status<> written =
        summary_file->write_all(github_report->summary(program_name(args)));
    if (!written) {
      (void)io.err(summary_error_line(*ci.github_step_summary, written.error()));
      status = kFailureStatus;
    }
  }
  if (ci_file) {
    suite.time = std::chrono::duration_cast<Duration>(platform::monotonic_now() - start);
    platform::Status<> written = ci_file->commit(ci_report->document(suite));
    if (!written) {
      (void)io.err(ci_file_error_line(ci_file->path(), written.error()));
      status = kFailureStatus;
    }
  }
  for (const std::string& line : pictures.value().commit(options, program_name(args))) {
    (void)io.err(line);
    status = kFailureStatus;
  }
  return status;
}

std::string premature_exit_error_line(std::string_view doing, const std::string& path,
                                      const platform::IoError& error) {
  return "error: cannot " + std::string(doing) + " the file named by " +
         std::string(kBazelPrematureExitSetting) + " (" + path + "): " + error.debug() + "\n";
}

int run_mode(const RunOptions& options, std::span<const check::CheckDescriptor> registry,
             const DriverIo& io, const CiSettings& ci, const HistorySettings& history,
             const std::vector<std::string>& args) {
  // Bazel's premature-exit marker stands for the whole run: made first, and
  // removed on every return from here (a normal end, whatever its status);
  // only a run that dies on the way leaves it.
  std::unique_ptr<PrematureExitFile> premature_exit;
  if (ci.premature_exit_file) {
    auto created = PrematureExitFile::create(*ci.premature_exit_file);
    if (!created) {
      (void)io.err(premature_exit_error_line("create", *ci.premature_exit_file, created.error()));
      return kFailureStatus;
    }
    premature_exit = std::move(created.value());
  }
  int status = run_checks_mode(options, registry, io, ci, history, args);
  if (premature_exit) {
    platform::Status<> removed = premature_exit->remove();
    if (!removed) {
      (void)io.err(premature_exit_error_line("remove", premature_exit->path(), removed.error()));
      status = kFailureStatus;
    }
  }
  return status;
}

// create_shard_status_file: the empty file by which a program tells Bazel
// that it runs only its shard.
platform::Status<> create_shard_status_file(const std::string& path) {
  auto file = platform::OutputFile::create(path);
  if (!file) return platform::err(std::move(file).error());
  return {};
}

}  // namespace

std::string io_error_line(const platform::IoError& error) {
  return "error: io error when listing tests: " + error.debug() + "\n";
}

platform::Status<> list_console(const RunOptions& options,
                                std::span<const check::CheckDescriptor> registry,
                                TerminalWriter& out) {
  // Without a log file the listing is gathered and written in large pieces.
  // With one, every line goes out before its log line, as each is listed.
  constexpr std::size_t kListingPiece = 64 * 1024;
  BatchWriter batch(out);
  const bool batched = !options.log_file;
  TerminalWriter& listing_out = batched ? static_cast<TerminalWriter&>(batch) : out;
  std::unique_ptr<RunReport> report = listing_report(options, listing_out);
  ListingState state;
  auto opened_log = create_log_file(options.log_file);
  if (!opened_log) return platform::err(std::move(opened_log).error());
  const std::unique_ptr<platform::OutputFile> log_file = std::move(opened_log.value());
  // Each listed line goes to standard output before the log file.
  std::optional<LogFileReport> log_report;
  std::vector<RunReport*> reports = {report.get()};
  if (log_file) reports.push_back(&log_report.emplace(*log_file));

  for (RunReport* r : reports) ZL_TRY(r->on_listing_start());
  for (const check::CheckDescriptor& check : select_checks(options, registry)) {
    const std::string_view word = check.is_benchmark() ? "benchmark" : "test";
    if (check.is_benchmark()) {
      ++state.benchmarks;
    } else {
      ++state.tests;
    }
    if (check.ignore) ++state.ignored;
    for (RunReport* r : reports) ZL_TRY(r->on_check_listed(check, word));
    if (batch.pending() >= kListingPiece) ZL_TRY(batch.release());
  }
  for (RunReport* r : reports) ZL_TRY(r->on_listing_finish(state));
  return batch.release();
}

platform::Result<bool> run_console(const RunOptions& options,
                                   std::span<const check::CheckDescriptor> registry,
                                   TerminalWriter& out, bool stdout_is_terminal,
                                   std::span<RunReport* const> first_reports) {
  const std::size_t workers = run_worker_count(options);
  const bool color = color_enabled(options.color, options.no_capture, stdout_is_terminal);
  // What the report writes for one event goes out in one write at the end of
  // the event, before the runner goes on (a check's name is out before the
  // check starts) and before anything else can write to the stream.
  BatchWriter batch(out);
  std::unique_ptr<RunReport> report =
      run_report(options, batch, color, benchmark_name_width(registry), workers > 1);

  // The context owns the selected descriptors the state's lists point to,
  // so it is declared first and outlives the state.
  ExecuteContext context;
  RunState state;
  auto opened_log = create_log_file(options.log_file);
  if (!opened_log) return platform::err(std::move(opened_log).error());
  const std::unique_ptr<platform::OutputFile> log_file = std::move(opened_log.value());
  state.show_output = options.show_output;

  // Each event reaches the reports in this order, up to the first error:
  // `first_reports` (the JUnit file for CI readers, which so keeps even a
  // result whose log or console line cannot be written), the log file, the
  // console report (a result's log line goes out before its console line).
  std::optional<LogFileReport> log_report;
  std::vector<RunReport*> reports(first_reports.begin(), first_reports.end());
  if (log_file) reports.push_back(&log_report.emplace(*log_file));
  reports.push_back(report.get());

  const auto start = platform::monotonic_now();
  context.workers = workers;
  context.on_event = [&state, &reports, &batch](RunEvent e) -> platform::Status<> {
    platform::Status<> handled = handle_event(std::move(e), state, reports);
    platform::Status<> released = batch.release();
    if (!handled) return handled;
    return released;
  };
  ZL_TRY(execute_run(options, registry, context));
  state.run_time = std::chrono::duration_cast<Duration>(platform::monotonic_now() - start);

  const std::uint64_t counted = state.passed + state.failed + state.ignored + state.measured;
  if (!options.fail_fast && counted != state.total) {
    check::raise_failure("assertion `left == right` failed\n  left: " + std::to_string(counted) +
                             "\n right: " + std::to_string(state.total),
                         runner_location());
  }
  platform::Result<bool> finished = true;
  for (RunReport* r : reports) {
    platform::Result<bool> said = r->on_run_finish(state);
    if (!said) {
      finished = std::move(said);
      break;
    }
    finished = *finished && *said;
  }
  platform::Status<> released = batch.release();
  if (!finished) return finished;
  if (!released) return platform::err(std::move(released).error());
  return finished;
}

int drive(std::span<const check::CheckDescriptor> registry, const std::vector<std::string>& args,
          const DriverIo& io) {
  try {
    ParseOutcome parsed = parse_run_options(args, io.env, io.out);
    if (std::holds_alternative<HelpShown>(parsed)) return 0;
    if (const auto* error = std::get_if<OptionsError>(&parsed)) {
      (void)io.err("error: " + error->message + "\n");
      return kFailureStatus;
    }
    RunOptions& options = std::get<RunOptions>(parsed);

    auto ci = read_ci_settings(io.env);
    if (!ci) {
      (void)io.err("error: " + ci.error() + "\n");
      return kFailureStatus;
    }
    options.shard = ci.value().shard;
    // Bazel's --test_filter: a name filter of the listing and the run when
    // the command line gives none; --exact applies to it as to the others.
    if (options.filters.empty() && ci.value().test_filter) {
      options.filters.push_back(*ci.value().test_filter);
    }
    auto history = read_history_settings(io.env);
    if (!history) {
      (void)io.err("error: " + history.error() + "\n");
      return kFailureStatus;
    }
    if (history.value().slowest_first && (options.shuffle || options.shuffle_seed)) {
      (void)io.err("error: " + std::string(kOrderSetting) +
                   "=slowest-first and shuffling cannot be combined: each decides the order\n");
      return kFailureStatus;
    }
    if (history.value().path) {
      options.recall = recall_history(history.value(), options, registry, io);
    }
    if (ci.value().shard_status_file) {
      platform::Status<> created = create_shard_status_file(*ci.value().shard_status_file);
      if (!created) {
        (void)io.err("error: cannot create the file named by " +
                     std::string(kBazelShardStatusSetting) + " (" + *ci.value().shard_status_file +
                     "): " + created.error().debug() + "\n");
        return kFailureStatus;
      }
    }

    if (options.list) {
      std::unique_ptr<TerminalWriter> out = io.open_stdout();
      platform::Status<> listed = list_console(options, registry, *out);
      if (!listed) {
        (void)io.err(io_error_line(listed.error()));
        return kFailureStatus;
      }
      return 0;
    }
    auto run_settings = read_run_settings(io.env);
    if (!run_settings) {
      (void)io.err("error: " + run_settings.error() + "\n");
      return kFailureStatus;
    }
    apply_run_settings(run_settings.value(), options);
    return run_mode(options, registry, io, ci.value(), history.value(), args);
  } catch (const check::CheckFailure&) {
    // raise_failure has written the report to standard error.
    return kFailureStatus;
  }
}

int runner_status(const check::CheckDescriptor* registry, std::size_t count) {
  platform::ignore_sigpipe();
  // A child process that runs one check for the program that started it.
  if (std::optional<std::string> instruction = child_instruction()) {
    run_check_child(std::span<const check::CheckDescriptor>(registry, count), *instruction);
  }
  int status = kFailureStatus;
  try {
    auto args = platform::command_line();
    if (!args) {
      const platform::InvalidArgument& bad = args.error();
      check::raise_failure("command-line argument " + std::to_string(bad.index) +
                               " is not valid Unicode: " + text::quote_debug(bad.lossy),
                           runner_location());
    }
    status = drive(std::span<const check::CheckDescriptor>(registry, count), args.value());
  } catch (const check::CheckFailure&) {
    status = kFailureStatus;
  }
  if (status != 0) check::flush_standard_streams();
  return status;
}

}  // namespace runner

namespace zelvane {

int run_checks() {
  check::mark_main_thread();
  auto registry = registered_checks();
  if (!registry.ok()) {
    std::ignore = platform::write_stderr("error: " + registry.error() + "\n");
    check::flush_standard_streams();
    return runner::kFailureStatus;
  }
  const int status = runner::runner_status(registry.value().data(), registry.value().size());
  // Checks left running use the program's static objects, which a return
  // from main would destroy under them.
  if (status != 0 && runner::checks_left_running()) std::_Exit(status);
  return status;
}

}  // namespace zelvane
