// GithubReport: what a run tells GitHub Actions, beside whatever its console
// report is: one workflow-command annotation per failed check (`::error`)
// and per flaky check (`::warning`), and a Markdown section for the job
// summary (the result line, a table of the failed checks, the flaky checks
// and the five slowest checks).
//
// Like the JUnit file for CI readers it writes nothing while the run goes
// on: it keeps what it needs of each result and gives its texts when asked,
// after the run. Where the texts go (and the shield that keeps the run's own
// output from being read as workflow commands) is the driver's business.
//
// An annotation points at the place where the check is declared: the file as
// the reports show it, with '/' as separator (GitHub names files in a
// repository that way on every platform), and the line and column of the
// check's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runner/model/outcome.hpp"
#include "runner/report/report.hpp"

namespace runner {

// github_data_escape: `text` as the data of a workflow command (what follows
// the second "::"): '%' as "%25", carriage return as "%0D", line feed as
// "%0A", so that the command stays one line and reads back as `text`.
std::string github_data_escape(std::string_view text);

// github_property_escape: `text` as a property value of a workflow command
// ("file=...", "title=..."): the data escapes, and also ':' as "%3A" and ','
// as "%2C", which would otherwise end the value.
std::string github_property_escape(std::string_view text);

// markdown_cell_escape: `text` (UTF-8, U+FFFD for ill-formed bytes) as the
// text of one cell of a Markdown table: line breaks as "<br>", and the
// characters that would end the cell or start a code span, emphasis, a link
// or HTML ('|', '`', '\\', '*', '_', '~', '[', ']', '<', '>', '&') as
// character references, so that a renderer shows them as they are.
std::string markdown_cell_escape(std::string_view text);

// GithubAnnotation: one `::error` or `::warning` line.
struct GithubAnnotation {
  enum class Level : std::uint8_t { Error, Warning };
  Level level = Level::Error;
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::string title;
  std::string message;
};

// annotation_line: "::error file=F,line=L,col=C,title=T::MESSAGE\n" (or
// "::warning ..."), the properties and the message escaped.
std::string annotation_line(const GithubAnnotation& annotation);

class GithubReport : public RunReport {
 public:
  // max_tries: the most tries a check gets (1 plus the retries setting).
  explicit GithubReport(std::uint32_t max_tries = 1) : max_tries_(max_tries) {}

  // on_check_result keeps what the annotations and the summary need of one
  // result; it cannot fail.
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override;
  // on_run_finish keeps the counts of the result line.
  platform::Result<bool> on_run_finish(const RunState& state) override;

  // annotations: the annotation lines, the failed checks' first (in the
  // order their results came), then the flaky checks'.
  std::string annotations() const;

  // summary: the Markdown section of the job summary for a run of
  // `program`, ending in a line feed.
  std::string summary(std::string_view program) const;

 private:
  struct Entry {
    std::string name;
    std::string file;  // with '/' separators
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::string message;
    std::uint32_t tries = 1;
  };
  struct Timed {
    std::string name;
    Duration elapsed{};
  };
  std::vector<Entry> failed_;
  std::vector<Entry> flaky_;  // message: what the last failed try said
  std::vector<Timed> times_;
  std::uint32_t max_tries_;
  RunState counts_;
};

}  // namespace runner
