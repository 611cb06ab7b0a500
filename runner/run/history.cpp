/*
 * Turns run records into line-based JSON text and back, and collects the records of a run in
 * progress. Reading goes line by line: the first non-blank line must carry the format version, and
 * each later one passes through recorded_run and check_record, whose first error ends the reading
 * and gains its line number. HistoryReport gathers records as results come in, and add_run appends
 * a run as the newest. Reading and adding both trim from the front, so the limit and
 * recalled_checks rely on the oldest-first order.
 */
#include "runner/run/history.hpp"

#include <utility>

#include "json/reader.hpp"
#include "runner/report/json.hpp"
#include "runner/report/slowest.hpp"

namespace runner {

namespace {

constexpr std::string_view kFormatKey = "zelvane-check-history";
constexpr std::uint64_t kFormatVersion = 1;

std::string_view outcome_word(CheckRecord::Outcome outcome) {
  switch (outcome) {
    case CheckRecord::Outcome::Passed:
      return "passed";
    case CheckRecord::Outcome::Failed:
      return "failed";
    case CheckRecord::Outcome::Measured:
      return "measured";
  }
  return "passed";
}

// Searches by way of outcome_word, so that reading and writing share one spelling. The match is
// exact, and an outcome left out of this list would be written but refused when read back.
std::optional<CheckRecord::Outcome> outcome_of(std::string_view word) {
  for (CheckRecord::Outcome outcome : {CheckRecord::Outcome::Passed, CheckRecord::Outcome::Failed,
                                       CheckRecord::Outcome::Measured}) {
    if (outcome_word(outcome) == word) return outcome;
  }
  return std::nullopt;
}

// check_record: one element of a run's "checks", or why it is not one.
platform::Result<CheckRecord, std::string> check_record(const json::JsonValue& value) {
  if (value.as_object() == nullptr) return platform::err(std::string("a check is not an object"));
  CheckRecord record;
  const json::JsonString* name = value.member("name").as_string();
  if (name == nullptr) return platform::err(std::string("a check has no \"name\" text"));
  record.name = std::string(name->view());
  const json::JsonString* outcome = value.member("outcome").as_string();
  std::optional<CheckRecord::Outcome> known =
      outcome == nullptr ? std::nullopt : outcome_of(outcome->view());
  if (!known) {
    return platform::err("check `" + record.name +
                         "`: \"outcome\" is not \"passed\", \"failed\" or \"measured\"");
  }
  record.outcome = *known;
  const std::uint64_t* nanos = value.member("time_ns").as_unsigned();
  // The bound keeps the cast below in range: 18446744073709551615 fits the unsigned value but not
  // Duration's count, and is refused with the same message as -1 or 1.5.
  if (nanos == nullptr || *nanos > static_cast<std::uint64_t>(Duration::max().count())) {
    return platform::err("check `" + record.name + "`: \"time_ns\" is not a whole number");
  }
  record.time = Duration(static_cast<Duration::rep>(*nanos));
  const std::uint64_t* tries = value.member("tries").as_unsigned();
  // Checked before narrowing to 32 bits: 4294967296 would otherwise become 0, a count that a check
  // that ran cannot have.
  if (tries == nullptr || *tries == 0 || *tries > UINT32_MAX) {
    return platform::err("check `" + record.name + "`: \"tries\" is not a positive whole number");
  }
  record.tries = static_cast<std::uint32_t>(*tries);
  return record;
}

platform::Result<RecordedRun, std::string> recorded_run(std::string_view line) {
  auto parsed = json::parse_json(line);
  if (!parsed) return platform::err(parsed.error().message);
  const json::JsonArray* checks = parsed.value().member("checks").as_array();
  if (checks == nullptr) return platform::err(std::string("a run has no \"checks\" array"));
  RecordedRun run;
  for (const json::JsonValue& element : *checks) {
    auto record = check_record(element);
    if (!record) return platform::err(std::move(record).error());
    run.checks.push_back(std::move(record.value()));
  }
  return run;
}

// keep_newest_runs drops the oldest runs beyond kHistoryRuns.
void keep_newest_runs(History& history) {
  // The size test also guards the iterator arithmetic, which would point before begin() with fewer
  // runs than the limit. With 25 runs and a limit of 20, the first 5 go and the rest keep their
  // order.
  if (history.runs.size() > kHistoryRuns) {
    history.runs.erase(history.runs.begin(),
                       history.runs.end() - static_cast<std::ptrdiff_t>(kHistoryRuns));
  }
}

}  // namespace

platform::Result<History, std::string> parse_history(std::string_view text) {
  History history;
  std::size_t number = 0;
  bool versioned = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed takes the rest of the text; npos + 1 would wrap to 0, remove
    // nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    // Blank lines are counted before they are skipped, so that errors give the line number in the
    // file. The carriage return is in the set for files with CRLF line ends.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (!versioned) {
      auto parsed = json::parse_json(line);
      const std::uint64_t* version =
          parsed ? parsed.value().member(kFormatKey).as_unsigned() : nullptr;
      if (version == nullptr) {
        return platform::err(where + "not the first line of a run history");
      }
      if (*version != kFormatVersion) {
        return platform::err(where + "version " + std::to_string(*version) +
                             " of the run history, this program reads version " +
                             std::to_string(kFormatVersion));
      }
      versioned = true;
      continue;
    }
    auto run = recorded_run(line);
    if (!run) return platform::err(where + run.error());
    history.runs.push_back(std::move(run.value()));
  }
  // Only the newest runs count, however many the file holds.
  keep_newest_runs(history);
  return history;
}

