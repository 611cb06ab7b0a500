// CiJunitReport: the JUnit document for CI readers that a run writes to the
// file named by XML_OUTPUT_FILE, beside whatever its console report is.
//
// It differs from the JUnit report on standard output in what CI systems
// need to show a run: one suite named after the program with its counts,
// time, start time stamp and host; every testcase with a measured time (at
// most three decimals), the file and line where the check is declared; a
// failed check's `failure` carries the first line of the failure's message
// in `message` and the check's whole failure report (its captured output) as
// text; an ignored check is a testcase with `skipped`; a passed check's
// captured output goes to `system-out`. A check tried more than once has its
// earlier tries in the rerun elements that CI readers know: one
// `flakyFailure` each when it passed at last, one `rerunFailure` each after
// its `failure` (the last try's) when it failed every try, each with the
// message and type a `failure` would have and the try's report in a
// `system-out` of its own; its time is that of all its tries. Captured
// output is one CDATA section (split only where "]]>" occurs), and characters
// that XML 1.0 does not allow are replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runner/model/outcome.hpp"
#include "runner/report/report.hpp"
#include "zelvane/check/descriptor.hpp"

namespace runner {

// CiSuite: what the suite element says besides the counts.
struct CiSuite {
  std::string name;       // the program
  std::string timestamp;  // start of the run, "YYYY-MM-DDTHH:MM:SS" (UTC)
  std::string hostname;
  Duration time{};  // the whole run
};

// ci_seconds: a duration in seconds with exactly three decimals, rounded to
// the nearest millisecond: 1.5 ms gives "0.002", 2 s gives "2.000".
std::string ci_seconds(Duration d);

// ci_timestamp: nanoseconds since 1970 (UTC) as "YYYY-MM-DDTHH:MM:SS".
std::string ci_timestamp(std::uint64_t nanos_since_1970);

// xml_text_escape: `text` (UTF-8, U+FFFD for ill-formed bytes) made safe for
// an attribute value or element text: `&`, `<`, `>`, `"`, tab, line feed and
// carriage return as character references, characters XML 1.0 forbids as
// U+FFFD.
std::string xml_text_escape(std::string_view text);

// cdata_section: `text` (decoded as in xml_text_escape, forbidden characters
// replaced) as one CDATA section; only an occurrence of "]]>" splits it.
std::string cdata_section(std::string_view text);

// CiJunitReport writes nothing while the run goes on: it keeps every result
// and gives the whole document when asked, after the run.
class CiJunitReport : public RunReport {
 public:
  // on_check_result stores a copy of one result, in the order they come;
  // it cannot fail.
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override;

  // document: the whole document for the stored results.
  std::string document(const CiSuite& suite) const;

 private:
  struct Stored {
    check::CheckDescriptor check;
    CheckOutcome outcome;
    Duration elapsed;       // every try's
    Duration last_elapsed;  // the last try's
    std::string captured;
    std::string failure_text;
    std::vector<FailedTry> failed_tries;
  };
  std::vector<Stored> results_;
};

}  // namespace runner
