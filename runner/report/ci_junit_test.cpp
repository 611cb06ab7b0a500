// CiJunitReport: times, and the document for each outcome, in name order,
// with its properties and each failure's message and text (the results reach
// it through the run's event handler).
#include "runner/report/ci_junit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/report/test_support.hpp"
#include "runner/report/xml.hpp"

namespace runner {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace runner::test_support;

// The pair around 1.5 ms fixes the rounding point, 999.5 ms has to carry into whole seconds, and
// 3725 seconds stay seconds rather than becoming hours and minutes.
TEST(CiJunit, SecondsWithThreeDecimals) {
  EXPECT_EQ(ci_seconds(Duration::zero()), "0.000");
  EXPECT_EQ(ci_seconds(std::chrono::nanoseconds(1'499'999)), "0.001");
  EXPECT_EQ(ci_seconds(std::chrono::nanoseconds(1'500'000)), "0.002");
  EXPECT_EQ(ci_seconds(std::chrono::nanoseconds(999'500'000)), "1.000");
  EXPECT_EQ(ci_seconds(std::chrono::seconds(2)), "2.000");
  EXPECT_EQ(ci_seconds(std::chrono::seconds(3725) + std::chrono::milliseconds(42)), "3725.042");
}

TEST(CiJunit, Timestamps) {
  EXPECT_EQ(ci_timestamp(0), "1970-01-01T00:00:00Z");
  // Midnight of a leap day in a century year. The added 999'999'999 ns must be cut off; rounding
  // would give 00:00:01.
  EXPECT_EQ(ci_timestamp(951'782'400'000'000'000ULL + 999'999'999ULL), "2000-02-29T00:00:00Z");
  // 1'797'400'000 s is 20803 whole days and 20800 s, and 20800 s is 5 h 46 min 40 s.
  EXPECT_EQ(ci_timestamp(1'797'400'000'000'000'000ULL), "2026-12-16T05:46:40Z");
}

// Builds a result for the tests below. It keeps a pointer to check, so the descriptor must outlive
// the result and must not be a temporary. The preset time of 1234567 microseconds is shown as
// "1.235", rounded up from 1.234567 s.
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

TEST(CiJunit, DocumentForEveryOutcomeInNameOrder) {
  const check::CheckDescriptor clean = make_check(kClean);
  const check::CheckDescriptor findings = make_check(kFindings);
  const check::CheckDescriptor json = make_check(kJson);
  const check::CheckDescriptor ignored = make_ignored("ignored_one");
  const check::CheckDescriptor late = make_check("late_one");
  const check::CheckDescriptor slow = make_check("a_slow_one");
  CiJunitReport report;
  Driver run(report);
  // The seed 42 comes back as the last property. The tests="6" in the document comes from the six
  // stored results, as on_run_start does not use its count.
  run.start(6, 42);
  // Finished in an order that is not the names' order.
  run.result(completed(json, CheckOutcome::passed(), "said <hi> & \"bye\"\n"));
  // The captured report already holds the failure text, so failure_body does not add it again. The
  // expected text uses substr(1) because the newline at the front of the report is dropped.
  CompletedCheck failing = completed(findings, CheckOutcome::failed(), std::string(kFailureReport),
                                     "assertion `left == right` failed: exit code\n"
                                     "  left: Some(0)\n right: Some(1)");
  failing.place = FailurePlace{"tests/lint.cpp", 120, 5};
  run.result(failing);
  run.result(completed(ignored, CheckOutcome::ignored(), ""));
  // The output exercises escaping: the closing bracket of "]]>" is escaped, and the carriage
  // return is written as a character reference, since an XML parser would turn a raw one into a
  // newline. The note repeats the outcome's message, which is also the message attribute.
  run.result(
      completed(late, CheckOutcome::failed_with("panicked after reporting success"), "x]]>y\r\n"));
  // With no failure text, the message falls back to "time limit exceeded" and the body is the note
  // alone, with the elapsed time as ci_seconds writes it.
  run.result(completed(slow, CheckOutcome::time_limit_exceeded(), ""));
  run.result(completed(clean, CheckOutcome::passed(), ""));
  CiSuite suite{"prog & co", "2026-12-16T09:00:00Z", "host", std::chrono::milliseconds(2500)};
  suite.properties = {{"tool", "/opt/z \"x\""}, {"isolation", "thread"}};
  const std::string document = report.document(suite);
  // Shared by testsuites and testsuite, which must agree. The three failures are the findings,
  // late and slow checks; the ignored one counts as skipped.
  const std::string counts = R"( tests="6" failures="3" errors="0")";
  // The results share elapsed time, file and line, so only the name and the end of the tag differ;
  // the self-closing end is for the clean check, which has no content.
  auto testcase = [](std::string_view name, std::string_view end) {
    return "    <testcase classname=\"integration\" name=\"" + std::string(name) +
           "\" time=\"1.235\" file=\"tests/lint.cpp\" line=\"10\"" + std::string(end) + "\n";
  };
  // One line of the document a line here.
  // clang-format off
  EXPECT_EQ(document,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"prog &amp; co\"" + counts + " time=\"2.500\">\n"
            "  <testsuite name=\"prog &amp; co\"" + counts + " skipped=\"1\" time=\"2.500\" "
            "timestamp=\"2026-12-16T09:00:00Z\" hostname=\"host\">\n"
            "    <properties>\n"
            "      <property name=\"tool\" value=\"/opt/z &quot;x&quot;\"/>\n"
            "      <property name=\"isolation\" value=\"thread\"/>\n"
            "      <property name=\"shuffle_seed\" value=\"42\"/>\n"
            "    </properties>\n" +
            testcase("a_slow_one", ">") +
            "      <failure message=\"time limit exceeded\" type=\"timeout\">note: the check ran "
            "for 1.235 s, at or above its critical time\n</failure>\n"
            "    </testcase>\n" +
            testcase("ignored_one", ">") +
            "      <skipped/>\n"
            "    </testcase>\n" +
            testcase("late_one", ">") +
            "      <failure message=\"panicked after reporting success\" type=\"assert\">"
            "x]]&gt;y&#xD;\nnote: panicked after reporting success\n</failure>\n"
            "    </testcase>\n" +
            testcase(kClean, "/>") +
            testcase(kFindings, ">") +
            "      <failure message=\"assertion `left == right` failed: exit code\" "
            "type=\"assert\">tests/lint.cpp:120:5: assertion `left == right` failed: exit code\n" +
            std::string(kFailureReport.substr(1)) + "</failure>\n"
            "    </testcase>\n" +
            testcase(kJson, ">") +
            "      <system-out>said &lt;hi&gt; &amp; \"bye\"\n</system-out>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
  // clang-format on
}

// A stop by a time limit is the failure's message; the failure report stays
// in the text with capture on and off (where the output holds nothing).
TEST(CiJunit, StopFirstAndTheReportWithCaptureOnOrOff) {
  const check::CheckDescriptor clean = make_check(kClean);
  const std::string stop = "the tool was stopped after 1 second (ZELVANE_TOOL_TIMEOUT)";
  const std::string message = "assertion `left == right` failed\n  left: None\n right: Some(0)";
  // Starts with a newline and holds message whole, so with capture on neither the stop nor the
  // message is appended a second time.
  const std::string report_text =
      "\nthread 'x' (7) panicked at tests/lint.cpp:60:5:\n" + message + "\nnote: more\n";
  struct Case {
    const char* what;
    std::string captured;
    std::string body;
  };
  const std::string place = "tests/lint.cpp:60:5: assertion `left == right` failed\n";
  // With capture on, the output starts with the stop, so the newline at the front of the report is
  // inside the text and stays. With capture off, append_missing adds the stop and then the whole
  // message, whose first line therefore appears twice, once after the place.
  const Case cases[] = {
      {"capture on", stop + "\n" + report_text, place + stop + "\n" + report_text},
      {"capture off", "", place + stop + "\n" + message + "\n"},
  };
  for (const Case& c : cases) {
    CiJunitReport report;
    Driver run(report);
    CompletedCheck failed = completed(clean, CheckOutcome::failed(), c.captured, message);
    failed.place = FailurePlace{"tests/lint.cpp", 60, 5};
    failed.stop = stop;
    run.result(failed);
    const std::string body = xml::escape_text(c.body);
    EXPECT_THAT(
        report.document({"p", "t", "h", {}}),
        HasSubstr("<failure message=\"" + stop + "\" type=\"assert\">" + body + "</failure>"))
        << c.what;
  }
  // Without a stop or a place: the message's first line, and the text alone.
  CiJunitReport report;
  Driver run(report);
  run.result(completed(clean, CheckOutcome::failed(), "", message));
  EXPECT_THAT(report.document({"p", "t", "h", {}}),
              HasSubstr("<failure message=\"assertion `left == right` failed\" type=\"assert\">" +
                        message + "\n</failure>"));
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
  // The time of the third try alone. The document shows 0.211 because the failed tries below add
  // 10 and 200 ms.
  passed.elapsed = milliseconds(1);
  passed.tries = 3;
  // The first try's text is missing from its output and so follows it. The second has no text, so
  // its message is the fixed phrase and its note gives the try's own 0.200 s, not the sum.
  passed.failed_tries = {
      {CheckOutcome::failed(), "assertion failed: x\nmore", "first try\n", milliseconds(10)},
      {CheckOutcome::time_limit_exceeded(), "", "second try\n", milliseconds(200)}};
  run.result(passed);
  // Failed every one of its three tries: the failure is the last one's.
  CompletedCheck failed = completed(broken, CheckOutcome::failed_with("did not panic"), "", "");
  // 3 ms plus 1 ms plus nothing for the try without a time gives 0.004.
  failed.elapsed = milliseconds(3);
  failed.tries = 3;
  // The first try has neither output nor text, so its rerunFailure closes itself with the message
  // "check failed"; the second has both, so its text is added after its output.
  failed.failed_tries = {{CheckOutcome::failed(), "", "", milliseconds(1)},
                         {CheckOutcome::failed(), "a & b", "it said ]]> once\n", std::nullopt}};
  run.result(failed);
  // One try: as without retries.
  run.result(completed(steady, CheckOutcome::passed(), ""));
  // broken_one finished after flaky_one but comes before it, as the one search string spanning the
  // three testcases requires.
  const std::string document = report.document({"p", "t", "h", {}});
  // clang-format off
  EXPECT_THAT(document, HasSubstr(
      "    <testcase classname=\"integration\" name=\"broken_one\" time=\"0.004\" "
      "file=\"tests/lint.cpp\" line=\"10\">\n"
      "      <failure message=\"did not panic\" type=\"assert\">note: did not panic\n"
      "</failure>\n"
      "      <rerunFailure message=\"check failed\" type=\"assert\"/>\n"
      "      <rerunFailure message=\"a &amp; b\" type=\"assert\">\n"
      "        <system-out>it said ]]&gt; once\na &amp; b\n</system-out>\n"
      "      </rerunFailure>\n"
      "    </testcase>\n"
      "    <testcase classname=\"integration\" name=\"flaky_one\" time=\"0.211\" "
      "file=\"tests/lint.cpp\" line=\"10\">\n"
      "      <flakyFailure message=\"assertion failed: x\" type=\"assert\">\n"
      "        <system-out>first try\nassertion failed: x\nmore\n</system-out>\n"
      "      </flakyFailure>\n"
      "      <flakyFailure message=\"time limit exceeded\" type=\"timeout\">\n"
      "        <system-out>second try\nnote: the check ran for 0.200 s, at or above "
      "its critical time\n</system-out>\n"
      "      </flakyFailure>\n"
      "      <system-out>third &lt;try&gt;\n</system-out>\n"
      "    </testcase>\n"
      "    <testcase classname=\"integration\" name=\"steady_one\" time=\"1.235\" "
      "file=\"tests/lint.cpp\" line=\"10\"/>\n"));
  // clang-format on
  // Neither properties nor a seed: no properties element.
  EXPECT_THAT(document, Not(HasSubstr("<properties>")));
  // A flaky check counts as passed, a check failing every try as one failure.
  EXPECT_THAT(document, HasSubstr(R"(tests="3" failures="1" errors="0" skipped="0")"));
}

// No stop, text, place or output: the message falls back to the fixed phrase, and the failure
// element keeps its separate closing tag around an empty body.
TEST(CiJunit, FailureWithoutItsOwnText) {
  const check::CheckDescriptor clean = make_check(kClean);
  CiJunitReport report;
  Driver run(report);
  run.result(completed(clean, CheckOutcome::failed(), ""));
  EXPECT_THAT(report.document({"p", "t", "h", {}}),
              HasSubstr("<failure message=\"check failed\" type=\"assert\"></failure>"));
}

}  // namespace
}  // namespace runner
