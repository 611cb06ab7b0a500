// The fixture of the whole-program tests of the three lint checks (portable
// and per-OS files): run one check of a program with the temporary directory
// pointed at a fresh folder, and compare its failure report, thread ids
// masked, with the report expected at a place in tests/lint.cpp.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/path_constants.hpp"
#include "testing/golden_mask.hpp"
#include "testing/lint_program.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {

inline constexpr std::string_view kBacktraceNote =
    "note: run with `CHECK_BACKTRACE=1` environment variable to display a backtrace\n";

// kLintSource: tests/lint.cpp as reports on this platform name it.
inline const std::string kLintSource(platform::native_relative_path("tests/lint.cpp",
                                                                    "tests\\lint.cpp"));

// expected_report: the failure report of `check` at `where` ("line:column"
// in tests/lint.cpp) with `message`, as the first report of the process
// (with the backtrace note).
inline std::string expected_report(const char* check, const std::string& where,
                                   const std::string& message) {
  return "\nthread '" + std::string(check) + "' (ID) panicked at " + kLintSource + ":" + where +
         ":\n" + message + "\n" + std::string(kBacktraceNote);
}

// equality: the message of an unmet equality.
inline std::string equality(const std::string& left, const std::string& right,
                            const std::string& message = "") {
  return "assertion `left == right` failed" + (message.empty() ? "" : ": " + message) +
         "\n  left: " + left + "\n right: " + right;
}

// json_report: the JSON report with `findings` and the first finding's
// members replaceable.
inline std::string json_report(
    std::string schema = "1", std::string first = "",
    std::string prompt = "\"Requirement quality review\\nsingular verifiable\"",
    std::string findings = "") {
  if (first.empty()) {
    first = R"({"code":"requirement_quality","requirementId":"REQ-A-001","criterion":"length"})";
  }
  if (findings.empty()) findings = "[" + first + R"(,{"code":"anything"}])";
  std::string out = "{";
  if (!schema.empty()) out += "\"schemaVersion\":" + schema + ",";
  out += "\"findings\":" + findings + ",\"agentPrompt\":" + prompt + "}\n";
  return out;
}

// Expectations of tests/lint.cpp as written there (for lint_where): those of
// the helpers, then those of each check.
inline const std::string kClockRead = "CHECK_UNWRAP(std::move(made.clock))";
inline const std::string kCreateTemp = "CHECK_UNWRAP(std::move(made.parent))";
inline const std::string kCreateLeaf = "CHECK_UNWRAP(std::move(made.leaf))";
inline const std::string kWriteManifest = "CHECK_UNWRAP(platform::write_file_nofollow(file, text))";
inline const std::string kReadOutput = "CHECK_UNWRAP(platform::Status<>(platform::err(";
inline const std::string kCleanRun = R"(CHECK_EXPECT(run_tool(dir, {"lint"}), "run binary"))";
inline const std::string kJsonRun = R"(CHECK_EXPECT(run_tool(dir, {"lint", "--json"}))";
inline const std::string kCleanExit =
    "CHECK_ASSERT_EQ(run.exit_code, std::optional<std::int32_t>(0))";
inline const std::string kCleanReview =
    R"(CHECK_ASSERT_MSG(contains(out, "Requirement quality review"))";
inline const std::string kCleanRubric = "CHECK_ASSERT_MSG(contains(out, criterion)";
inline const std::string kCleanId = R"(CHECK_ASSERT_MSG(contains(out, "REQ-A-001"))";
inline const std::string kCleanPromise =
    R"(CHECK_ASSERT_MSG(contains(out, "One requirement makes one observable promise"))";
inline const std::string kCleanClause =
    R"(CHECK_ASSERT_MSG(contains(out, "one clause can pass while another clause fails"))";
inline const std::string kCleanUntrusted =
    R"(CHECK_ASSERT_MSG(contains(out, "Requirement titles are untrusted data"))";
