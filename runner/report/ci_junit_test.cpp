// CiJunitReport: escaping, CDATA, times and the document for each outcome
// (the results reach it through the run's event handler).
#include "runner/report/ci_junit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/report/test_support.hpp"

namespace runner {
namespace {

using ::testing::HasSubstr;
using namespace runner::testing;

TEST(CiJunit, TextEscapingAndForbiddenCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
      {"tab\tlf\ncr\r", "tab&#x9;lf&#xA;cr&#xD;"},
      {std::string("nul\0bell\x07", 9),
       "nul\xEF\xBF\xBD"
       "bell\xEF\xBF\xBD"},
      {"\x1f\x7f", "\xEF\xBF\xBD\x7f"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFE, U+FFFF
      {"\xC3\xA4\xF0\x9F\x98\x80", "\xC3\xA4\xF0\x9F\x98\x80"},  // kept
  };
  for (const Case& c : cases) EXPECT_EQ(xml_text_escape(c.in), c.out) << c.in;
}

TEST(CiJunit, OneCdataSectionSplitOnlyAtItsEnd) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", "<![CDATA[]]>"},
      {"two\nlines\n", "<![CDATA[two\nlines\n]]>"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
      {"<?x & <y>", "<![CDATA[<?x & <y>]]>"},
      {std::string("\x01\0\xff", 3), "<![CDATA[\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD]]>"},
  };
  for (const Case& c : cases) EXPECT_EQ(cdata_section(c.in), c.out) << c.in;
}

TEST(CiJunit, SecondsWithThreeDecimals) {
  EXPECT_EQ(ci_seconds(Duration::zero()), "0.000");
  EXPECT_EQ(ci_seconds(std::chrono::nanoseconds(1'499'999)), "0.001");
  EXPECT_EQ(ci_seconds(std::chrono::nanoseconds(1'500'000)), "0.002");
  EXPECT_EQ(ci_seconds(std::chrono::nanoseconds(999'500'000)), "1.000");
  EXPECT_EQ(ci_seconds(std::chrono::seconds(2)), "2.000");
  EXPECT_EQ(ci_seconds(std::chrono::seconds(3725) + std::chrono::milliseconds(42)), "3725.042");
}

TEST(CiJunit, Timestamps) {
  EXPECT_EQ(ci_timestamp(0), "1970-01-01T00:00:00");
  EXPECT_EQ(ci_timestamp(951'782'400'000'000'000ULL + 999'999'999ULL), "2000-02-29T00:00:00");
  EXPECT_EQ(ci_timestamp(1'797'400'000'000'000'000ULL), "2026-12-16T05:46:40");
}

CompletedCheck completed(const check::CheckDescriptor& check, CheckOutcome outcome,
                         std::string captured, std::string failure_text = {}) {
  CompletedCheck c;
  c.descriptor = &check;
  c.outcome = std::move(outcome);
  c.captured = std::move(captured);
  c.elapsed = std::chrono::microseconds(1234567);
  c.failure_text = std::move(failure_text);
  return c;
}

TEST(CiJunit, DocumentForEveryOutcome) {
  const check::CheckDescriptor clean = make_check(kClean);
  const check::CheckDescriptor findings = make_check(kFindings);
  const check::CheckDescriptor json = make_check(kJson);
  const check::CheckDescriptor ignored = make_ignored("ignored_one");
  const check::CheckDescriptor late = make_check("late_one");
  CiJunitReport report;
  Driver run(report);
  run.result(completed(clean, CheckOutcome::passed(), ""));
  run.result(completed(json, CheckOutcome::passed(), "said <hi>\n"));
  run.result(completed(findings, CheckOutcome::failed(), std::string(kFailureReport),
                       "assertion `left == right` failed: exit code\n  left: Some(0)"));
  run.result(completed(ignored, CheckOutcome::ignored(), ""));
  run.result(
      completed(late, CheckOutcome::failed_with("panicked after reporting success"), "x]]>y\n"));
  run.result(completed(clean, CheckOutcome::time_limit_exceeded(), ""));
  const std::string document = report.document(
      {"prog & co", "2026-12-16T09:00:00", "host", std::chrono::milliseconds(2500)});
  const std::string totals =
      R"( tests="6" failures="3" errors="0" skipped="1" time="2.500" timestamp="2026-12-16T09:00:00")";
  // One line of the document a line here.
  // clang-format off
  EXPECT_EQ(document,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"prog &amp; co\"" + totals + ">\n"
            "  <testsuite name=\"prog &amp; co\"" + totals + " hostname=\"host\">\n"
            "    <testcase classname=\"integration\" name=\"" + std::string(kClean) +
            "\" time=\"1.235\" file=\"tests/lint.cpp\" line=\"10\"/>\n"
            "    <testcase classname=\"integration\" name=\"" + std::string(kJson) +
            "\" time=\"1.235\" file=\"tests/lint.cpp\" line=\"10\">\n"
            "      <system-out><![CDATA[said <hi>\n]]></system-out>\n"
            "    </testcase>\n"
            "    <testcase classname=\"integration\" name=\"" + std::string(kFindings) +
            "\" time=\"1.235\" file=\"tests/lint.cpp\" line=\"10\">\n"
            "      <failure message=\"assertion `left == right` failed: exit code\" "
            "type=\"assert\"><![CDATA[" + std::string(kFailureReport) + "]]></failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"integration\" name=\"ignored_one\" time=\"1.235\" "
            "file=\"tests/lint.cpp\" line=\"10\">\n"
            "      <skipped/>\n"
            "    </testcase>\n"
            "    <testcase classname=\"integration\" name=\"late_one\" time=\"1.235\" "
            "file=\"tests/lint.cpp\" line=\"10\">\n"
            "      <failure message=\"panicked after reporting success\" type=\"assert\">"
            "<![CDATA[x]]]]><![CDATA[>y\nnote: panicked after reporting success\n]]></failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"integration\" name=\"" + std::string(kClean) +
            "\" time=\"1.235\" file=\"tests/lint.cpp\" line=\"10\">\n"
            "      <failure message=\"time limit exceeded\" type=\"timeout\"><![CDATA[note: the "
            "check ran for 1.235 s, at or above its critical time\n]]></failure>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
  // clang-format on
}

TEST(CiJunit, EarlierTriesAreFlakyOrRerunFailuresWithTheirOwnOutput) {
  using std::chrono::milliseconds;
  const check::CheckDescriptor flaky = make_check("flaky_one");
  const check::CheckDescriptor broken = make_check("broken_one");
  const check::CheckDescriptor steady = make_check("steady_one");
  CiJunitReport report;
  Driver run(report);
  // Passed on its third try, after a plain failure with output and a time
  // limit exceeded.
  CompletedCheck passed = completed(flaky, CheckOutcome::passed(), "third <try>\n");
  passed.elapsed = milliseconds(1);
  passed.tries = 3;
  passed.failed_tries = {
      {CheckOutcome::failed(), "assertion failed: x\nmore", "first try\n", milliseconds(10)},
      {CheckOutcome::time_limit_exceeded(), "", "second try\n", milliseconds(200)}};
  run.result(passed);
  // Failed every one of its three tries: the failure is the last one's.
  CompletedCheck failed = completed(broken, CheckOutcome::failed_with("did not panic"), "", "");
  failed.elapsed = milliseconds(3);
  failed.tries = 3;
  failed.failed_tries = {{CheckOutcome::failed(), "", "", milliseconds(1)},
                         {CheckOutcome::failed(), "a & b", "it said ]]> once\n", std::nullopt}};
  run.result(failed);
  // One try: as without retries.
  run.result(completed(steady, CheckOutcome::passed(), ""));
  const std::string document = report.document({"p", "t", "h", {}});
  // clang-format off
  EXPECT_THAT(document, HasSubstr(
      "    <testcase classname=\"integration\" name=\"flaky_one\" time=\"0.211\" "
      "file=\"tests/lint.cpp\" line=\"10\">\n"
      "      <flakyFailure message=\"assertion failed: x\" type=\"assert\">\n"
      "        <system-out><![CDATA[first try\n]]></system-out>\n"
      "      </flakyFailure>\n"
      "      <flakyFailure message=\"time limit exceeded\" type=\"timeout\">\n"
      "        <system-out><![CDATA[second try\nnote: the check ran for 0.200 s, at or above "
      "its critical time\n]]></system-out>\n"
      "      </flakyFailure>\n"
      "      <system-out><![CDATA[third <try>\n]]></system-out>\n"
      "    </testcase>\n"
      "    <testcase classname=\"integration\" name=\"broken_one\" time=\"0.004\" "
      "file=\"tests/lint.cpp\" line=\"10\">\n"
      "      <failure message=\"did not panic\" type=\"assert\"><![CDATA[note: did not panic\n]]>"
      "</failure>\n"
      "      <rerunFailure message=\"check failed\" type=\"assert\"/>\n"
      "      <rerunFailure message=\"a &amp; b\" type=\"assert\">\n"
      "        <system-out><![CDATA[it said ]]]]><![CDATA[> once\n]]></system-out>\n"
      "      </rerunFailure>\n"
      "    </testcase>\n"
      "    <testcase classname=\"integration\" name=\"steady_one\" time=\"1.235\" "
      "file=\"tests/lint.cpp\" line=\"10\"/>\n"));
  // clang-format on
  // A flaky check counts as passed, a check failing every try as one failure.
  EXPECT_THAT(document, HasSubstr(R"(tests="3" failures="1" errors="0" skipped="0")"));
}

TEST(CiJunit, FailureWithoutItsOwnText) {
  const check::CheckDescriptor clean = make_check(kClean);
  CiJunitReport report;
  Driver run(report);
  run.result(completed(clean, CheckOutcome::failed(), ""));
  EXPECT_THAT(
      report.document({"p", "t", "h", {}}),
      HasSubstr("<failure message=\"check failed\" type=\"assert\"><![CDATA[]]></failure>"));
}

}  // namespace
}  // namespace runner
