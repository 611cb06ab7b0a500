// The slowest checks of a run, for the reports that name them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runner/model/outcome.hpp"

namespace runner {

// total_time: the time a check took, all its tries together (zero for a
// check that did not run).
Duration total_time(const CompletedCheck& completed);

// SlowestChecks keeps the `count` slowest of the checks it is given: the
// longest time first, of equal times the earlier name in byte order.
class SlowestChecks {
 public:
  struct Entry {
    std::string name;
    Duration time{};
  };

  explicit SlowestChecks(std::size_t count) : count_(count) {}
  void add(std::string_view name, Duration time);
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::size_t count_;
  std::vector<Entry> entries_;
};

// slowest_line: "slowest: NAME (1.234s), NAME (0.456s)" and a line feed, or
// nothing when `entries` is empty.
std::string slowest_line(const std::vector<SlowestChecks::Entry>& entries);

}  // namespace runner
