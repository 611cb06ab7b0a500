/*
 * Decides which checks a run holds and in what order. `prepare_run` drives it: `select_checks`
 * copies the wanted descriptors out of the registry, the copies are split into checks and
 * benchmarks, the sink hears the counts, and the checks are then shuffled and ordered by what is
 * recalled of earlier runs. Benchmarks keep their selection order. The prepared entries point into
 * the caller's `storage`, so that vector must outlive them and must not be resized.
 */
#include "runner/run/select.hpp"

#include <algorithm>
#include <utility>

#include "check/public_names.hpp"
#include "runner/model/location.hpp"
#include "runner/run/siphash.hpp"

namespace runner {

namespace {

// False for an empty pattern list, which is why `select_checks` tests for empty filters first: no
// filters means every name is wanted.
bool any_matches(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return name_matches(name, pattern, exact);
  });
}

// names_hash: the hash of the entry count and, per entry, the value 2, the
// name, the byte 0xFF and the fill marker.
std::uint64_t names_hash(const std::vector<PreparedEntry>& entries) {
  SipHasher13 hasher;
  hasher.write_u64(entries.size());
  for (const PreparedEntry& entry : entries) {
    hasher.write_u64(2);
    hasher.write(entry.descriptor->name);
    // The byte 0xFF never occurs in UTF-8 text, so it marks the end of a name without being
    // mistaken for part of it.
    hasher.write_u8(0xFF);
    hasher.write_u64(entry.fill_name ? 1 : 0);
  }
  return hasher.finish();
}

}  // namespace

// Without `exact`, any substring matches, case included, and an empty pattern matches every name.
bool name_matches(std::string_view name, std::string_view pattern, bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

// The result keeps registry order. A check that matches both a filter and a skip is left out.
// Sharding comes last, so that shards divide only what is left; for the shares to fit together,
// each shard must select with the same options, registry and recall.
std::vector<check::CheckDescriptor> select_checks(
    const RunOptions& options, std::span<const check::CheckDescriptor> registry) {
  std::vector<check::CheckDescriptor> selected;
  for (const check::CheckDescriptor& check : registry) {
    if (!options.filters.empty() && !any_matches(check.name, options.filters, options.exact)) {
      continue;
    }
    if (!options.skip.empty() && any_matches(check.name, options.skip, options.exact)) continue;
    if (options.exclude_expected_failures &&
        check.expected_failure.mode != check::ExpectedFailure::Mode::No) {
      continue;
    }
    switch (options.ignored) {
      // Ignored checks stay in the list with their flag set.
      case IgnoredMode::Normal:
        selected.push_back(check);
        break;
      case IgnoredMode::Include:
        selected.push_back(check);
        // The flag is cleared on the copy just pushed; the registry's descriptor stays as it was.
        selected.back().ignore = false;
        break;
      case IgnoredMode::Only:
        if (check.ignore) {
          selected.push_back(check);
          selected.back().ignore = false;
        }
        break;
    }
  }
  if (options.recall && options.recall->rerun == Rerun::Failed) {
    std::erase_if(selected, [&](const check::CheckDescriptor& check) {
      return !options.recall->last_failed(check.name);
    });
  }
  if (options.shard) {
    if (options.recall && options.recall->balance_shards) {
      selected = balanced_share(std::move(selected), *options.shard, *options.recall);
    } else {
      selected = shard_share(std::move(selected), *options.shard);
    }
  }
  return selected;
}

// Deals the checks out from the longest to the shortest, each to the shard with the least time so
// far. Times 5, 4, 3, 3 over two shards give 5+3 and 4+3. Every shard works out the whole deal and
// keeps its own part, so `shard.total` must be at least 1 and the deal must not depend on which
// shard runs it.
std::vector<check::CheckDescriptor> balanced_share(std::vector<check::CheckDescriptor> selected,
                                                   const Shard& shard, const RunRecall& recall) {
  std::vector<Duration> known;
  for (const check::CheckDescriptor& check : selected) {
    if (const RecalledCheck* recalled = recall.find(check.name)) known.push_back(recalled->time);
  }
  // The median stands in for checks without a recalled time. With none recalled it stays zero, all
  // weights become 1 ns, and the deal goes round the shards in name order.
  Duration median{};
  if (!known.empty()) {
    std::sort(known.begin(), known.end());
    const std::size_t middle = known.size() / 2;
    // For 10, 20, 30 and 50 this is (20 + 30) / 2 = 25.
    median = known.size() % 2 == 1 ? known[middle] : (known[middle - 1] + known[middle]) / 2;
  }
  std::vector<Duration> weight(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const RecalledCheck* recalled = recall.find(selected[i].name);
    // At least 1 ns, because a zero weight would leave the lightest shard lightest and pile all
    // such checks onto it.
    weight[i] = std::max(recalled != nullptr ? recalled->time : median, Duration(1));
  }
  std::vector<std::size_t> order(selected.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Equal weights are settled by name, which keeps the deal independent of registration order
  // unless names repeat.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (weight[a] != weight[b]) return weight[a] > weight[b];
    return selected[a].name < selected[b].name;
  });
  std::vector<Duration> totals(shard.total, Duration::zero());
  std::vector<bool> keep(selected.size(), false);
  for (std::size_t i : order) {
    // On a tie `min_element` gives the first, so the lowest shard index wins.
    const auto lightest = std::min_element(totals.begin(), totals.end());
    *lightest += weight[i];
    if (static_cast<std::uint64_t>(lightest - totals.begin()) == shard.index) keep[i] = true;
  }
  std::vector<check::CheckDescriptor> share;
  // Walking by index rather than by `order` returns the share in selection order.
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (keep[i]) share.push_back(std::move(selected[i]));
  }
  return share;
}

