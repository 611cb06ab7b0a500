/*
 * Pins the JUnit document byte by byte, from the CDATA and attribute helpers up to whole runs.
 * Whole runs go through a Driver, while the tests of single results call on_check_result and
 * on_run_finish directly with a RunState filled in by hand. Nearly all the text appears at the
 * finish, so a test has to end the run before it can look at a testcase. Tests that skip
 * on_run_start get a document without the declaration.
 */
#include "runner/report/junit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runner/report/test_support.hpp"
#include "runner/report/xml.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
// Starts right after the last testcase and ends with the only line feed of the document.
constexpr std::string_view kClosing = "<system-out/><system-err/></testsuite></testsuites>\n";

// Line feeds are taken out of the sections and written as &#xA; between them, which keeps the
// document on one line.
TEST(ToCdata, Examples) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A text that ends with a line feed gets an empty last section. "]]>" is cut after its brackets
  // so that no section holds the end mark, and "<?" is cut between its two characters. A carriage
  // return and a tab stay inside the section; only the line feed is taken out.
  const Case cases[] = {
      {"ok\nfail\n", "<![CDATA[ok]]>&#xA;<![CDATA[fail]]>&#xA;<![CDATA[]]>"},
      {"a]]>b\n\nc\n", "<![CDATA[a]]]]><![CDATA[>b]]>&#xA;&#xA;<![CDATA[c]]>&#xA;<![CDATA[]]>"},
      {"\nx", "<![CDATA[]]>&#xA;<![CDATA[x]]>"},
      {"x<?y", "<![CDATA[x<]]><![CDATA[?y]]>"},
      {"", "<![CDATA[]]>"},
      {"a\r\nb\t", "<![CDATA[a\r]]>&#xA;<![CDATA[b\t]]>"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml::to_cdata(c.in), c.out) << c.in;
}

// The same name "a::b::c" is left whole for an integration check and cut for a unit check, so the
// kind decides, not the look of the name.
TEST(JunitNames, ByKind) {
  using check::CheckKind;
  struct Case {
    const char* name;
    CheckKind kind;
    const char* class_name;
    const char* test_name;
  };
  // In "x::y:::" the cuts are at 1 and 4 and one colon is left over as the name. In "  a.cpp  -  b
  // " the cut takes one space on each side of the dash, and trimming removes the others.
  const Case cases[] = {
      {"lint_x", CheckKind::Integration, "integration", "lint_x"},
      {"a::b::c", CheckKind::Integration, "integration", "a::b::c"},
      {"a::b::c", CheckKind::Unit, "a::b", "c"},
      {"mod::t", CheckKind::Unit, "mod", "t"},
      {"alone", CheckKind::Unit, "top_level", "alone"},
      {"a:::b", CheckKind::Unit, "a", ":b"},
      {"x::y:::", CheckKind::Unit, "x::y", ":"},
      {"a::::b", CheckKind::Unit, "a::", "b"},
      {"::", CheckKind::Unit, "", ""},
      {"src/lib.cpp - parse (line 12)", CheckKind::DocExample, "src/lib.cpp", "parse (line 12)"},
      {"  a.cpp  -  b  ", CheckKind::DocExample, "a.cpp", "b"},
      {"no cut here", CheckKind::DocExample, "unknown", "no cut here"},
      {"a - b - c", CheckKind::DocExample, "unknown", "a - b - c"},
      {"a::b", CheckKind::Unknown, "unknown", "a::b"},
  };
  for (const Case& c : cases) {
    const JunitNames names = junit_names(make_check(c.name, c.kind));
    EXPECT_EQ(names.class_name, c.class_name) << c.name;
    EXPECT_EQ(names.name, c.test_name) << c.name;
  }
}

