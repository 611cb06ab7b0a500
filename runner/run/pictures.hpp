// RunPictures: the pictures of a run that the environment asks for beside
// the console report: the trace file (CHECK_TRACE_FILE, Chrome Trace Event
// JSON) and the HTML report (CHECK_HTML_REPORT). Each is written the way the
// JUnit file for CI is: its temporary file is made when the run starts, so
// that a place that cannot be written stops the program before any check
// runs, and it is renamed over the final path when the run is over. Neither
// is made by a listing. Without either setting a run is what it would be
// without this.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/model/environment.hpp"
#include "runner/options/run_options.hpp"
#include "runner/report/run_record.hpp"
#include "runner/run/ci_file.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

inline constexpr std::string_view kTraceFileSetting = "CHECK_TRACE_FILE";
inline constexpr std::string_view kHtmlReportSetting = "CHECK_HTML_REPORT";

class RunPictures {
 public:
  // open reads the two settings (empty or not valid text: absent) and
  // opens the files asked for, the run's start being `origin`. A file that
  // cannot be opened gives its "error: ..." line (with a line feed).
  static platform::Result<RunPictures, std::string> open(const EnvReader& env, TimePoint origin);

  // report: the report that records the run for the pictures; null when
  // none is asked for.
  RunReport* report() { return recorder_.get(); }

  // commit writes and renames the files asked for; returns the error line of
  // each that could not be written.
  std::vector<std::string> commit(const RunOptions& options, const std::string& program);

 private:
  std::unique_ptr<RunRecorder> recorder_;
  std::unique_ptr<CiFile> trace_;
  std::unique_ptr<CiFile> html_;
  std::string started_;  // the wall-clock start
};

// picture_settings: the settings that shaped a run, as (name, value) pairs
// for the HTML report: the filters and skips, exact matching, ignored
// checks, the shard, the shuffle seed, the thread count, isolation and its
// time limit, retries and fail-fast; each only when it differs from the
// default.
std::vector<std::pair<std::string, std::string>> picture_settings(
    const RunOptions& options, std::optional<std::uint64_t> shuffle_seed);

// wall_clock_text: nanoseconds since 1970 (UTC) as "YYYY-MM-DD HH:MM:SS UTC".
std::string wall_clock_text(std::uint64_t nanos_since_1970);

}  // namespace runner
