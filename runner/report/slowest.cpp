/*
 * Adds up the time of a check over its tries, keeps a bounded list of the slowest checks in sorted
 * order, and formats that list as one line. The list is sorted on every insertion, so its last
 * entry is the one to give way.
 */
#include "runner/report/slowest.hpp"

#include <algorithm>

#include "runner/report/ci_junit.hpp"

namespace runner {

Duration total_time(const CompletedCheck& completed) {
  Duration time = completed.elapsed.value_or(Duration::zero());
  for (const FailedTry& failed : completed.failed_tries) {
    time += failed.elapsed.value_or(Duration::zero());
  }
  return time;
}

void SlowestChecks::add(std::string_view name, Duration time) {
  const auto slower = [](const Entry& a, const Entry& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.name < b.name;
  };
  Entry entry{std::string(name), time};
  if (entries_.size() == count_) {
    // The zero test must come first, because back() on an empty list is undefined. With a limit of
    // 2 holding 5s and 3s, a 4s entry replaces the 3s one and a 2s entry is dropped.
    if (count_ == 0 || !slower(entry, entries_.back())) return;
    entries_.pop_back();
  }
  entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), entry, slower),
                  std::move(entry));
}

std::string slowest_line(const std::vector<SlowestChecks::Entry>& entries) {
  if (entries.empty()) return {};
  std::string line = "slowest: ";
  bool first = true;
  for (const SlowestChecks::Entry& entry : entries) {
    if (!first) line += ", ";
    first = false;
    line += entry.name + " (" + ci_seconds(entry.time) + "s)";
  }
  return line + "\n";
}

}  // namespace runner
