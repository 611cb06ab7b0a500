// JunitReport: one JUnit XML document on standard output. The XML declaration
// is written when the run starts; results are stored and the rest of the
// document (suites, one testcase per result that is not ignored, captured
// output as CDATA) is written on one line when the run ends, followed by a
// single line feed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runner/report/report.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

// JunitNames: the classname and name attributes of a check's testcase.
struct JunitNames {
  std::string class_name;
  std::string name;
};

// kJunitTopLevelClass: the class name of a unit check whose name has no "::".
inline constexpr std::string_view kJunitTopLevelClass = "top_level";

// junit_names derives the class name and name from the check's kind and name:
//   integration: "integration" and the whole name;
//   unit: the name cut at every "::"; the last piece is the name and the
//     others, joined again with "::", the class name (kJunitTopLevelClass
//     when there is a single piece);
//   documentation example: the name cut at " - " into exactly two pieces,
//     class name and name, each trimmed of surrounding ASCII white space; a
//     name with no " - " or with more than one is treated like an unknown
//     kind, so nothing of it is lost;
//   unknown: "unknown" and the whole name.
JunitNames junit_names(const check::CheckDescriptor& check);

class JunitReport : public RunReport {
 public:
  explicit JunitReport(TerminalWriter& out);

  // Listings in this format are written by PrettyReport; the listing
  // events, check starts and notices write nothing here.
  platform::Status<> on_run_start(std::uint64_t count,
                                  std::optional<std::uint64_t> shuffle_seed) override;
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override;
  platform::Result<bool> on_run_finish(const RunState& state) override;

 private:
  // A copy of one result; the time is zero when the result carried none.
  struct StoredResult {
    check::CheckDescriptor check;
    CheckOutcome outcome;
    Duration time;
    std::string captured;
  };

  TerminalWriter& out_;
  std::vector<StoredResult> results_;
};

}  // namespace runner
