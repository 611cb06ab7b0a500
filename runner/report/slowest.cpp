#include "runner/report/slowest.hpp"

#include <algorithm>
#include <cstdint>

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
    // Seconds with three decimals, rounded to the nearest millisecond.
    const std::uint64_t millis =
        (static_cast<std::uint64_t>(std::max(entry.time.count(), Duration::rep{0})) + 500'000) /
        1'000'000;
    std::string fraction = std::to_string(millis % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    line += entry.name + " (" + std::to_string(millis / 1000) + "." + fraction + "s)";
  }
  return line + "\n";
}

}  // namespace runner