// Testcases stand in the order in which results arrive, not in the order of the starts. Without a
// time the attribute is "0", and the passed check's output is left out.
TEST(JunitReport, ThreeChecksOneFailing) {
  BufferWriter out;
  JunitReport report(out);
  Driver run(report);
  const auto clean = make_check(kClean);
  const auto findings = make_check(kFindings);
  const auto json = make_check(kJson);
  run.start(3);
  EXPECT_EQ(out.text(), kDeclaration);
  for (const auto* c : {&clean, &findings, &json}) run.check_start(*c);
  // The timeout notice must succeed without adding text, as the comparison before the finish
  // confirms.
  ASSERT_TRUE(report.on_check_timeout(json).ok());
  run.result(clean, CheckOutcome::passed(), "passed output\n");
  run.result(json, CheckOutcome::passed());
  run.result(findings, CheckOutcome::failed(), std::string(kFailureReport));
  EXPECT_EQ(out.text(), kDeclaration);  // nothing until the run ends
  EXPECT_FALSE(run.finish());
  EXPECT_EQ(
      out.text(),
      std::string(kDeclaration) + "<testsuites>" +
          R"(<testsuite name="test" package="test" id="0" errors="0" failures="1" tests="3" skipped="0" >)"
          R"(<testcase classname="integration" name="lint_clean_manifest_exits_zero_and_emits_prompt" time="0"/>)"
          R"(<testcase classname="integration" name="lint_json_output_carries_findings_and_agent_prompt" time="0"/>)"
          R"(<testcase classname="integration" name="lint_emits_deterministic_findings_and_exits_nonzero" time="0">)"
          R"(<failure type="assert"/>)"
          "<system-out>" +
          xml::to_cdata(kFailureReport) + "</system-out></testcase>" + std::string(kClosing));
  // Holds for any number of lines in the failure output, since its line feeds are written as
  // &#xA;.
  EXPECT_EQ(std::count(out.text().begin(), out.text().end(), '\n'), 1);
}

// The 3 filtered checks appear nowhere in the document, and a run without results still passes.
TEST(JunitReport, EmptyRun) {
  BufferWriter out;
  JunitReport report(out);
  Driver run(report);
  run.state.filtered_out = 3;
  run.start(0);
  EXPECT_TRUE(run.finish());
  EXPECT_EQ(
      out.text(),
      std::string(kDeclaration) + "<testsuites>" +
          R"(<testsuite name="test" package="test" id="0" errors="0" failures="0" tests="0" skipped="0" >)" +
          std::string(kClosing));
}

// Each row gives the testcase text expected for one result; the suite tags around it are built in
// the loop.
TEST(JunitReport, PiecesByOutcome) {
  const auto c = make_check("c", check::CheckKind::Unit);
  const auto ignored = make_ignored("ig", "why");
  const auto bench = make_bench("mod::b");
  struct Case {
    const check::CheckDescriptor* check;
    CheckOutcome outcome;
    std::optional<Duration> time;
    std::string captured;
    bool show_output;
    std::string pieces;
  };
  // A passed check with output becomes a full element only when show_output is set, otherwise it
  // closes itself. A time-limit failure loses its output even with show_output set. The ignored
  // row expects no text at all, and the benchmark's time "1.5" is its first sample value, the sum,
  // with a space before the closing slash.
  const Case cases[] = {
      {&c, CheckOutcome::passed(), 2s, "out\n", false,
       R"(<testcase classname="top_level" name="c" time="2"/>)"},
      {&c, CheckOutcome::passed(), std::nullopt, "", true,
       R"(<testcase classname="top_level" name="c" time="0"/>)"},
      {&c, CheckOutcome::passed(), 412755us, "out\n", true,
       R"(<testcase classname="top_level" name="c" time="0.412755"><system-out><![CDATA[out]]>&#xA;<![CDATA[]]></system-out></testcase>)"},
      {&c, CheckOutcome::failed(), std::nullopt, "", false,
       R"(<testcase classname="top_level" name="c" time="0"><failure type="assert"/></testcase>)"},
      {&c, CheckOutcome::failed_with("test did not panic as expected"), 250ms, "bad \xFF", false,
       "<testcase classname=\"top_level\" name=\"c\" time=\"0.25\"><failure message=\"test did not "
       "panic as expected\" type=\"assert\"/><system-out><![CDATA[bad \xEF\xBF\xBD]]></system-out>"
       "</testcase>"},
      {&c, CheckOutcome::time_limit_exceeded(), 1s, "never shown\n", true,
       R"(<testcase classname="top_level" name="c" time="1"><failure type="timeout"/></testcase>)"},
      {&ignored, CheckOutcome::ignored(), std::nullopt, "", true, ""},
      {&bench, CheckOutcome::measured({1.5, 1, 0, 0}), std::nullopt, "", false,
       R"(<testcase classname="benchmark::mod" name="b" time="1.5" />)"},
  };
  for (const Case& k : cases) {
    BufferWriter out;
    JunitReport report(out);
    RunState state;
    state.show_output = k.show_output;
    ASSERT_TRUE(
        report.on_check_result(result_of(*k.check, k.outcome, k.time, k.captured), state).ok());
    // The report does not count for itself, so the totals must be set before the finish. For the
    // ignored row this gives tests="1" and skipped="1" with no testcase between the suite tags.
    state.total = 1;
    state.failed = k.outcome.is_failure() ? 1 : 0;
    state.ignored = k.outcome.kind == CheckOutcome::Kind::Ignored ? 1 : 0;
    state.run_time = 1s;
    ASSERT_TRUE(report.on_run_finish(state).ok());
    const std::string head =
        "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
        std::to_string(state.failed) + "\" tests=\"1\" skipped=\"" + std::to_string(state.ignored) +
        "\" >";
    EXPECT_EQ(out.text(), head + k.pieces + std::string(kClosing));
  }
}

