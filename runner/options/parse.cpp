#include "runner/options/parse.hpp"

#include <array>
#include <utility>

#include "zelvane/check/failure.hpp"
#include "runner/options/location.hpp"
#include "runner/options/number.hpp"
#include "runner/options/time_limits.hpp"

namespace runner {

namespace {

// The words every gating message names the experimental build with.
constexpr std::string_view kPreviewPhrase = "preview channel";

// Rows 1 to 23 are shown in the help; row 24 is the hidden alias.
constexpr std::size_t kVisibleOptions = 23;

std::string time_settings_lines() {
  std::string lines = "`";
  lines += kTimeUnitSetting;
  lines += "`, `";
  lines += kTimeIntegrationSetting;
  lines += "` and\n`";
  lines += kTimeDoctestSetting;
  lines += "` environment variables.\n";
  return lines;
}

std::string report_time_description() {
  return "Show execution time of each test.\n"
         "\n"
         "Threshold values for colorized output can be configured via\n" +
         time_settings_lines() +
         "\n"
         "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
         "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
         "is 0.5 seconds, and the critical time is 2 seconds.\n"
         "\n"
         "Not available for --format=terse";
}

std::string ensure_time_description() {
  return "Treat excess of the test execution time limit as error.\n"
         "\n"
         "Threshold values for this option can be configured via\n" +
         time_settings_lines() +
         "\n"
         "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
         "\n"
         "`CRITICAL_TIME` here means the limit that should not be exceeded by test.";
}

// The notes after the option blocks. The marker entries name the way checks
// are declared (zelvane/check/declare.hpp); explanations start at one common column.
constexpr std::string_view kHelpTrailer =
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    `CHECK_TEST(name)`       - Declares a function to be run as a test. The\n"
    "                               function takes no arguments.\n"
    "    `CHECK_BENCH(name)`      - Declares a function to be run as a benchmark.\n"
    "                               The function takes one argument, a\n"
    "                               `check::Bencher&`.\n"
    "    `CHECK_SHOULD_FAIL(...)` - Given to CHECK_TEST after the name: the test\n"
    "                               passes only if it fails with an assertion\n"
    "                               failure or an explicit failure. An optional\n"
    "                               text may be given, which the failure message\n"
    "                               must contain.\n"
    "    `CHECK_IGNORE(...)`      - Given to CHECK_TEST after the name: the test is\n"
    "                               skipped in normal runs; running with --ignored\n"
    "                               or --include-ignored runs it. An optional\n"
    "                               reason may be given.\n";

std::string gated(std::string_view what, std::string_view name) {
  std::string message = "The \"";
  message += name;
  message += "\" ";
  message += what;
  message += " is only accepted on the ";
  message += kPreviewPhrase;
  message += " with -Z unstable-options";
  return message;
}

OptionsError error(std::string message) { return OptionsError{std::move(message)}; }

// setting_enabled: a switch setting is on when present with any value other
// than "0" (the empty value included).
bool setting_enabled(const EnvReader& env, std::string_view name) {
  const platform::EnvValue value = env(name);
  return value.present() && value.value != "0";
}

void write_or_fail(const OutputSink& out, std::string_view bytes) {
  auto written = out(bytes);
  if (!written) {
    check::raise_failure("failed printing to stdout: " + written.error().display(),
                         runner_location());
  }
}

}  // namespace

namespace {

OptionTable build_option_table() {
  using K = OptionKind;
  const std::string marker = "CHECK_SHOULD_FAIL";
  return OptionTable({
      {"", "include-ignored", "Run ignored and not ignored tests", "", K::Flag},
      {"", "ignored", "Run only ignored tests", "", K::Flag},
      {"", "force-run-in-process",
       "Forces tests to run in-process when built with -fno-exceptions", "", K::Flag},
      {"", "exclude-should-panic", "Excludes tests marked as " + marker, "", K::Flag},
      {"", "test", "Run tests and not benchmarks", "", K::Flag},
      {"", "bench", "Run benchmarks instead of tests", "", K::Flag},
      {"", "list", "List all tests and benchmarks", "", K::Flag},
      {"", "fail-fast", "Don't start new tests after the first failure", "", K::Flag},
      {"h", "help", "Display this message", "", K::Flag},
      {"", "logfile", "Write logs to the specified file (deprecated)", "PATH", K::Value},
      {"", "no-capture", "don't capture stdout/stderr of each task, allow printing directly", "",
       K::Flag},
      {"", "test-threads", "Number of threads used for running tests in parallel", "n_threads",
       K::Value},
      {"", "skip", "Skip tests whose names contain FILTER (this flag can be used multiple times)",
       "FILTER", K::RepeatableValue},
      {"q", "quiet", "Display one character per test instead of one line. Alias to --format=terse",
       "", K::Flag},
      {"", "exact", "Exactly match filters rather than by substring", "", K::Flag},
      {"", "color",
       "Configure coloring of output:\n"
       "    auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
       "    always = always colorize output;\n"
       "    never  = never colorize output;\n",
       "auto|always|never", K::Value},
      {"", "format",
       "Configure formatting of output:\n"
       "    pretty = Print verbose output;\n"
       "    terse  = Display one character per test;\n"
       "    json   = Output a json document;\n"
       "    junit  = Output a JUnit document",
       "pretty|terse|json|junit", K::Value},
      {"", "show-output", "Show captured stdout of successful tests", "", K::Flag},
      {"Z", "",
       "Enable options accepted only on the preview channel:\n"
       "    unstable-options = Allow use of experimental features",
       "unstable-options", K::Value},
      {"", "report-time", report_time_description(), "", K::Flag},
      {"", "ensure-time", ensure_time_description(), "", K::Flag},
      {"", "shuffle", "Run tests in random order", "", K::Flag},
      {"", "shuffle-seed", "Run tests in random order; seed the random number generator with SEED",
       "SEED", K::Value},
      {"", "nocapture", "Deprecated, use `--no-capture`", "", K::Flag},
  });
}

}  // namespace

const OptionTable& runner_option_table() {
  // Built on first use and kept: every parse and the help text read it.
  static const OptionTable table = build_option_table();
  return table;
}

std::string help_text(std::string_view program) {
  std::vector<OptionSpec> visible = runner_option_table().entries();
  visible.resize(kVisibleOptions);
  std::string brief = "Usage: ";
  brief += program;
  brief += " [OPTIONS] [FILTERS...]";
  std::string text = format_option_help(OptionTable(std::move(visible)), brief);
  text += "\n\n";
  text += kHelpTrailer;
  return text;
}

ParseOutcome parse_run_options(const std::vector<std::string>& args, const EnvReader& env,
                               const OutputSink& out) {
  const std::string program = args.empty() ? std::string("...") : args.front();
  const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());

