#include "runner/options/parse.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "check/public_names.hpp"
#include "runner/model/location.hpp"
#include "runner/options/number.hpp"
#include "runner/options/time_limits.hpp"

namespace runner {

namespace {

// Rows 1 to 23 are shown in the help; row 24 is the hidden alias.
constexpr std::size_t kVisibleOptions = 23;

// Joined<Parts...>::text: the parts, joined when the program is compiled, for
// the descriptions that name the time settings (the option table is a
// constant).
template <const std::string_view&... Parts>
struct Joined {
  static constexpr std::size_t kSize = (Parts.size() + ...);
  static constexpr std::array<char, kSize> kChars = [] {
    std::array<char, kSize> chars{};
    std::size_t at = 0;
    for (std::string_view part : {Parts...}) {
      for (char c : part) chars[at++] = c;
    }
    return chars;
  }();
  static constexpr std::string_view text{kChars.data(), kSize};
};

// The three settings, as both time descriptions name them.
constexpr std::string_view kBacktick = "`";
constexpr std::string_view kBetweenSettings = "`, `";
constexpr std::string_view kBeforeLastSetting = "` and\n`";
constexpr std::string_view kAfterSettings = "` environment variables.\n";
constexpr std::string_view kTimeSettingsLines =
    Joined<kBacktick, kTimeUnitSetting, kBetweenSettings, kTimeIntegrationSetting,
           kBeforeLastSetting, kTimeDoctestSetting, kAfterSettings>::text;

constexpr std::string_view kReportTimeHead =
    "Show execution time of each test.\n"
    "\n"
    "Threshold values for colorized output can be configured via\n";
constexpr std::string_view kReportTimeTail =
    "\n"
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
    "is 0.5 seconds, and the critical time is 2 seconds.\n"
    "\n"
    "Not available for --format=terse";
constexpr std::string_view kReportTimeDescription =
    Joined<kReportTimeHead, kTimeSettingsLines, kReportTimeTail>::text;

constexpr std::string_view kEnsureTimeHead =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "Threshold values for this option can be configured via\n";
constexpr std::string_view kEnsureTimeTail =
    "\n"
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "\n"
    "`CRITICAL_TIME` here means the limit that should not be exceeded by test.";
constexpr std::string_view kEnsureTimeDescription =
    Joined<kEnsureTimeHead, kTimeSettingsLines, kEnsureTimeTail>::text;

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

// --- error texts ----------------------------------------------------------
//
// Every refusal of a command line that scanned well, and the two failures the
// parse raises on the calling thread, each by its code. A text holds at most
// one "{}", where the detail of the case goes (an option's name, a value as
// given, the reason a number was refused).

enum class ParseError : std::uint8_t {
  PreviewClosed,        // -Z without CHECK_PREVIEW
  UnknownPreviewValue,  // -Z with a value other than unstable-options
  GatedFlag,            // {}: the flag
  GatedOption,          // {}: the option
  GatedFormat,          // {}: the format
  SeedNotNumber,        // {}: why the number was refused
  IgnoredModesConflict,
  ThreadsNotNumber,  // {}: why the number was refused
  ThreadsZero,
  ColorValue,            // {}: the value given
  FormatValue,           // {}: the value given
  SeedSettingNotNumber,  // failure; {}: the setting's value
  OutputFailed,          // failure; {}: the write error
};

struct ErrorText {
  ParseError code;
  std::string_view text;
};

constexpr ErrorText kErrorTexts[] = {
    {ParseError::PreviewClosed, "the option `Z` is only accepted on the preview channel"},
    {ParseError::UnknownPreviewValue, "Unrecognized option to `Z`"},
    {ParseError::GatedFlag,
     "The \"{}\" flag is only accepted on the preview channel with -Z unstable-options"},
    {ParseError::GatedOption,
     "The \"{}\" option is only accepted on the preview channel with -Z unstable-options"},
    {ParseError::GatedFormat,
     "The \"{}\" format is only accepted on the preview channel with -Z unstable-options"},
    {ParseError::SeedNotNumber, "argument for --shuffle-seed must be a number (error: {})"},
    {ParseError::IgnoredModesConflict,
     "the options --include-ignored and --ignored are mutually exclusive"},
    {ParseError::ThreadsNotNumber, "argument for --test-threads must be a number > 0 (error: {})"},
    {ParseError::ThreadsZero, "argument for --test-threads must not be 0"},
    {ParseError::ColorValue, "argument for --color must be auto, always, or never (was {})"},
    {ParseError::FormatValue,
     "argument for --format must be pretty, terse, json or junit (was {})"},
    {ParseError::SeedSettingNotNumber, "CHECK_SHUFFLE_SEED is `{}`, should be a number."},
    {ParseError::OutputFailed, "failed printing to stdout: {}"},
};

constexpr bool texts_in_code_order() {
  for (std::size_t i = 0; i < std::size(kErrorTexts); ++i) {
    if (static_cast<std::size_t>(kErrorTexts[i].code) != i) return false;
  }
  return true;
}
static_assert(texts_in_code_order(), "kErrorTexts lists every code once, in enum order");

// error_text: the text of `code` with `detail` in place of its "{}".
std::string error_text(ParseError code, std::string_view detail = {}) {
  const std::string_view text = kErrorTexts[static_cast<std::size_t>(code)].text;
  const std::size_t hole = text.find("{}");
  if (hole == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, hole));
  out += detail;
  out += text.substr(hole + 2);
  return out;
}

OptionsError refuse(ParseError code, std::string_view detail = {}) {
  return OptionsError{error_text(code, detail)};
}

// Step results: nothing when the step passed, else the refusal.
using Refusal = std::optional<OptionsError>;

// setting_enabled: a switch setting is on when present with any value other
// than "0" (the empty value included).
bool setting_enabled(const EnvReader& env, std::string_view name) {
  const platform::EnvValue value = env(name);
  return value.present() && value.value != "0";
}

void write_or_fail(const OutputSink& out, std::string_view bytes) {
  auto written = out(bytes);
  if (!written) {
    check::raise_failure(error_text(ParseError::OutputFailed, written.error().display()),
                         runner_location());
  }
}

// --- the steps ----------------------------------------------------------------
//
// After the scan and the help, a parse runs three steps, each ending the parse
// at its first refusal: the gate, the settings, the validation of the values.
// Their order is part of the behaviour: an earlier refusal wins over a later
// one, a malformed setting stops the program before any later refusal, and a
// setting is read only when its step reaches it.

// The flags and options that only the preview channel accepts, in the order
// they are tested; --format json and junit are gated where the format is read.
constexpr std::array<std::string_view, 6> kGatedFlags = {
    "force-run-in-process", "exclude-should-panic", "fail-fast",
    "report-time",          "ensure-time",          "shuffle"};
constexpr std::string_view kGatedOption = "shuffle-seed";

// open_gate: whether the experimental options are open (-Z unstable-options
// with CHECK_PREVIEW set to any value, read only when -Z is given); with them
// closed, any of them given is refused.
platform::Result<bool, OptionsError> open_gate(const OptionMatches& m, const EnvReader& env) {
  if (m.occurred("Z")) {
    if (!env(kPreviewSetting).present()) return platform::err(refuse(ParseError::PreviewClosed));
    if (m.value("Z") != "unstable-options") {
      return platform::err(refuse(ParseError::UnknownPreviewValue));
    }
    return true;
  }
  for (std::string_view flag : kGatedFlags) {
    if (m.occurred(flag)) return platform::err(refuse(ParseError::GatedFlag, flag));
  }
  if (m.occurred(kGatedOption)) return platform::err(refuse(ParseError::GatedOption, kGatedOption));
  return false;
}

// plain_options: the options that take their value as given and cannot be
// refused.
RunOptions plain_options(const OptionMatches& m) {
  RunOptions options;
  options.force_in_process = m.occurred("force-run-in-process");
  options.exclude_expected_failures = m.occurred("exclude-should-panic");
  options.fail_fast = m.occurred("fail-fast");
  options.exact = m.occurred("exact");
  options.list = m.occurred("list");
  options.skip = m.values("skip");
  options.run_benchmarks = m.occurred("bench");
  options.run_checks = !options.run_benchmarks || m.occurred("test");
  options.log_file = m.value("logfile");
  options.filters = m.free_args();
  options.show_output = m.occurred("show-output");
  return options;
}

// read_settings: the time limits (when --report-time or --ensure-time is
// given), the shuffle and its seed. An option wins over its setting; the
// shuffle settings count only while the experimental options are open. A
// malformed time-limit or seed setting raises a failure report.
Refusal read_settings(const OptionMatches& m, const EnvReader& env, bool preview,
                      RunOptions& options) {
  if (m.occurred("report-time") || m.occurred("ensure-time")) {
    options.time_limits = read_time_limits(m.occurred("ensure-time"), env);
  }

  options.shuffle = m.occurred("shuffle") || (preview && setting_enabled(env, kShuffleSetting));

  if (auto seed_text = m.value("shuffle-seed")) {
    auto seed = parse_u64(*seed_text);
    if (!seed) return refuse(ParseError::SeedNotNumber, number_error_text(seed.error()));
    options.shuffle_seed = seed.value();
  } else if (preview) {
    const platform::EnvValue setting = env(kShuffleSeedSetting);
    if (setting.present()) {
      auto seed = parse_u64(setting.value);
      if (!seed) {
        check::raise_failure(error_text(ParseError::SeedSettingNotNumber, setting.value),
                             runner_location());
      }
      options.shuffle_seed = seed.value();
    }
  }
  return std::nullopt;
}

// validate_values: the ignored modes, the capture switch, the thread count,
// the colour and the format. The capture switch falls back to its setting
// here, after the ignored modes, so a refused pair of them reads no setting.
Refusal validate_values(const OptionMatches& m, const EnvReader& env, bool preview,
                        RunOptions& options) {
  const bool include_ignored = m.occurred("include-ignored");
  const bool only_ignored = m.occurred("ignored");
  if (include_ignored && only_ignored) return refuse(ParseError::IgnoredModesConflict);
  options.ignored = include_ignored ? IgnoredMode::Include
                    : only_ignored  ? IgnoredMode::Only
                                    : IgnoredMode::Normal;

  options.no_capture = m.occurred("nocapture") || m.occurred("no-capture") ||
                       setting_enabled(env, kNoCaptureSetting);

  if (auto threads_text = m.value("test-threads")) {
    auto threads = parse_u64(*threads_text);
    if (!threads) return refuse(ParseError::ThreadsNotNumber, number_error_text(threads.error()));
    if (threads.value() == 0) return refuse(ParseError::ThreadsZero);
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
      return refuse(ParseError::ColorValue, *color);
    }
  }