// The unknown kind keeps the name whole, so all of its special characters reach the name
// attribute. They are written as hexadecimal references with capital letters, such as &#x3C; for
// "<", and the line feed as &#xA;, because a parser would turn a raw one in an attribute into a
// space.
TEST(JunitReport, AttributesAreEscaped) {
  BufferWriter out;
  JunitReport report(out);
  const auto odd = make_check("a&b<c>\"d\"\ne", check::CheckKind::Unknown);
  ASSERT_TRUE(report
                  .on_check_result(result_of(odd, CheckOutcome::failed_with("x \"y\" & <z>\nw"),
                                             std::nullopt, ""),
                                   RunState{})
                  .ok());
  RunState state;
  state.total = 1;
  state.failed = 1;
  state.run_time = 0ns;
  ASSERT_TRUE(report.on_run_finish(state).ok());
  EXPECT_NE(
      out.text().find(
          R"(<testcase classname="unknown" name="a&#x26;b&#x3C;c&#x3E;&#x22;d&#x22;&#xA;e" time="0">)"
          R"(<failure message="x &#x22;y&#x22; &#x26; &#x3C;z&#x3E;&#xA;w" type="assert"/></testcase>)"),
      std::string::npos)
      << out.text();
  // A slash, a space and an apostrophe need no escape, as the attributes stand in double quotes.
  EXPECT_EQ(xml::escape_attribute("plain/text 'q'", xml::Escaping::Pinned), "plain/text 'q'");
}

// The report reads its results only at the finish, when the caller's objects may be gone. Here the
// descriptor and the message end with the block and the captured text is overwritten, yet the
// document must show the first values.
TEST(JunitReport, KeepsCopiesOfResults) {
  BufferWriter out;
  JunitReport report(out);
  std::string captured = "first\n";
  {
    const auto temporary_message = CheckOutcome::failed_with("msg");
    ASSERT_TRUE(
        report
            .on_check_result(result_of(make_check("c"), temporary_message, std::nullopt, captured),
                             RunState{})
            .ok());
  }
  captured = "changed";
  RunState state;
  state.total = 1;
  state.failed = 1;
  state.run_time = 0ns;
  ASSERT_TRUE(report.on_run_finish(state).ok());
  EXPECT_NE(out.text().find("<![CDATA[first]]>"), std::string::npos);
  EXPECT_NE(out.text().find("message=\"msg\""), std::string::npos);
}

// With fail_after(1) the declaration is still written and the second write, the whole rest of the
// document, fails. The text must then be the declaration alone, with no part of the suite after
// it.
TEST(JunitReport, WriteFailureIsReturned) {
  BufferWriter out;
  out.fail_after(1);
  JunitReport report(out);
  ASSERT_TRUE(report.on_run_start(0, std::nullopt).ok());
  RunState state;
  state.run_time = 0ns;
  EXPECT_FALSE(report.on_run_finish(state).ok());
  EXPECT_EQ(out.text(), kDeclaration);
}

}  // namespace
}  // namespace runner