std::string format_history(const History& history) {
  std::string out =
      "{\"" + std::string(kFormatKey) + "\":" + std::to_string(kFormatVersion) + "}\n";
  for (const RecordedRun& run : history.runs) {
    out += "{\"checks\":[";
    bool first = true;
    for (const CheckRecord& record : run.checks) {
      if (!first) out += ',';
      first = false;
      // The escaping keeps a line feed in a name from ending the line, which parse_history would
      // take for the end of the run.
      out += "{\"name\":\"" + json_escape(record.name) + "\",\"outcome\":\"";
      out += outcome_word(record.outcome);
      out += "\",\"time_ns\":" + std::to_string(record.time.count()) +
             ",\"tries\":" + std::to_string(record.tries) + "}";
    }
    out += "]}\n";
  }
  return out;
}

void add_run(History& history, RecordedRun run) {
  if (run.checks.empty()) return;
  history.runs.push_back(std::move(run));
  keep_newest_runs(history);
}

std::map<std::string, RecalledCheck, std::less<>> recalled_checks(const History& history) {
  std::map<std::string, RecalledCheck, std::less<>> checks;
  for (const RecordedRun& run : history.runs) {
    for (const CheckRecord& record : run.checks) {
      // Runs are walked oldest first and assignment overwrites, so the latest record wins: a check
      // that failed and later passed is recalled as not failed, with the later time.
      checks[record.name] =
          RecalledCheck{record.time, record.outcome == CheckRecord::Outcome::Failed};
    }
  }
  return checks;
}

platform::Status<> HistoryReport::on_check_result(const CompletedCheck& completed,
                                                  const RunState& /*state*/) {
  if (completed.outcome.kind == CheckOutcome::Kind::Ignored) return {};
  CheckRecord record;
  record.name = completed.descriptor->name;
  // An outcome that is neither a failure nor measured keeps the record's default, Passed.
  if (completed.outcome.is_failure()) {
    record.outcome = CheckRecord::Outcome::Failed;
  } else if (completed.outcome.kind == CheckOutcome::Kind::Measured) {
    record.outcome = CheckRecord::Outcome::Measured;
  }
  record.time = total_time(completed);
  record.tries = completed.tries;
  run_.checks.push_back(std::move(record));
  return {};
}

}  // namespace runner
