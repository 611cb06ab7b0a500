/*
 * Builds a JUnit XML document from results gathered during a run. on_run_start and on_check_result
 * do no more than copy the seed and the results into the object; document then sorts them by name
 * and writes the inside of each testcase into a writer of its own, which decides how the testcase
 * tag is closed. The testcases are gathered apart from the suite tags because the counts in those
 * tags are known only once the last check has been handled. Failed tries, last or earlier, go
 * through the same failure_message and failure_body, so an earlier try reads like a final failure.
 */
#include "runner/report/ci_junit.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "runner/report/junit.hpp"
#include "runner/report/outcome_words.hpp"
#include "runner/report/xml.hpp"

namespace runner {

namespace {

using Kind = CheckOutcome::Kind;
using End = xml::Writer::End;

// Counted per check, not per try: a check that passed after failed tries adds to tests alone, and
// one that failed three times adds one failure.
struct Counts {
  std::size_t tests = 0;
  std::size_t failures = 0;
  std::size_t skipped = 0;
};

// failure_message: why a failed try failed, in one line: the stop first,
// then the failure's own message.
std::string failure_message(const FailedTry& failed) {
  if (!failed.stop.empty()) return failed.stop;
  // A FailedWithMessage outcome uses its own message even if failure_text is set. The other kinds
  // prefer failure_text and fall back to a fixed phrase when it is empty.
  switch (failed.outcome.kind) {
    case Kind::FailedWithMessage:
      return std::string(xml::first_line(failed.outcome.message));
    case Kind::TimeLimitExceeded:
      if (failed.failure_text.empty()) return "time limit exceeded";
      break;
    default:
      if (failed.failure_text.empty()) return "check failed";
      break;
  }
  return std::string(xml::first_line(failed.failure_text));
}

// append_missing appends `text` as a line of its own unless `captured` already
// holds it.
void append_missing(std::string& body, std::string_view captured, std::string_view text) {
  // The search covers the captured output, not body, so the first line that failure_body has put
  // after the place does not count as the text being there.
  if (text.empty() || captured.find(text) != std::string_view::npos) return;
  body += text;
  body += '\n';
}

// failure_body: the text of a failed try: its place and the first line of its
// message, its captured output, the stop and the failure's message where the
// output does not hold them (capture off), and a closing note for a message
// of the runner's or a time limit.
std::string failure_body(const FailedTry& failed) {
  std::string body;
  if (failed.place) {
    body += failed.place->file + ":" + std::to_string(failed.place->line) + ":" +
            std::to_string(failed.place->column) + ": " +
            std::string(xml::first_line(failed.failure_text)) + "\n";
  }
  // The failure report in the output starts with an empty line.
  const std::string_view captured = failed.captured;
  // Drops the leading newlines. If the output is empty or nothing but newlines, the search gives
  // npos, which substr would answer with std::out_of_range; min turns it into the size and substr
  // returns an empty view.
  body.append(captured.substr(std::min(captured.find_first_not_of('\n'), captured.size())));
  append_missing(body, captured, failed.stop);
  append_missing(body, captured, failed.failure_text);
  switch (failed.outcome.kind) {
    case Kind::FailedWithMessage:
      body += "note: " + failed.outcome.message + "\n";
      break;
    case Kind::TimeLimitExceeded:
      if (failed.failure_text.empty()) {
        body += "note: the check ran for " + ci_seconds(failed.elapsed.value_or(Duration::zero())) +
                " s, at or above its critical time\n";
      }
      break;
    default:
      break;
  }
  return body;
}

// write_failure writes the failure element of a failed check's last try.
void write_failure(xml::Writer& xml, const FailedTry& failed) {
  xml.raw("      ");
  // Written as an open and close pair even when the body is empty, unlike the element of an
  // earlier try.
  xml.tag("failure", {{"message", failure_message(failed)},
                      {"type", outcome_words(failed.outcome.kind).junit_type}});
  xml.text(failure_body(failed));
  xml.close("failure");
  xml.raw("\n");
}

// write_earlier_try writes the element of one failed try before the last:
// `element` is flakyFailure (the check passed later) or rerunFailure (it
// failed every try), with the try's text in its system-out.
void write_earlier_try(xml::Writer& xml, std::string_view element, const FailedTry& failed) {
  const std::string body = failure_body(failed);
  xml.raw("      ");
  xml.tag(element,
          {{"message", failure_message(failed)},
           {"type", outcome_words(failed.outcome.kind).junit_type}},
          body.empty() ? End::Empty : End::Open);
  if (!body.empty()) {
    xml.raw("\n        <system-out>");
    xml.text(body);
    xml.raw("</system-out>\n      ");
    xml.close(element);
  }
  xml.raw("\n");
}

}  // namespace

std::string ci_seconds(Duration d) {
  // Negative durations count as zero; cast to unsigned they would become huge.
  const auto count = d.count() < 0 ? 0 : d.count();
  // Adding half a millisecond before the integer division rounds to nearest: 1'499'999 ns becomes
  // 1'999'999 and gives 1, 1'500'000 becomes 2'000'000 and gives 2. Rounding comes before the
  // split, so 999'500'000 ns carries over to "1.000".
  const auto millis = (static_cast<std::uint64_t>(count) + 500'000) / 1'000'000;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llu.%03llu",
                static_cast<unsigned long long>(millis / 1000),
                static_cast<unsigned long long>(millis % 1000));
  return buffer;
}

std::string ci_timestamp(std::uint64_t nanos_since_1970) {
  using namespace std::chrono;
  // The division drops the fraction of a second, so a time is not rounded up into the next second
  // or day.
  const sys_seconds at{seconds(nanos_since_1970 / 1'000'000'000)};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{at - day};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return buffer;
}

platform::Status<> CiJunitReport::on_run_start(std::uint64_t /*count*/,
                                               std::optional<std::uint64_t> shuffle_seed) {
  shuffle_seed_ = shuffle_seed;
  return {};
}

platform::Status<> CiJunitReport::on_check_result(const CompletedCheck& completed,
                                                  const RunState& /*state*/) {
  // A check tried more than once held its worker for all of its tries.
  Duration elapsed = completed.elapsed.value_or(Duration::zero());
  // completed.elapsed covers the last try, so the earlier ones are added: 1 ms after tries of 10
  // and 200 ms gives 211 ms. A try without a measured time adds zero.
  for (const FailedTry& failed : completed.failed_tries) {
    elapsed += failed.elapsed.value_or(Duration::zero());
  }
  // The descriptor is copied, so document does not depend on the pointer after this call.
  // FailedTry is filled by position, so the values must follow the order of its members.
  results_.push_back(Stored{*completed.descriptor, elapsed,
                            FailedTry{completed.outcome, completed.failure_text, completed.captured,
                                      completed.elapsed, completed.place, completed.stop},
                            completed.failed_tries});
  return {};
}

std::string CiJunitReport::document(const CiSuite& suite) const {
  // In name order, whatever order the checks finished in.
  std::vector<const Stored*> ordered;
  ordered.reserve(results_.size());
  for (const Stored& result : results_) ordered.push_back(&result);
  // Checks with equal names keep the order in which they finished.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Stored* a, const Stored* b) { return a->check.name < b->check.name; });

  Counts counts;
  xml::Writer cases(xml::Escaping::Common);
  for (const Stored* result : ordered) {
    ++counts.tests;
    const JunitNames names = junit_names(result->check);
    const std::string time = ci_seconds(result->elapsed);
    const std::string line = std::to_string(result->check.span.start_line);
    xml::Writer content(xml::Escaping::Common);
    const FailedTry& last = result->last;
    if (last.outcome.kind == Kind::Ignored) {
      ++counts.skipped;
      content.raw("      <skipped/>\n");
    } else if (last.outcome.is_failure()) {
      ++counts.failures;
      write_failure(content, last);
      for (const FailedTry& failed : result->failed_tries) {
        write_earlier_try(content, "rerunFailure", failed);
      }
    } else {
      for (const FailedTry& failed : result->failed_tries) {
        write_earlier_try(content, "flakyFailure", failed);
      }
      if (!last.captured.empty()) {
        content.raw("      <system-out>");
        content.text(last.captured);
        content.raw("</system-out>\n");
      }
    }
    // Decided before the opening tag is written: a passed check with no output and no failed tries
    // gets a self-closing testcase.
    const bool empty = content.document().empty();
    cases.raw("    ");
    cases.tag("testcase",
              {{"classname", names.class_name},
               {"name", names.name},
               {"time", time},
               {"file", result->check.span.file},
               {"line", line}},
              empty ? End::Empty : End::Open);
    cases.raw("\n");
    if (empty) continue;
    // The content is already escaped, so it goes in raw; text would escape it a second time.
    cases.raw(content.document());
    cases.raw("    ");
    cases.close("testcase");
    cases.raw("\n");
  }

  const std::string tests = std::to_string(counts.tests);
  const std::string failures = std::to_string(counts.failures);
  const std::string skipped = std::to_string(counts.skipped);
  const std::string time = ci_seconds(suite.time);
  xml::Writer out(xml::Escaping::Common);
  out.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  // errors is fixed at 0 because each failing outcome is counted under failures.
  out.tag("testsuites", {{"name", suite.name},
                         {"tests", tests},
                         {"failures", failures},
                         {"errors", "0"},
                         {"time", time}});
  out.raw("\n  ");
  out.tag("testsuite", {{"name", suite.name},
                        {"tests", tests},
                        {"failures", failures},
                        {"errors", "0"},
                        {"skipped", skipped},
                        {"time", time},
                        {"timestamp", suite.timestamp},
                        {"hostname", suite.hostname}});
  out.raw("\n");
  // A copy, since suite is const and the seed has to go after its properties.
  std::vector<std::pair<std::string, std::string>> properties = suite.properties;
  if (shuffle_seed_) properties.emplace_back("shuffle_seed", std::to_string(*shuffle_seed_));
  if (!properties.empty()) {
    out.raw("    <properties>\n");
    for (const auto& [name, value] : properties) {
      out.raw("      ");
      out.tag("property", {{"name", name}, {"value", value}}, End::Empty);
      out.raw("\n");
    }
    out.raw("    </properties>\n");
  }
  out.raw(cases.document());
  out.raw("  </testsuite>\n</testsuites>\n");
  return std::move(out.document());
}

}  // namespace runner
