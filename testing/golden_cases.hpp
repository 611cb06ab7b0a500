// The whole-program golden runs: a table of command lines and fake-tool
// scripts, how one run is made (in a fresh temporary directory, with every
// setting the program reads pinned down), and the comparison of its masked
// output with the files in testing/golden/. Shared by the portable golden
// tests and the POSIX-only ones that re-run some cases for other checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "testing/golden_compare.hpp"
#include "testing/golden_mask.hpp"
#include "testing/run_program.hpp"

namespace golden {

using zl_testing::EnvChanges;
using zl_testing::ProgramResult;

enum class Format { Pretty, Terse, Json, Junit };

inline constexpr std::string_view kFake = "zelvane-lint-checks-fake";
inline constexpr std::string_view kStandIn = "zelvane-lint-checks";

// In an argument list, replaced by the path of a log file in the run's
// temporary directory.
inline constexpr std::string_view kLogPlaceholder = "{LOG}";

inline constexpr std::string_view kLogfileWarning = "warning: `--logfile` is deprecated";

// One golden run. The golden files are testing/golden/<name>.stdout and, for
// runs with a log file, testing/golden/<name>.log.
struct GoldenCase {
  std::string name;
  std::string_view program;
  std::vector<std::string> args;
  EnvChanges env;
  Format format = Format::Pretty;
  int exit_code = 0;
  bool log_file = false;     // args hold kLogPlaceholder; the log is compared too
  bool junit_times = false;  // the run measures times: mask JUnit time values
  bool stderr_file = false;  // standard error is compared with <name>.stderr (else empty)
};

// PrintTo: how test messages show a case (its name, not its bytes).
inline void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

// A JSON report that satisfies both the deterministic-findings check (its
// text holds the three phrases) and the JSON-report check.
inline const std::string kFindingsDocument =
    R"({"schemaVersion":1,"findings":[{"code":"requirement_quality","requirementId":"REQ-A-001",)"
    R"("criterion":"length","message":"criterion=length criterion=contains-and"}],)"
    R"("agentPrompt":"Requirement quality review: singular, verifiable, atomic, active-voice"})"
    "\n";

// Fake-tool scripts; every check of a run sees the same one.
// Exit 1 with the findings document: the clean-manifest check fails (it wants
// exit code 0), the other two pass.
inline EnvChanges clean_fails() {
  return {{"FAKE_ZELVANE_EXIT", "1"}, {"FAKE_ZELVANE_STDOUT", kFindingsDocument}};
}
// Exit 1 with a plain sentence: each check fails at a different expectation.
inline EnvChanges all_fail() {
  return {{"FAKE_ZELVANE_EXIT", "1"}, {"FAKE_ZELVANE_STDOUT", "Findings: none\n"}};
}

inline std::string_view format_word(Format format) {
  switch (format) {
    case Format::Pretty:
      return "pretty";
    case Format::Terse:
      return "terse";
    case Format::Json:
      return "json";
    case Format::Junit:
      return "junit";
  }
  return "";
}

// make_case: the command line for `format` (json and junit open the
// experimental options, as does `preview`), followed by `extra`.
inline GoldenCase make_case(std::string name, std::string_view program, Format format,
                            std::vector<std::string> extra, EnvChanges env, int exit_code,
                            bool preview = false) {
  GoldenCase c;
  c.name = std::move(name);
  c.program = program;
  c.format = format;
  c.exit_code = exit_code;
  if (preview || format == Format::Json || format == Format::Junit) {
    c.args = {"-Z", "unstable-options"};
    env.emplace_back("CHECK_PREVIEW", "1");
  }
  if (format != Format::Pretty) {
    c.args.push_back("--format");
    c.args.emplace_back(format_word(format));
  }
  c.args.insert(c.args.end(), extra.begin(), extra.end());
  c.env = std::move(env);
  for (const std::string& arg : c.args) c.log_file = c.log_file || arg == kLogPlaceholder;
  return c;
}

// golden_cases: every golden run. Runs of several checks use one worker so
// that their order is fixed.
inline std::vector<GoldenCase> golden_cases() {
  std::vector<GoldenCase> cases;
  const std::vector<std::string> one = {"--test-threads", "1"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  for (Format f : {Format::Pretty, Format::Terse, Format::Json, Format::Junit}) {
    const std::string w(format_word(f));
    // Runs.
    cases.push_back(make_case(w + "_all_pass", kStandIn, f, one, {}, 0));
    cases.push_back(make_case(w + "_one_fails", kFake, f, one, clean_fails(), 101));
    cases.push_back(make_case(w + "_all_fail", kFake, f, one, all_fail(), 101));
    cases.push_back(make_case(w + "_none_selected", kFake, f, {"no_such_check"}, {}, 0));
    cases.push_back(make_case(w + "_filtered", kFake, f, {"json_output"}, clean_fails(), 0));
    cases.push_back(
        make_case(w + "_skipped", kFake, f, with({"--skip", "clean"}, one), clean_fails(), 0));
    cases.push_back(make_case(w + "_ignored", kFake, f, with({"--bench"}, one), {}, 0));
    cases.push_back(
        make_case(w + "_show_output", kFake, f, with({"--show-output"}, one), clean_fails(), 101));
    GoldenCase timed = make_case(w + "_report_time", kFake, f, with({"--report-time"}, one),
                                 clean_fails(), 101, true);
    timed.junit_times = true;
    cases.push_back(timed);
    GoldenCase limit = make_case(w + "_time_limit", kStandIn, f, with({"--ensure-time"}, one),
                                 {{"CHECK_TIME_INTEGRATION", "0,0"}}, 101, true);
    limit.junit_times = true;
    cases.push_back(limit);
    cases.push_back(
        make_case(w + "_fail_fast", kFake, f, with({"--fail-fast"}, one), all_fail(), 101, true));
    cases.push_back(make_case(w + "_logfile", kFake, f,
                              with({"--logfile", std::string(kLogPlaceholder)}, one), clean_fails(),
                              101));
    // Listings (junit lists like pretty).
    cases.push_back(make_case("list_" + w, kFake, f, {"--list"}, {}, 0));
    cases.push_back(make_case("list_" + w + "_none", kFake, f, {"--list", "no_such_check"}, {}, 0));
  }
  cases.push_back(
      make_case("pretty_report_time_logfile", kFake, Format::Pretty,
                {"--report-time", "--test-threads", "1", "--logfile", std::string(kLogPlaceholder)},
                clean_fails(), 101, true));
  // Without capture the failure report goes to standard error, and the
  // failures section has no output block.
  GoldenCase uncaptured = make_case("pretty_no_capture", kFake, Format::Pretty,
                                    {"--no-capture", "--test-threads", "1"}, clean_fails(), 101);
  uncaptured.stderr_file = true;
  cases.push_back(uncaptured);
  cases.push_back(make_case("list_pretty_logfile", kFake, Format::Pretty,
                            {"--list", "--logfile", std::string(kLogPlaceholder)}, {}, 0));
  cases.push_back(make_case("help", kFake, Format::Pretty, {"--help"}, {}, 0));
  return cases;
}

// in_processes: the same cases with every check in a process of its own;
// they must write the same bytes.
inline std::vector<GoldenCase> in_processes(std::vector<GoldenCase> cases) {
  for (GoldenCase& c : cases) c.env.emplace_back("CHECK_ISOLATION", "process");
  return cases;
}

// pinned_env: every setting that the program, its terminal layer and the fake
// tool read is removed, the temporary directory points at `temp`, and
// `changes` come last.
inline EnvChanges pinned_env(const std::string& temp, const EnvChanges& changes) {
  EnvChanges env;
  for (const char* name : {"CHECK_BACKTRACE",
                           "CHECK_THREADS",
                           "CHECK_MIN_STACK",
                           "CHECK_PREVIEW",
                           "CHECK_SHUFFLE",
                           "CHECK_SHUFFLE_SEED",
                           "CHECK_NOCAPTURE",
                           "CHECK_TIME_UNIT",
                           "CHECK_TIME_INTEGRATION",
                           "CHECK_TIME_DOCTEST",
                           "FAKE_ZELVANE_RECORD",
                           "FAKE_ZELVANE_STDOUT",
                           "FAKE_ZELVANE_STDOUT_FILE",
                           "FAKE_ZELVANE_STDOUT_BYTES",
                           "FAKE_ZELVANE_STDERR_BYTES",
                           "FAKE_ZELVANE_STDERR",
                           "FAKE_ZELVANE_DELAY_MS",
                           "FAKE_ZELVANE_SIGNAL",
                           "FAKE_ZELVANE_EXIT",
                           "FAKE_ZELVANE_CHILD_DELAY_MS",
                           "ZELVANE_TOOL",
                           "ZELVANE_TOOL_TIMEOUT",
                           "XML_OUTPUT_FILE",
                           "CHECK_TOTAL_SHARDS",
                           "CHECK_SHARD_INDEX",
                           "TEST_TOTAL_SHARDS",
                           "TEST_SHARD_INDEX",
                           "TEST_SHARD_STATUS_FILE",
                           "NO_COLOR",
                           "CHECK_ISOLATION",
                           "CHECK_TIMEOUT",
                           "CHECK_RETRIES",
                           "CHECK_HISTORY",
                           "CHECK_RERUN",
                           "CHECK_ORDER",
                           "CHECK_SHARD_BALANCE",
                           "TESTBRIDGE_TEST_ONLY",
                           "TEST_PREMATURE_EXIT_FILE",
                           "TEST_TMPDIR",
                           "TEST_UNDECLARED_OUTPUTS_DIR",
                           "CHECK_GITHUB_ANNOTATIONS"}) {
    env.emplace_back(name, std::nullopt);
  }
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.emplace_back(name, temp);
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

// ScratchArea: a fresh temporary directory, removed with everything the run
// left in it (the checks' scratch directories included).
class ScratchArea {
 public:
  ScratchArea() : path_(zl_testing::make_temp_dir("zl-golden-")) {}
  ~ScratchArea() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
  }
  ScratchArea(const ScratchArea&) = delete;
  ScratchArea& operator=(const ScratchArea&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// LogInMissingDirectoryRun: the program started with a --logfile in a
// directory that does not exist, as a run or as a listing.
struct LogInMissingDirectoryRun {
  const char* mode;  // "run" or "list"
  ProgramResult result;
  bool log_exists = false;  // whether the log file existed after this start
};

// run_with_log_in_missing_directory: the fake-tool program started with
// `--logfile {area}/missing/run.log`, first as a run, then as a listing.
inline std::vector<LogInMissingDirectoryRun> run_with_log_in_missing_directory(
    const ScratchArea& area) {
  const std::string log =
      platform::join_path(platform::join_path(area.path(), "missing"), "run.log");
  std::vector<LogInMissingDirectoryRun> runs;
  for (const bool list : {false, true}) {
    std::vector<std::string> args = {"--logfile", log};
    if (list) args.emplace_back("--list");
    LogInMissingDirectoryRun& run = runs.emplace_back();
    run.mode = list ? "list" : "run";
    run.result = zl_testing::run_program(zl_testing::build_path(kFake), std::move(args),
                                         pinned_env(area.path(), {}));
    run.log_exists = platform::path_exists(log);
  }
  return runs;
}

struct CaseRun {
  ProgramResult result;
  std::string program;             // the path the program was started with
  std::optional<std::string> log;  // the log file's bytes, when it exists
};

inline CaseRun run_case(const GoldenCase& c) {
  ScratchArea area;
  const std::string log_path = platform::join_path(area.path(), "run.log");
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == kLogPlaceholder) arg = log_path;
  }
  CaseRun run;
  run.program = zl_testing::build_path(c.program);
  run.result =
      zl_testing::run_program(run.program, std::move(args), pinned_env(area.path(), c.env));
  if (auto log = platform::read_file(log_path); log.ok()) run.log = log.value();
  return run;
}

inline zl_testing::MaskOptions mask_options(const GoldenCase& c, const CaseRun& run) {
  zl_testing::MaskOptions options;
  options.junit_times = c.junit_times;
  options.program = run.program;
  options.backslash_paths = platform::path_separator() == '\\';
  return options;
}

// without_logfile_warning: the report part of a run's standard output.
inline std::string without_logfile_warning(const GoldenCase& c, std::string out) {
  if (c.log_file && out.starts_with(kLogfileWarning)) out.erase(0, kLogfileWarning.size());
  return out;
}

inline std::string golden_path(std::string_view file_name) {
  return platform::join_path(
      platform::join_path(platform::join_path(ZL_SOURCE_DIR, "testing"), "golden"), file_name);
}

// expect_golden compares `actual` with testing/golden/<file_name> (see
// zl_testing::expect_golden).
inline void expect_golden(const std::string& file_name, const std::string& actual) {
  zl_testing::expect_golden(golden_path(file_name), "testing/golden/" + file_name, actual);
}

}  // namespace golden
