// CiJunitReport: the JUnit document for CI readers that a run writes to the
// file named by XML_OUTPUT_FILE, beside whatever its console report is.
//
// It differs from the JUnit report on standard output in what CI systems
// need to show a run, and it stays valid against the strict JUnit schema
// that Jenkins' xUnit plugin applies (junit-10.xsd), with one addition: the
// `file` and `line` of each testcase, which GitLab and GitHub reporters use.
//   - `testsuites` carries the name, the counts and the time; one
//     `testsuite` named after the program carries the same with `skipped`,
//     the start of the run (UTC, ISO 8601 with "Z") and the host, then the
//     run's `properties` (the program's own, such as the tool, then the
//     isolation mode, the shard as "INDEX/TOTAL" (index from 0) and the
//     shuffle seed, each when it applies).
//   - Testcases come in the order of the checks' names, so that two runs of
//     the same checks compare line by line. Each has a measured time (three
//     decimals) and the file and line where the check is declared.
//   - A failed check's `failure` says why it failed in `message`: the stop
//     by a time limit when one came first (the check's own or a tool's),
//     else the first line of the failure's message. Its text starts with
//     the failure's place, "FILE:LINE:COLUMN: " and that first line, when an
//     expectation failed; then comes the check's captured output, which
//     holds the failure report; a stop or failure message that the output
//     does not hold (capture off) follows it, so the report is never lost.
//   - An ignored check is a testcase with `skipped`; a passed check's output
//     goes to `system-out`.
//   - A check tried more than once has its earlier tries in the rerun
//     elements that CI readers know: one `flakyFailure` each when it passed
//     at last, one `rerunFailure` each after its `failure` (the last try's)
//     when it failed every try, each with the message and type a `failure`
//     would have and the try's text in a `system-out` of its own; its time is
//     that of all its tries.
// All text is escaped character data (no CDATA, which some readers mangle
// where "]]>" splits it); characters that XML 1.0 does not allow are
// replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/public_names.hpp"
#include "runner/model/outcome.hpp"
#include "runner/report/report.hpp"

namespace runner {

// CiSuite: what the suite element says besides the counts.
struct CiSuite {
  std::string name;       // the program
  std::string timestamp;  // start of the run, "YYYY-MM-DDTHH:MM:SSZ"
  std::string hostname;
  Duration time{};  // the whole run
  // properties: name and value of each property that the run decides, in
  // order; the report adds the shuffle seed after them.
  std::vector<std::pair<std::string, std::string>> properties = {};
};

// ci_seconds: a duration in seconds with exactly three decimals, rounded to
// the nearest millisecond: 1.5 ms gives "0.002", 2 s gives "2.000".
std::string ci_seconds(Duration d);

// ci_timestamp: nanoseconds since 1970 (UTC) as "YYYY-MM-DDTHH:MM:SSZ".
std::string ci_timestamp(std::uint64_t nanos_since_1970);

// CiJunitReport writes nothing while the run goes on: it keeps every result
// (and the shuffle seed) and gives the whole document when asked, after the
// run.
class CiJunitReport : public RunReport {
 public:
  // on_run_start keeps the shuffle seed; it cannot fail.
  platform::Status<> on_run_start(std::uint64_t count,
                                  std::optional<std::uint64_t> shuffle_seed) override;
  // on_check_result stores a copy of one result; it cannot fail.
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override;

  // document: the whole document for the stored results.
  std::string document(const CiSuite& suite) const;

 private:
  struct Stored {
    check::CheckDescriptor check;
    Duration elapsed;  // every try's
    FailedTry last;    // the last try (its outcome need not be a failure)
    std::vector<FailedTry> failed_tries;
  };
  std::optional<std::uint64_t> shuffle_seed_;
  std::vector<Stored> results_;
};

}  // namespace runner
