// The run history: what earlier runs recorded of each check that ran (its
// outcome, its time, its tries), kept in a file named by CHECK_HISTORY so
// that a run can select the last failures, launch the slowest checks first
// and deal shards by time.
//
// The file is text in JSON lines (UTF-8, one JSON value per line, lines
// ended by a line feed). The first line names the format and its version:
//
//   {"zelvane-check-history":1}
//
// Every further line is one run, the oldest first, at most kHistoryRuns:
//
//   {"checks":[{"name":"a","outcome":"failed","time_ns":1200000,"tries":2}]}
//
// with one object per check that ran, in the order their results came:
// `outcome` is "passed", "failed" (every kind of failure) or "measured" (a
// benchmark), `time_ns` the nanoseconds of all its tries, `tries` how often
// it ran (at least 1). Members the reader does not know are passed over, so
// that a later version may add some; empty lines are passed over too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runner/model/outcome.hpp"
#include "runner/options/run_options.hpp"
#include "runner/report/report.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// kHistoryRuns: how many runs the file keeps.
inline constexpr std::size_t kHistoryRuns = 20;

struct CheckRecord {
  enum class Outcome : std::uint8_t { Passed, Failed, Measured };
  std::string name;
  Outcome outcome = Outcome::Passed;
  Duration time{};
  std::uint32_t tries = 1;

  friend bool operator==(const CheckRecord&, const CheckRecord&) = default;
};

struct RecordedRun {
  std::vector<CheckRecord> checks;

  friend bool operator==(const RecordedRun&, const RecordedRun&) = default;
};

struct History {
  std::vector<RecordedRun> runs;  // the oldest first

  friend bool operator==(const History&, const History&) = default;
};

// parse_history: the history a file's text holds, or why it holds none
// ("line N: ..."). An empty text is an empty history.
platform::Result<History, std::string> parse_history(std::string_view text);

// format_history: the file's text for `history` (which parse_history reads
// back as the same history).
std::string format_history(const History& history);

// add_run appends `run` to `history` and drops the oldest runs beyond
// kHistoryRuns. A run without checks is not kept: it tells nothing.
void add_run(History& history, RecordedRun run);

// recalled_checks: the last record of every check in `history`.
std::map<std::string, RecalledCheck, std::less<>> recalled_checks(const History& history);

// HistoryReport keeps a record of every check that ran, in result order; the
// driver adds them to the file at the end of the run.
class HistoryReport : public RunReport {
 public:
  platform::Status<> on_check_result(const CompletedCheck& completed,
                                     const RunState& state) override;
  RecordedRun take_run() { return std::move(run_); }

 private:
  RecordedRun run_;
};

}  // namespace runner
