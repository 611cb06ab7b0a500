/*
 * Fills the files that two environment settings ask for from the record of a run.
 * `RunPictures::open` claims the files before the run and makes one recorder, the run feeds that
 * recorder through `report()`, and `commit` closes the record and turns it into one document per
 * open file. A null `recorder_` means that no file was asked for, and `commit` then does nothing.
 * Failures travel as finished text lines: `open` stops at the first, while `commit` collects them.
 */
#include "runner/run/pictures.hpp"

#include <utility>

#include "platform/system.hpp"
#include "runner/options/ci_settings.hpp"
#include "runner/report/ci_junit.hpp"
#include "runner/report/html_report.hpp"
#include "runner/report/trace.hpp"

namespace runner {

namespace {

std::string error_line(std::string_view what, std::string_view setting, const std::string& path,
                       const platform::IoError& error) {
  return "error: cannot write the " + std::string(what) + " named by " + std::string(setting) +
         " (" + path + "): " + error.debug() + "\n";
}

constexpr std::string_view kTraceWhat = "trace file";
constexpr std::string_view kHtmlWhat = "HTML report";

// {"a", "b"} gives "a, b"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ", ";
    out += word;
  }
  return out;
}

}  // namespace

platform::Result<RunPictures, std::string> RunPictures::open(const EnvReader& env,
                                                             TimePoint origin) {
  RunPictures pictures;
  const std::optional<std::string> trace = setting_value(env, kTraceFileSetting);
  const std::optional<std::string> html = setting_value(env, kHtmlReportSetting);
  // `recorder_` stays null here, which makes `report()` null and `commit` return no errors.
  if (!trace && !html) return pictures;
  if (trace) {
    auto opened = CiFile::open(*trace);
    if (!opened)
      return platform::err(error_line(kTraceWhat, kTraceFileSetting, *trace, opened.error()));
    pictures.trace_ = std::move(opened.value());
  }
  if (html) {
    auto opened = CiFile::open(*html);
    // Returning here also destroys `pictures`, and with it a trace file opened above.
    if (!opened)
      return platform::err(error_line(kHtmlWhat, kHtmlReportSetting, *html, opened.error()));
    pictures.html_ = std::move(opened.value());
  }
  // Made only once the files are open, so a recorder implies at least one file for `commit` to
  // write.
  pictures.recorder_ = std::make_unique<RunRecorder>(origin, &platform::monotonic_now);
  // A clock that cannot be read does not stop the run: the start is then shown as 1970-01-01
  // 00:00:00 UTC.
  auto now = platform::system_time_nanos();
  pictures.started_ = wall_clock_text(now ? static_cast<std::uint64_t>(now.value()) : 0);
  return pictures;
}

std::vector<std::string> RunPictures::commit(const RunOptions& options,
                                             const std::string& program) {
  std::vector<std::string> errors;
  if (!recorder_) return errors;
  // Finished once, before either document is built, so both show the same record.
  const RunRecord& record = recorder_->finish();
  if (trace_) {
    platform::Status<> written = trace_->commit(trace_document(record, program));
    // A failed trace file is only noted, so the HTML report still gets its turn.
    if (!written) {
      errors.push_back(error_line(kTraceWhat, kTraceFileSetting, trace_->path(), written.error()));
    }
  }
  if (html_) {
    // The seed is taken from the record because one that `prepare_run` draws from the clock is
    // never stored in `options`.
    PageFacts facts{program, platform::host_name(), started_,
                    picture_settings(options, record.shuffle_seed)};
    platform::Status<> written = html_->commit(html_document(record, facts));
    if (!written) {
      errors.push_back(error_line(kHtmlWhat, kHtmlReportSetting, html_->path(), written.error()));
    }
  }
  return errors;
}

// The pairs come out in the order they are added here. Isolation and Retries are added for every
// run, the others only when their option is set.
std::vector<std::pair<std::string, std::string>> picture_settings(
    const RunOptions& options, std::optional<std::uint64_t> shuffle_seed) {
  std::vector<std::pair<std::string, std::string>> settings;
  if (!options.filters.empty()) {
    settings.emplace_back(options.exact ? "Filters (exact)" : "Filters", joined(options.filters));
  }
  if (!options.skip.empty()) settings.emplace_back("Skipped", joined(options.skip));
  if (options.ignored == IgnoredMode::Include) {
    settings.emplace_back("Ignored checks", "run too (--include-ignored)");
  } else if (options.ignored == IgnoredMode::Only) {
    settings.emplace_back("Ignored checks", "only those (--ignored)");
  }
  if (options.shard) {
    settings.emplace_back("Shard", "index " + std::to_string(options.shard->index) + " of " +
                                       std::to_string(options.shard->total) + " (from 0)");
  }
  if (shuffle_seed) settings.emplace_back("Shuffle seed", std::to_string(*shuffle_seed));
  if (options.thread_count) settings.emplace_back("Threads", std::to_string(*options.thread_count));
  settings.emplace_back("Isolation",
                        options.isolation == Isolation::Process ? "process" : "thread");
  if (options.check_timeout_seconds) {
    settings.emplace_back("Check time limit",
                          std::to_string(*options.check_timeout_seconds) + " s");
  }
  settings.emplace_back("Retries", std::to_string(options.retries));
  if (options.fail_fast) settings.emplace_back("Fail fast", "yes");
  return settings;
}

std::string wall_clock_text(std::uint64_t nanos_since_1970) {
  // The CI file's stamp, "YYYY-MM-DDTHH:MM:SSZ", written for people.
  std::string text = ci_timestamp(nanos_since_1970);
  // "2024-05-01T10:20:30Z" becomes "2024-05-01 10:20:30" here and gets " UTC" at the end. The
  // stamp must contain a 'T', since the result of `find` is used as an index unchecked.
  text[text.find('T')] = ' ';
  text.pop_back();
  return text + " UTC";
}

}  // namespace runner
