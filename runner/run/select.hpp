// Which registered checks a listing shows or a run launches, and in which
// order.
//
// select_checks filters the registry by name patterns, skip patterns, the
// expected-failure exclusion and the ignored mode, keeping registry order.
// prepare_run turns that selection into the run list: benchmark conversion,
// one CheckId per entry, the FilteredOut and RunStart events, the shuffle
// seed and the shuffle itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "check/public_names.hpp"
#include "platform/system.hpp"
#include "runner/model/events.hpp"
#include "runner/model/outcome.hpp"
#include "runner/options/run_options.hpp"
#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// name_matches: with `exact` the name equals the pattern, otherwise the
// pattern occurs in the name (byte-wise, case-sensitive).
bool name_matches(std::string_view name, std::string_view pattern, bool exact);

// select_checks: copies of the selected descriptors in registry order. The
// include and only modes clear the ignore flags of what they keep.
// With a shard in the options, only the shard's share is kept (shard_share).
std::vector<check::CheckDescriptor> select_checks(const RunOptions& options,
                                                  std::span<const check::CheckDescriptor> registry);

// shard_share: the checks of `selected` whose rank in name order, counted
// from 0, leaves the remainder `shard.index` when divided by `shard.total`
// (a round-robin deal), in their order in `selected`. The shares of all
// indexes together are the selection, each check in exactly one.
std::vector<check::CheckDescriptor> shard_share(std::vector<check::CheckDescriptor> selected,
                                                const Shard& shard);

// balanced_share: the share of shard `shard.index` when the checks are dealt
// by recorded time: the longest first (ties in name order), each to the
// shard with the smallest total so far (ties to the lower index). A check
// without a record counts as the median of the recorded times of the
// selection; every check counts as at least one nanosecond, so that checks
// of equal time are dealt round-robin. The same selection and history give
// the same deal in every shard. The share keeps the order of `selected`.
std::vector<check::CheckDescriptor> balanced_share(std::vector<check::CheckDescriptor> selected,
                                                   const Shard& shard, const RunRecall& recall);

// PreparedEntry: one entry of the run list or the benchmark list.
struct PreparedEntry {
  CheckId id = 0;
  const check::CheckDescriptor* descriptor = nullptr;
  // fill_name: the reports pad the name to the name width (benchmarks in
  // benchmark mode only).
  bool fill_name = false;
  // bench_once: the body of a benchmark that runs as an ordinary check (its
  // descriptor then has neither a run nor a bench function).
  check::BenchFunction bench_once = nullptr;
};

// shuffle_checks reorders `entries` from `seed` and the hash of the entries'
// names and fill markers (SipHash-1-3, key 0): the same seed and the same
// names in the same order always give the same order.
void shuffle_checks(std::uint64_t seed, std::vector<PreparedEntry>& entries);

// order_by_recall reorders `entries` as the history asks: slowest first
// (checks without a record first, in name order; then by decreasing
// recorded time, ties in name order), then, for failed-first, the checks
// whose last record is a failure before the rest, each group keeping its
// order.
void order_by_recall(const RunRecall& recall, std::vector<PreparedEntry>& entries);

struct PreparedRun {
  std::vector<PreparedEntry> checks;      // in run order
  std::vector<PreparedEntry> benchmarks;  // benchmark mode only, registry order
  std::uint64_t filtered_out = 0;
  std::optional<std::uint64_t> shuffle_seed;
};

// EventSink: where a run hands its events, on the runner's thread.
using EventSink = std::function<platform::Status<>(RunEvent)>;
// SystemClock: the wall clock as nanoseconds since 1970 (injectable for tests).
using SystemClock = std::function<platform::Result<platform::u128, platform::ClockBeforeEpoch>()>;

// prepare_run selects into `storage` (which must outlive every use of the
// returned entries and of the events' descriptors), numbers the entries,
// sends FilteredOut, fixes the seed, sends RunStart and shuffles. A system
// clock before 1970 while shuffling without a seed raises the failure report
// "Failed to get system time" on the calling thread. An error of the sink
// is returned at once.
platform::Result<PreparedRun> prepare_run(
    const RunOptions& options, std::span<const check::CheckDescriptor> registry,
    std::vector<check::CheckDescriptor>& storage, const EventSink& sink,
    const SystemClock& system_clock = platform::system_time_nanos);

}  // namespace runner
