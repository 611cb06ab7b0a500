// GithubReport: the escapes of workflow commands and Markdown cells, the
// annotation lines of failed and flaky checks, and the summary's sections
// (the results reach the report through the run's event handler).
#include "runner/report/github.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/report/test_support.hpp"

namespace runner {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace test_support;

// Property values get two more escapes than message data, ':' and ',', because in an annotation
// line the properties are separated by commas and end at "::".
TEST(Github, CommandEscapes) {
  struct Case {
    std::string in;
    std::string data;
    std::string property;
  };
  // The "%0A stays text" row pins the handling of '%': a literal "%0A" must become "%250A", or it
  // would read back as a line feed. It also rules out escaping '%' after the line breaks, which
  // would turn "two\nlines" into "two%250Alines". Backslashes and UTF-8 bytes pass unchanged.
  const std::vector<Case> cases = {
      {"plain text", "plain text", "plain text"},
      {"100%", "100%25", "100%25"},
      {"%0A stays text", "%250A stays text", "%250A stays text"},
      {"two\nlines", "two%0Alines", "two%0Alines"},
      {"crlf\r\n", "crlf%0D%0A", "crlf%0D%0A"},
      {"a:b,c", "a:b,c", "a%3Ab%2Cc"},
      {"::error::x", "::error::x", "%3A%3Aerror%3A%3Ax"},
      {"tests\\lint.cpp", "tests\\lint.cpp", "tests\\lint.cpp"},
      {"\xC3\xA4 = %3A", "\xC3\xA4 = %253A", "\xC3\xA4 = %253A"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The streamed input names the row that failed, and EXPECT lets the remaining rows run.
    EXPECT_EQ(github_data_escape(c.in), c.data) << c.in;
    EXPECT_EQ(github_property_escape(c.in), c.property) << c.in;
  }
}

TEST(Github, MarkdownCellEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A CRLF pair must give one <br>, not two. The input is plain text, so an "&amp;" already in it
  // is escaped again, and a byte that is not UTF-8 becomes U+FFFD. Escaping the brackets is enough
  // to break a link, so the parentheses stay.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"a | b", "a &#124; b"},
      {"`code`", "&#96;code&#96;"},
      {"one\ntwo\r\nthree\rfour", "one<br>two<br>three<br>four"},
      {"<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
      {"*x* _y_ ~z~ [l](u) \\", "&#42;x&#42; &#95;y&#95; &#126;z&#126; &#91;l&#93;(u) &#92;"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown_cell_escape(c.in), c.out) << c.in;
}

TEST(Github, AnnotationLines) {
  // The line feed and the percent sign are escaped, while the indent of the second line survives
  // as plain spaces.
  EXPECT_EQ(annotation_line({GithubAnnotation::Level::Error, "tests/lint.cpp", 12, 3, "lint_checks",
                             "assertion failed\n  left: 1%"}),
            "::error file=tests/lint.cpp,line=12,col=3,title=lint_checks::assertion "
            "failed%0A  left: 1%25\n");
  // The same ':' and ',' that would end a property early are escaped in both the file and the
  // title.
  EXPECT_EQ(annotation_line({GithubAnnotation::Level::Warning, "a,b:c.cpp", 1, 1, "t:1,2", "m"}),
            "::warning file=a%2Cb%3Ac.cpp,line=1,col=1,title=t%3A1%2C2::m\n");
}

TEST(Github, AnnotationsOfFailedAndFlakyChecks) {
  check::CheckDescriptor passed = make_check("passes");
  check::CheckDescriptor failed = make_check("fails");
  failed.span = {"tests\\win.cpp", 7, 12, 7, 17};  // a Windows path
  check::CheckDescriptor flaky = make_check("flakes");
  check::CheckDescriptor message = make_check("says_why");
  check::CheckDescriptor ignored = make_ignored("ignored");
  check::CheckDescriptor every = make_check("fails_every_try");

  GithubReport report(3);
  Driver d(report);
  // Six checks are announced and six results follow.
  d.start(6);
  d.result(passed, CheckOutcome::passed());
  // The captured "out\n" is there to show that output stays out of the annotations; only the
  // failure text is expected.
  CompletedCheck fails = result_of(failed, CheckOutcome::failed(), std::nullopt, "out\n");
  fails.failure_text = "assertion `left == right` failed\n  left: 4\n right: 5";
  d.result(std::move(fails));
  // This result arrives before two of the failures, yet its warning is expected last: errors come
  // first in result order, then the flaky checks.
  d.result(tried(flaky, CheckOutcome::passed(), 2));
  // No failure text is set here, so the annotation has to take its message from the outcome.
  d.result(message, CheckOutcome::failed_with("did not panic"));
  d.result(ignored, CheckOutcome::ignored());
  CompletedCheck every_try = tried(every, CheckOutcome::failed(), 3);
  // The text of the last try is the one reported, followed by an escaped line feed and the note on
  // the number of tries.
  every_try.failure_text = "failure 3";
  d.result(std::move(every_try));
  EXPECT_FALSE(d.finish());

  EXPECT_EQ(report.annotations(),
            "::error file=tests/win.cpp,line=7,col=12,title=fails::assertion `left == right` "
            "failed%0A  left: 4%0A right: 5\n"
            "::error file=tests/lint.cpp,line=10,col=6,title=says_why::did not panic\n"
            "::error file=tests/lint.cpp,line=10,col=6,title=fails_every_try::failure 3%0A"
            "(failed all 3 tries)\n"
            "::warning file=tests/lint.cpp,line=10,col=6,title=flakes::flaky: passed on try 2 "
            "after failing with: failure 1\n");
}

TEST(Github, NoAnnotationsWithoutFailures) {
  check::CheckDescriptor passed = make_check("passes");
  GithubReport report;
  Driver d(report);
  d.start(1);
  d.result(passed, CheckOutcome::passed());
  EXPECT_TRUE(d.finish());
  EXPECT_EQ(report.annotations(), "");
  // The summary still has the result line, and no table of failures.
  const std::string summary = report.summary("checks");
  EXPECT_THAT(summary, HasSubstr("test result: ok. 1 passed; 0 failed;"));
  EXPECT_THAT(summary, Not(HasSubstr("Failed checks")));
  EXPECT_THAT(summary, Not(HasSubstr("Flaky checks")));
}

TEST(Github, SummarySections) {
  // The names are complete before the first descriptor is made, so no later push_back can move a
  // string that a descriptor may refer to.
  std::vector<std::string> names;
  for (int i = 0; i < 7; ++i) names.push_back("check_" + std::to_string(i));
  std::vector<check::CheckDescriptor> checks;
  for (const std::string& name : names) checks.push_back(make_check(name));
  check::CheckDescriptor flaky = make_check("flakes");

  GithubReport report(2);
  Driver d(report);
  // Seven numbered checks and the flaky one.
  d.start(8);
  for (std::size_t i = 0; i < checks.size(); ++i) {
    // check_1 and check_4 fail; times 10, 20, ..., 70 ms, check_6 the slowest.
    CompletedCheck completed =
        result_of(checks[i], i == 1 || i == 4 ? CheckOutcome::failed() : CheckOutcome::passed());
    completed.elapsed = std::chrono::milliseconds(10 * (i + 1));
    // Only check_1 gets a failure text; check_4 has none and shows the fallback "check failed".
    if (i == 1) completed.failure_text = "left | right\nand `code`";
    d.result(std::move(completed));
  }
  // At 1 ms the flaky check stays out of the slowest table, which ends after five rows: 70, 60,
  // 50, 40 and 30 ms.
  d.result(tried(flaky, CheckOutcome::passed(), 2, {}, 1ms));
  // The run time is passed in, so "1.50s" does not depend on the real clock.
  EXPECT_FALSE(d.finish(1500ms));

  // The flaky check counts as passed: five of the seven plus this one make 6. Underscores are
  // escaped in the heading as well as in the cells.
  EXPECT_EQ(report.summary("my_checks"),
            "## my&#95;checks\n\n"
            "test result: FAILED. 6 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 1.50s\n\n"
            "### Failed checks\n\n"
            "| Check | Place | Message |\n"
            "| --- | --- | --- |\n"
            "| check&#95;1 | tests/lint.cpp:10:6 | left &#124; right<br>and &#96;code&#96; |\n"
            "| check&#95;4 | tests/lint.cpp:10:6 | check failed |\n\n"
            "### Flaky checks\n\n"
            "| Check | Place | Passed on try | Earlier failure |\n"
            "| --- | --- | --- | --- |\n"
            "| flakes | tests/lint.cpp:10:6 | 2 of 2 | failure 1 |\n\n"
            "### Slowest checks\n\n"
            "| Check | Time |\n"
            "| --- | --- |\n"
            "| check&#95;6 | 0.070s |\n"
            "| check&#95;5 | 0.060s |\n"
            "| check&#95;4 | 0.050s |\n"
            "| check&#95;3 | 0.040s |\n"
            "| check&#95;2 | 0.030s |\n\n");
}

TEST(Github, LongMessagesAreCutInTheSummaryOnly) {
  check::CheckDescriptor failed = make_check("fails");
  GithubReport report;
  Driver d(report);
  d.start(1);
  // The two-byte character would fill bytes 1000 and 1001, so a plain cut at 1000 bytes would
  // leave half of it.
  CompletedCheck completed = result_of(failed, CheckOutcome::failed());
  // 999 bytes, then a two-byte character that does not fit whole.
  completed.failure_text = std::string(999, 'x') + "\xC3\xA4" + "tail";
  d.result(std::move(completed));
  d.finish();
  // The whole character is dropped and an ellipsis (U+2026) closes the cell.
  EXPECT_THAT(report.summary("p"), HasSubstr("| " + std::string(999, 'x') + "\xE2\x80\xA6 |\n"));
  // The annotation keeps the message to its end.
  EXPECT_THAT(report.annotations(), HasSubstr("\xC3\xA4tail\n"));
}

}  // namespace
}  // namespace runner