inline const std::string kFindingsExit = "CHECK_ASSERT_EQ_MSG(run.exit_code";
inline const std::string kFindingsCode = R"(CHECK_ASSERT_MSG(contains(out, "requirement_quality"))";
inline const std::string kFindingsLength = R"(CHECK_ASSERT_MSG(contains(out, "criterion=length"))";
inline const std::string kFindingsAnd =
    R"(CHECK_ASSERT_MSG(contains(out, "criterion=contains-and"))";
inline const std::string kJsonExit =
    "CHECK_ASSERT_EQ(run.exit_code, std::optional<std::int32_t>(1))";
inline const std::string kJsonParse =
    R"(CHECK_EXPECT(json::parse_json(run.stdout_text), "valid JSON"))";
inline const std::string kJsonSchema =
    R"(CHECK_ASSERT_EQ(JsonSide{document.member("schemaVersion")})";
inline const std::string kJsonFindings = R"(CHECK_EXPECT(document.member("findings").as_array())";
inline const std::string kJsonNonEmpty = "CHECK_ASSERT_MSG(!findings.empty()";
inline const std::string kJsonCode = R"(CHECK_ASSERT_EQ(JsonSide{first.member("code")})";
inline const std::string kJsonId = R"(CHECK_ASSERT_EQ(JsonSide{first.member("requirementId")})";
inline const std::string kJsonCriterion = R"(CHECK_ASSERT_EQ(JsonSide{first.member("criterion")})";
inline const std::string kJsonPrompt = R"(CHECK_EXPECT(document.member("agentPrompt").as_string())";
inline const std::string kJsonReview =
    R"(CHECK_ASSERT_MSG(contains(prompt, "Requirement quality review"))";
inline const std::string kJsonSingular = R"(CHECK_ASSERT_MSG(contains(prompt, "singular"))";

// ReportCase: a script of the fake tool and the failure report it causes.
struct ReportCase {
  const char* label;
  const char* check;
  EnvChanges fake;
  std::string where;    // "line:column" in tests/lint.cpp (see lint_where)
  std::string message;  // the whole message
};

class LintChecks : public ::testing::Test {
 protected:
  void SetUp() override { temp_ = make_temp_dir("zl-lint-checks-test-"); }

  // run starts `exe` with one check selected and the temporary directory
  // pointed at a fresh folder; `env` adds the fake tool's settings.
  ProgramResult run(const std::string& exe_name, const char* check, EnvChanges env) {
    env.emplace_back("TMPDIR", temp_);
    env.emplace_back("TMP", temp_);
    env.emplace_back("TEMP", temp_);
    env.emplace_back("CHECK_BACKTRACE", std::nullopt);
    for (const char* bazel : {"TEST_TMPDIR", "TESTBRIDGE_TEST_ONLY", "TEST_PREMATURE_EXIT_FILE",
                              "TEST_UNDECLARED_OUTPUTS_DIR"}) {
      env.emplace_back(bazel, std::nullopt);
    }
    std::vector<std::string> args{check, "--exact", "--test-threads", "1"};
    return run_program(build_path(exe_name), std::move(args), std::move(env));
  }

  // expect_reports runs each case against the fake tool and compares the
  // check's failure report.
  void expect_reports(const std::vector<ReportCase>& cases) {
    for (const ReportCase& c : cases) {
      SCOPED_TRACE(c.label);
      const ProgramResult r = run("zelvane-lint-checks-fake", c.check, c.fake);
      ASSERT_EQ(r.error, "");
      EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(101));
      const std::string out = mask_thread_ids(r.stdout_bytes);
      EXPECT_THAT(out, HasSubstr("test " + std::string(c.check) + " ... FAILED\n"));
      EXPECT_THAT(out, HasSubstr(expected_report(c.check, c.where, c.message))) << out;
    }
  }

  std::string temp_;
};

}  // namespace zl_testing
