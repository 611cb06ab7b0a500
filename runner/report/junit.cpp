/*
 * Gathers check results and turns them into one XML document. on_run_start has to come first, as
 * it alone writes the declaration; on_check_result then only stores, and on_run_finish builds the
 * rest in memory, naming each testcase through junit_names. The suite's totals and the choice to
 * show passed output come from the state given at the end, not from the stored results.
 */
#include "runner/report/junit.hpp"

#include <utility>

#include "runner/report/format.hpp"
#include "runner/report/outcome_words.hpp"
#include "runner/report/xml.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace runner {

JunitNames junit_names(const check::CheckDescriptor& check) {
  const std::string_view name = check.name;
  switch (check.kind) {
    case check::CheckKind::Integration:
      return {"integration", std::string(name)};
    case check::CheckKind::Unit: {
      // The pieces are cut left to right, so in a run of three colons the
      // separator is the first two: "a:::b" is class "a", name ":b".
      std::size_t last = std::string_view::npos;
      // The search goes on behind the two colons just found, so separators never overlap: "a::::b"
      // is cut at 1 and 3, giving class "a::" and name "b".
      for (std::size_t at = name.find("::"); at != std::string_view::npos;
           at = name.find("::", at + 2)) {
        last = at;
      }
      if (last == std::string_view::npos) {
        return {std::string(kJunitTopLevelClass), std::string(name)};
      }
      // For the name "::" both parts are empty; substr accepts a start equal to the length.
      return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
    }
    case check::CheckKind::DocExample: {
      constexpr std::string_view kCut = " - ";
      const std::size_t cut = name.find(kCut);
      // The second search starts behind the first cut and must find nothing.
      if (cut != std::string_view::npos &&
          name.find(kCut, cut + kCut.size()) == std::string_view::npos) {
        return {std::string(text::trim_ascii_space(name.substr(0, cut))),
                std::string(text::trim_ascii_space(name.substr(cut + kCut.size())))};
      }
      break;
    }
    case check::CheckKind::Unknown:
      break;
  }
  return {"unknown", std::string(name)};
}

// Only a reference is kept, so the writer must outlive the report.
JunitReport::JunitReport(TerminalWriter& out) : out_(out) {}

platform::Status<> JunitReport::on_run_start(std::uint64_t /*count*/,
                                             std::optional<std::uint64_t> /*shuffle_seed*/) {
  // No line feed follows the declaration, and the flush sends it out before any check has run.
  ZL_TRY(out_.write(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
  return out_.flush();
}

platform::Status<> JunitReport::on_check_result(const CompletedCheck& completed,
                                                const RunState& /*state*/) {
  // The descriptor pointer is dereferenced here and must not be null.
  results_.push_back(StoredResult{*completed.descriptor, completed.outcome,
                                  completed.exec_time.value_or(Duration::zero()),
                                  completed.captured});
  return {};
}

platform::Result<bool> JunitReport::on_run_finish(const RunState& state) {
  using Kind = CheckOutcome::Kind;
  using End = xml::Writer::End;
  xml::Writer xml(xml::Escaping::Pinned);
  xml.raw("<testsuites>");
  // An ignored result counts in tests and skipped but gets no testcase, so tests can exceed the
  // number of elements.
  const std::string failures = std::to_string(state.failed);
  const std::string tests = std::to_string(state.total);
  const std::string skipped = std::to_string(state.ignored);
  xml.tag("testsuite",
          {{"name", "test"},
           {"package", "test"},
           {"id", "0"},
           {"errors", "0"},
           {"failures", failures},
           {"tests", tests},
           {"skipped", skipped}},
          End::OpenSpaced);

  std::vector<StoredResult> results = std::move(results_);
  // A moved-from vector has no guaranteed content; clearing it keeps these results out of a later
  // document.
  results_.clear();
  for (const StoredResult& result : results) {
    if (result.outcome.kind == Kind::Ignored) continue;
    const JunitNames names = junit_names(result.check);
    // A benchmark's time attribute is the sum of its samples, and its captured output is dropped.
    if (result.outcome.kind == Kind::Measured) {
      const std::string class_name = "benchmark::" + names.class_name;
      const std::string sum = plain_decimal(result.outcome.samples.sum);
      xml.tag("testcase", {{"classname", class_name}, {"name", names.name}, {"time", sum}},
              End::EmptySpaced);
      continue;
    }

    const std::string time = plain_seconds(result.time);
    const xml::Writer::Attributes testcase = {
        {"classname", names.class_name}, {"name", names.name}, {"time", time}};
    const bool has_output = !result.captured.empty();
    // A break leads to the shared output and closing tag below; a continue skips both, so such a
    // path must leave its element closed.
    switch (result.outcome.kind) {
      case Kind::Passed:
        if (!has_output || !state.show_output) {
          xml.tag("testcase", testcase, End::Empty);
          continue;
        }
        xml.tag("testcase", testcase);
        break;
      case Kind::Failed:
      case Kind::FailedWithMessage:
      case Kind::TimeLimitExceeded: {
        const std::string_view type = outcome_words(result.outcome.kind).junit_type;
        xml.tag("testcase", testcase);
        if (result.outcome.kind == Kind::FailedWithMessage) {
          xml.tag("failure", {{"message", result.outcome.message}, {"type", type}}, End::Empty);
        } else {
          xml.tag("failure", {{"type", type}}, End::Empty);
        }
        if (result.outcome.kind == Kind::TimeLimitExceeded) {
          // A time-limit failure's output is never written.
          xml.close("testcase");
          continue;
        }
        break;
      }
      // Both kinds were handled before the switch.
      case Kind::Ignored:
      case Kind::Measured:
        continue;
    }
    // Failures get here whatever show_output says.
    if (has_output) {
      xml.raw("<system-out>");
      // Invalid bytes are replaced, since the document declares itself UTF-8.
      xml.cdata(text::decode_lossy(result.captured));
      xml.raw("</system-out>");
    }
    xml.close("testcase");
  }

  xml.raw("<system-out/><system-err/>");
  xml.close("testsuite");
  xml.close("testsuites");
  xml.raw("\n");
  // A failed write returns here, before the verdict.
  ZL_TRY(out_.write(xml.document()));
  ZL_TRY(out_.flush());
  return state.failed == 0;
}

}  // namespace runner
