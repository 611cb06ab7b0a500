// Whole-program golden tests: the built program, run against the fake tool
// (or the stand-in, where all three checks must pass), writes exactly the
// bytes of testing/golden/ once times, thread ids and its own path are
// masked. Also: exit statuses and error lines of rejected command lines and
// unusable log files, and every JSON event line read by an independent
// parser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/golden_cases.hpp"

namespace {

using golden::CaseRun;
using golden::Format;
using golden::GoldenCase;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEST(GoldenMask, ReplacesOnlyTheVaryingParts) {
  zl_testing::MaskOptions options;
  options.program = "/b/prog";
  const std::string text =
      "Usage: /b/prog [OPTIONS]\n"
      "test a ... ok <0.004s>\n"
      "test b ... ok <12.250s>\n"
      "thread 'a' (4711) panicked at tests/lint.cpp:1:2:\n"
      "{ \"exec_time\": 0.25 }{ \"exec_time\": 1 }{ \"exec_time\": 1e-05 }\n"
      "<testcase time=\"0.5\"/>\n"
      "test result: ok. 1 passed; finished in 0.84s\n"
      "finished in 0.8s, <0.04s>, (12) panicked\n";
  EXPECT_EQ(zl_testing::mask_varying(text, options),
            "Usage: <PROGRAM> [OPTIONS]\n"
            "test a ... ok <<T>s>\n"
            "test b ... ok <<T>s>\n"
            "thread 'a' (<TID>) panicked at tests/lint.cpp:1:2:\n"
            "{ \"exec_time\": <T> }{ \"exec_time\": <T> }{ \"exec_time\": <T>e-05 }\n"
            "<testcase time=\"0.5\"/>\n"
            "test result: ok. 1 passed; finished in <T>s\n"
            "finished in 0.8s, <0.04s>, (12) panicked\n");
  options.junit_times = true;
  options.backslash_paths = true;
  EXPECT_EQ(
      zl_testing::mask_varying(
          "<testcase time=\"0.5\"/><x time=\"3\"/>tests\\lint.cpp \"tests\\\\lint.cpp\"", options),
      "<testcase time=\"<T>\"/><x time=\"<T>\"/>tests/lint.cpp \"tests/lint.cpp\"");
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, MatchesItsGoldenFiles) {
  const GoldenCase& c = GetParam();
  const CaseRun run = golden::run_case(c);
  ASSERT_EQ(run.result.error, "");
  EXPECT_EQ(run.result.exit_code, std::optional<std::int32_t>(c.exit_code));
  const zl_testing::MaskOptions mask = golden::mask_options(c, run);
  golden::expect_golden(c.name + ".stdout",
                        zl_testing::mask_varying(run.result.stdout_bytes, mask));
  if (c.stderr_file) {
    golden::expect_golden(c.name + ".stderr",
                          zl_testing::mask_varying(run.result.stderr_bytes, mask));
  } else {
    EXPECT_EQ(run.result.stderr_bytes, "");
  }
  if (c.log_file) {
    ASSERT_TRUE(run.log.has_value()) << "no log file written";
    golden::expect_golden(c.name + ".log", zl_testing::mask_varying(*run.log, mask));
  } else {
    EXPECT_FALSE(run.log.has_value());
  }
  if (c.format == Format::Json) {
    // Each event is one JSON object on a line of its own, "type" always set.
    const std::string events = golden::without_logfile_warning(c, run.result.stdout_bytes);
    EXPECT_TRUE(events.ends_with('\n'));
    for (const std::string& line : lines_of(events)) {
      const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
      ASSERT_FALSE(event.is_discarded()) << "not JSON: " << line;
      ASSERT_TRUE(event.is_object()) << line;
      EXPECT_TRUE(event.contains("type") && event["type"].is_string()) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun, ::testing::ValuesIn(golden::golden_cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           return info.param.name;
                         });
// Each check in a process of its own: byte for byte the same reports.
INSTANTIATE_TEST_SUITE_P(CasesInProcesses, GoldenRun,
                         ::testing::ValuesIn(golden::in_processes(golden::golden_cases())),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           return info.param.name;
                         });

// The default run with several workers: the same lines as the one-worker
// golden run, the check lines in the order the checks finished.
TEST(GoldenParallel, StandInPassesAllThreeOnSeveralWorkers) {
  GoldenCase c = golden::make_case("pretty_all_pass", golden::kStandIn, Format::Pretty,
                                   {"--test-threads", "3"}, {}, 0);
  const CaseRun run = golden::run_case(c);
  ASSERT_EQ(run.result.error, "");
  EXPECT_EQ(run.result.exit_code, std::optional<std::int32_t>(0)) << run.result.stdout_bytes;
  std::vector<std::string> actual =
      lines_of(zl_testing::mask_varying(run.result.stdout_bytes, golden::mask_options(c, run)));
  auto expected = platform::read_file(golden::golden_path("pretty_all_pass.stdout"));
  ASSERT_TRUE(expected.ok());
  std::vector<std::string> wanted = lines_of(expected.value());
  ASSERT_EQ(actual.size(), wanted.size()) << run.result.stdout_bytes;
  ASSERT_GE(actual.size(), 5u);
  std::sort(actual.begin() + 2, actual.begin() + 5);
  EXPECT_EQ(actual, wanted);
  EXPECT_THAT(run.result.stdout_bytes,
              HasSubstr("\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered "
                        "out; finished in "));
}

struct RejectedCase {
  const char* label;
  std::vector<std::string> args;
  golden::EnvChanges env;
  std::string stderr_text;
};

// Rejected command lines: "error: " and the message on standard error,
// nothing on standard output (not even the log-file warning), status 101.
TEST(ProgramExit, RejectedCommandLines) {
  const std::string preview = "only accepted on the preview channel with -Z unstable-options";
  const RejectedCase cases[] = {
      {"unknown option", {"--bogus"}, {}, "error: Unrecognized option: 'bogus'\n"},
      {"unknown option beats help", {"-h", "--bogus"}, {}, "error: Unrecognized option: 'bogus'\n"},
      {"flag with a value", {"--list=yes"}, {}, "error: Option 'list' does not take an argument\n"},
      {"missing value",
       {"--test-threads"},
       {},
       "error: Argument to option 'test-threads' missing\n"},
      {"option twice", {"--list", "--list"}, {}, "error: Option 'list' given more than once\n"},
      {"Z without permission",
       {"-Z", "unstable-options"},
       {},
       "error: the option `Z` is only accepted on the preview channel\n"},
      {"Z with another value",
       {"-Z", "stable"},
       {{"CHECK_PREVIEW", "1"}},
       "error: Unrecognized option to `Z`\n"},
      {"json without Z",
       {"--format", "json"},
       {},
       "error: The \"json\" format is " + preview + "\n"},
      {"junit without Z",
       {"--format", "junit"},
       {},
       "error: The \"junit\" format is " + preview + "\n"},
      {"fail-fast without Z",
       {"--fail-fast"},
       {},
       "error: The \"fail-fast\" flag is " + preview + "\n"},
      {"report-time without Z",
       {"--report-time"},
       {},
       "error: The \"report-time\" flag is " + preview + "\n"},
      {"zero threads",
       {"--test-threads", "0"},
       {},
       "error: argument for --test-threads must not be 0\n"},
      {"negative threads",
       {"--test-threads", "-1"},
       {},
       "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
       "string)\n"},
      {"colour word",
       {"--color", "ALWAYS"},
       {},
       "error: argument for --color must be auto, always, or never (was ALWAYS)\n"},
      {"format word",
       {"--format", "xml"},
       {},
       "error: argument for --format must be pretty, terse, json or junit (was xml)\n"},
      {"both ignored options",
       {"--include-ignored", "--ignored"},
       {},
       "error: the options --include-ignored and --ignored are mutually exclusive\n"},
      {"log file with a bad option",
       {"--logfile", std::string(golden::kLogPlaceholder), "--color", "x"},
       {},
       "error: argument for --color must be auto, always, or never (was x)\n"},
  };
  for (const RejectedCase& rc : cases) {
    SCOPED_TRACE(rc.label);
    GoldenCase c;
    c.program = golden::kFake;
    c.args = rc.args;
    c.env = rc.env;
    const CaseRun run = golden::run_case(c);
    ASSERT_EQ(run.result.error, "");
    EXPECT_EQ(run.result.exit_code, std::optional<std::int32_t>(101));
    EXPECT_EQ(run.result.stdout_bytes, "");
    EXPECT_EQ(run.result.stderr_bytes, rc.stderr_text);
    EXPECT_FALSE(run.log.has_value());
  }
}

// A log file that cannot be created ends a run or a listing before anything
// is reported: only the deprecation warning (written while the command line
// was read) reaches standard output.
TEST(ProgramExit, LogFileInMissingDirectory) {
  golden::ScratchArea area;
  for (const golden::LogInMissingDirectoryRun& run :
       golden::run_with_log_in_missing_directory(area)) {
    SCOPED_TRACE(run.mode);
    const zl_testing::ProgramResult& r = run.result;
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(101));
    EXPECT_EQ(r.stdout_bytes, golden::kLogfileWarning);
    // The code and message are the OS's (golden_posix_test.cpp has the
    // whole POSIX line; Windows says "path not found", code 3).
    EXPECT_THAT(r.stderr_bytes, StartsWith("error: io error when listing tests: Os { code: "));
    EXPECT_THAT(r.stderr_bytes, HasSubstr(", kind: NotFound, message: \""));
    EXPECT_TRUE(r.stderr_bytes.ends_with("\" }\n")) << r.stderr_bytes;
    EXPECT_FALSE(run.log_exists);
  }
}

}  // namespace