// The partition comes second and is stable: failed checks move to the front, and both groups keep
// the order they had from the sort or, without it, from the caller.
void order_by_recall(const RunRecall& recall, std::vector<PreparedEntry>& entries) {
  if (recall.slowest_first) {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const PreparedEntry& a, const PreparedEntry& b) {
                       const RecalledCheck* ra = recall.find(a.descriptor->name);
                       const RecalledCheck* rb = recall.find(b.descriptor->name);
                       // Checks with no recalled time go before all timed ones.
                       if ((ra == nullptr) != (rb == nullptr)) return ra == nullptr;
                       if (ra != nullptr && ra->time != rb->time) return ra->time > rb->time;
                       return a.descriptor->name < b.descriptor->name;
                     });
  }
  if (recall.rerun == Rerun::FailedFirst) {
    std::stable_partition(entries.begin(), entries.end(), [&](const PreparedEntry& entry) {
      return recall.last_failed(entry.descriptor->name);
    });
  }
}

// Deals by rank in name order. For d, a, c, b and two shards the ranks are a0, b1, c2, d3: shard 0
// gets a, c and shard 1 gets d, b, each in selection order. `shard.total` must not be zero, as it
// is the divisor.
std::vector<check::CheckDescriptor> shard_share(std::vector<check::CheckDescriptor> selected,
                                                const Shard& shard) {
  // Ranks in name order, so that the deal does not depend on the order the
  // checks were registered in.
  std::vector<std::size_t> by_name(selected.size());
  for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
  std::stable_sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
    return selected[a].name < selected[b].name;
  });
  std::vector<bool> keep(selected.size(), false);
  for (std::size_t rank = 0; rank < by_name.size(); ++rank) {
    if (rank % shard.total == shard.index) keep[by_name[rank]] = true;
  }
  std::vector<check::CheckDescriptor> share;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (keep[i]) share.push_back(std::move(selected[i]));
  }
  return share;
}

// A Fisher-Yates shuffle whose random numbers are a chain of hashes. The same seed gives the same
// order only for the same names in the same starting order, since `names` is hashed before the
// first swap.
void shuffle_checks(std::uint64_t seed, std::vector<PreparedEntry>& entries) {
  const std::uint64_t names = names_hash(entries);
  const std::size_t n = entries.size();
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    SipHasher13 hasher;
    hasher.write_u64(state);
    hasher.write_u64(names);
    state = hasher.finish();
    // Picks from the places not yet settled: with n = 5 and i = 2, `state % 3` is 0 to 2 and j is
    // 2 to 4. The divisor is at least 1 because i stays below n.
    const std::size_t j = i + static_cast<std::size_t>(state % (n - i));
    std::swap(entries[i], entries[j]);
  }
}

platform::Result<PreparedRun> prepare_run(const RunOptions& options,
                                          std::span<const check::CheckDescriptor> registry,
                                          std::vector<check::CheckDescriptor>& storage,
                                          const EventSink& sink, const SystemClock& system_clock) {
  // Filled completely before the loop takes addresses of its elements; growing it later would
  // leave the entries dangling.
  storage = select_checks(options, registry);

  PreparedRun run;
  CheckId next_id = 0;
  for (check::CheckDescriptor& check : storage) {
    PreparedEntry entry{next_id++, &check, false, nullptr};
    if (check.is_benchmark() && !options.run_benchmarks) {
      // The benchmark runs once as an ordinary check and counts as one.
      entry.bench_once = check.bench;
      // Cleared only after `entry.bench_once` has taken the function, so that the test below files
      // the entry under `run.checks`.
      check.bench = nullptr;
    }
    if (check.is_benchmark()) {
      entry.fill_name = true;
      run.benchmarks.push_back(entry);
    } else {
      run.checks.push_back(entry);
    }
  }

  const std::uint64_t prepared = run.checks.size() + run.benchmarks.size();
  // Counts whatever `select_checks` dropped, including checks left to other shards: 10 registered
  // and 4 prepared give 6.
  run.filtered_out = registry.size() - prepared;
  ZL_TRY(sink(event::FilteredOut{run.filtered_out}));

  // A given seed wins over the plain shuffle option, and the clock is then not read. A seed from
  // the clock goes out with `RunStart`, so the order can be repeated.
  if (options.shuffle_seed) {
    run.shuffle_seed = options.shuffle_seed;
  } else if (options.shuffle) {
    auto now = system_clock();
    if (!now) check::raise_failure("Failed to get system time", runner_location());
    run.shuffle_seed = static_cast<std::uint64_t>(now.value());
  }

  ZL_TRY(sink(event::RunStart{prepared, run.shuffle_seed}));

  if (run.shuffle_seed) shuffle_checks(*run.shuffle_seed, run.checks);
  // Recall comes after the shuffle and so has the last word: slowest-first replaces the shuffled
  // order except among equal names, while failed-first alone keeps it within each group.
  if (options.recall) order_by_recall(*options.recall, run.checks);
  return run;
}

}  // namespace runner