  auto scanned = scan_options(runner_option_table(), rest);
  if (!scanned) return error(scanned.error().message());
  const OptionMatches& m = scanned.value();

  if (m.occurred("help")) {
    write_or_fail(out, help_text(program));
    return HelpShown{};
  }

  RunOptions options;

  // -Z: opens the experimental options, only while the permission is set.
  bool allowed = false;
  if (m.occurred("Z")) {
    if (!env(kPreviewSetting).present()) {
      return error("the option `Z` is only accepted on the " + std::string(kPreviewPhrase));
    }
    if (m.value("Z") != "unstable-options") return error("Unrecognized option to `Z`");
    allowed = true;
  }

  constexpr std::array<std::string_view, 5> kGatedFlags = {
      "force-run-in-process", "exclude-should-panic", "fail-fast", "report-time", "ensure-time"};
  if (!allowed) {
    for (std::string_view flag : kGatedFlags) {
      if (m.occurred(flag)) return error(gated("flag", flag));
    }
  }
  options.force_in_process = m.occurred("force-run-in-process");
  options.exclude_expected_failures = m.occurred("exclude-should-panic");
  options.fail_fast = m.occurred("fail-fast");

  if (m.occurred("report-time") || m.occurred("ensure-time")) {
    options.time_limits = read_time_limits(m.occurred("ensure-time"), env);
  }

  if (m.occurred("shuffle")) {
    if (!allowed) return error(gated("flag", "shuffle"));
    options.shuffle = true;
  } else if (allowed) {
    options.shuffle = setting_enabled(env, kShuffleSetting);
  }

  if (auto seed_text = m.value("shuffle-seed")) {
    if (!allowed) return error(gated("option", "shuffle-seed"));
    auto seed = parse_u64(*seed_text);
    if (!seed) {
      return error("argument for --shuffle-seed must be a number (error: " +
                   std::string(number_error_text(seed.error())) + ")");
    }
    options.shuffle_seed = seed.value();
  } else if (allowed) {
    const platform::EnvValue setting = env(kShuffleSeedSetting);
    if (setting.present()) {
      auto seed = parse_u64(setting.value);
      if (!seed) {
        check::raise_failure(std::string(kShuffleSeedSetting) + " is `" + setting.value +
                                 "`, should be a number.",
                             runner_location());
      }
      options.shuffle_seed = seed.value();
    }
  }

  const bool quiet = m.occurred("quiet");
  options.exact = m.occurred("exact");
  options.list = m.occurred("list");
  options.skip = m.values("skip");
  options.run_benchmarks = m.occurred("bench");
  options.run_checks = !options.run_benchmarks || m.occurred("test");
  options.log_file = m.value("logfile");

  const bool include_ignored = m.occurred("include-ignored");
  const bool only_ignored = m.occurred("ignored");
  if (include_ignored && only_ignored) {
    return error("the options --include-ignored and --ignored are mutually exclusive");
  }
  options.ignored = include_ignored ? IgnoredMode::Include
                    : only_ignored  ? IgnoredMode::Only
                                    : IgnoredMode::Normal;

  options.filters = m.free_args();

  options.no_capture = m.occurred("nocapture") || m.occurred("no-capture") ||
                       setting_enabled(env, kNoCaptureSetting);

  if (auto threads_text = m.value("test-threads")) {
    auto threads = parse_u64(*threads_text);
    if (!threads) {
      return error("argument for --test-threads must be a number > 0 (error: " +
                   std::string(number_error_text(threads.error())) + ")");
    }
    if (threads.value() == 0) return error("argument for --test-threads must not be 0");
    options.thread_count = threads.value();
  }

  if (auto color = m.value("color")) {
    if (*color == "auto") {
      options.color = ColorMode::Auto;
    } else if (*color == "always") {
      options.color = ColorMode::Always;
    } else if (*color == "never") {
      options.color = ColorMode::Never;
    } else {
      return error("argument for --color must be auto, always, or never (was " + *color + ")");
    }
  }

  if (auto format = m.value("format")) {
    if (*format == "pretty") {
      options.format = ReportFormat::Pretty;
    } else if (*format == "terse") {
      options.format = ReportFormat::Terse;
    } else if (*format == "json" || *format == "junit") {
      if (!allowed) return error(gated("format", *format));
      options.format = *format == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
      return error("argument for --format must be pretty, terse, json or junit (was " + *format +
                   ")");
    }
  } else {
    options.format = quiet ? ReportFormat::Terse : ReportFormat::Pretty;
  }

  options.show_output = m.occurred("show-output");

  if (options.log_file) write_or_fail(out, "warning: `--logfile` is deprecated");
  return options;
}

}  // namespace runner