  if (auto format = m.value("format")) {
    if (*format == "pretty") {
      options.format = ReportFormat::Pretty;
    } else if (*format == "terse") {
      options.format = ReportFormat::Terse;
    } else if (*format == "json" || *format == "junit") {
      if (!preview) return refuse(ParseError::GatedFormat, *format);
      options.format = *format == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
      return refuse(ParseError::FormatValue, *format);
    }
  } else {
    options.format = m.occurred("quiet") ? ReportFormat::Terse : ReportFormat::Pretty;
  }
  return std::nullopt;
}

}  // namespace

namespace {

using K = OptionKind;

// The runner's options, in the order of the help text. A constant: checked
// when the program is compiled, and nothing to build when it starts.
constexpr OptionSpec kRunnerOptions[] = {
    {"", "include-ignored", "Run ignored and not ignored tests", "", K::Flag},
    {"", "ignored", "Run only ignored tests", "", K::Flag},
    {"", "force-run-in-process", "Forces tests to run in-process when built with -fno-exceptions",
     "", K::Flag},
    {"", "exclude-should-panic", "Excludes tests marked as CHECK_SHOULD_FAIL", "", K::Flag},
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
    {"", "report-time", kReportTimeDescription, "", K::Flag},
    {"", "ensure-time", kEnsureTimeDescription, "", K::Flag},
    {"", "shuffle", "Run tests in random order", "", K::Flag},
    {"", "shuffle-seed", "Run tests in random order; seed the random number generator with SEED",
     "SEED", K::Value},
    {"", "nocapture", "Deprecated, use `--no-capture`", "", K::Flag},
};
constexpr OptionTable kRunnerTable{kRunnerOptions};

}  // namespace

OptionTable runner_option_table() {
  return kRunnerTable;
}

std::string help_text(std::string_view program) {
  const OptionTable visible(kRunnerTable.entries().first(kVisibleOptions));
  std::string brief = "Usage: ";
  brief += program;
  brief += " [OPTIONS] [FILTERS...]";
  std::string text = format_option_help(visible, brief);
  text += "\n\n";
  text += kHelpTrailer;
  return text;
}

ParseOutcome parse_run_options(const std::vector<std::string>& args, const EnvReader& env,
                               const OutputSink& out) {
  const std::string program = args.empty() ? std::string("...") : args.front();
  const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());

  auto scanned = scan_options(runner_option_table(), rest);
  if (!scanned) return OptionsError{scanned.error().message()};
  const OptionMatches& m = scanned.value();

  if (m.occurred("help")) {
    write_or_fail(out, help_text(program));
    return HelpShown{};
  }

  auto gate = open_gate(m, env);
  if (!gate) return std::move(gate).error();
  const bool preview = gate.value();

  RunOptions options = plain_options(m);
  if (Refusal refused = read_settings(m, env, preview, options)) return std::move(*refused);
  if (Refusal refused = validate_values(m, env, preview, options)) return std::move(*refused);

  if (options.log_file) write_or_fail(out, "warning: `--logfile` is deprecated");
  return options;
}

}  // namespace runner
