/*
 * Tests how checks are selected, dealt to shards and ordered for a run, using small registries
 * built by hand. The selection and shard tests call select_checks directly and compare names in
 * registry order, while the shuffle tests call shuffle_checks on a bare entry list. The PrepareRun
 * tests go through selection, numbering, events and ordering in one call, with a sink that records
 * events as text in the order they arrive. Entries point at descriptors and descriptor names point
 * at strings, so both have to stay alive and in place while a result is read.
 */
#include "runner/run/select.hpp"

#include "platform/system.hpp"
#include "runner/model/location.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "check/capture.hpp"
#include "check/public_names.hpp"
#include "testing/lint_program.hpp"

namespace runner {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The names of the three lint checks, shared with the whole-program tests.
using zl_testing::kClean, zl_testing::kFindings, zl_testing::kJson;

// Only the names are set. No check here is ignored, which the Only mode cases rely on when they
// expect an empty selection.
std::vector<check::CheckDescriptor> lint_registry() {
  std::vector<check::CheckDescriptor> registry(3);
  registry[0].name = kClean;
  registry[1].name = kFindings;
  registry[2].name = kJson;
  return registry;
}

// A registry with an ignored check and two expected failures.
std::vector<check::CheckDescriptor> mixed_registry() {
  // Each check stands for a different mix: alpha is plain, beta only ignored, gamma only an
  // expected failure, delta both. A step that tests the wrong flag therefore changes the resulting
  // list.
  std::vector<check::CheckDescriptor> registry(4);
  registry[0].name = "alpha";
  registry[1].name = "beta";
  registry[1].ignore = true;
  registry[2].name = "gamma";
  registry[2].expected_failure.mode = check::ExpectedFailure::Mode::Yes;
  registry[3].name = "delta";
  registry[3].ignore = true;
  // The mode with a message counts as an expected failure just as Yes does, so the exclusion has
  // to drop delta as well as gamma.
  registry[3].expected_failure = {check::ExpectedFailure::Mode::YesWithMessage, "x"};
  return registry;
}

// "name" or "name!" for a selected check whose ignore flag is set.
std::vector<std::string> summary(const std::vector<check::CheckDescriptor>& selected) {
  std::vector<std::string> out;
  for (const auto& d : selected) out.push_back(std::string(d.name) + (d.ignore ? "!" : ""));
  return out;
}

struct SelectCase {
  // The label becomes part of the test's name, so it must be unique in the table and consist of
  // letters, digits and underscores.
  const char* label;
  // True picks mixed_registry, false picks lint_registry.
  bool mixed;
  std::vector<std::string> filters;
  std::vector<std::string> skip;
  bool exact;
  IgnoredMode ignored;
  bool exclude_expected_failures;
  // Written as summary prints it, so a trailing "!" means that the ignore flag must still be set
  // in the returned copy.
  std::vector<std::string> expected;
};

class SelectTable : public ::testing::TestWithParam<SelectCase> {};

// The last row shows the steps together: the filter "a" matches all four names, the skip removes
// alpha, the expected-failure exclusion removes gamma and delta, and Only mode keeps the ignored
// beta with its flag cleared, hence "beta" without a mark.
TEST_P(SelectTable, SelectsInRegistryOrder) {
  const SelectCase& c = GetParam();
  RunOptions options;
  options.filters = c.filters;
  options.skip = c.skip;
  options.exact = c.exact;
  options.ignored = c.ignored;
  options.exclude_expected_failures = c.exclude_expected_failures;
  const auto registry = c.mixed ? mixed_registry() : lint_registry();
  EXPECT_THAT(summary(select_checks(options, registry)), ElementsAreArray(c.expected));
}

using IM = IgnoredMode;
// One case a row: label, mixed, filters, skip, exact, ignored mode, exclude
// expected failures, expected selection.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Select, SelectTable,
    ::testing::Values(
        SelectCase{"everything", false, {}, {}, false, IM::Normal, false, {kClean, kFindings, kJson}},
        SelectCase{"substring", false, {"json"}, {}, false, IM::Normal, false, {kJson}},
        SelectCase{"union_in_registry_order", false, {"json", "clean"}, {}, false, IM::Normal, false,
                   {kClean, kJson}},
        SelectCase{"exact_prefix_selects_nothing", false, {"lint"}, {}, true, IM::Normal, false, {}},
        SelectCase{"exact_full_name", false, {kFindings}, {}, true, IM::Normal, false, {kFindings}},
        SelectCase{"skip_removes_filtered", false, {"findings"}, {"deterministic"}, false,
                   IM::Normal, false, {kJson}},
        SelectCase{"skip_without_filters", false, {}, {"json", "clean"}, false, IM::Normal, false,
                   {kFindings}},
        SelectCase{"exact_skip_needs_whole_name", false, {}, {"json"}, true, IM::Normal, false,
                   {kClean, kFindings, kJson}},
        SelectCase{"exact_skip_whole_name", false, {}, {kJson}, true, IM::Normal, false,
                   {kClean, kFindings}},
        SelectCase{"empty_filter_matches_all", false, {""}, {}, false, IM::Normal, false,
                   {kClean, kFindings, kJson}},
        SelectCase{"empty_exact_filter_matches_none", false, {""}, {}, true, IM::Normal, false, {}},
        SelectCase{"case_sensitive", false, {"JSON"}, {}, false, IM::Normal, false, {}},
        SelectCase{"only_without_ignored_checks", false, {}, {}, false, IM::Only, false, {}},
        SelectCase{"normal_keeps_ignore_flags", true, {}, {}, false, IM::Normal, false,
                   {"alpha", "beta!", "gamma", "delta!"}},
        SelectCase{"include_clears_flags", true, {}, {}, false, IM::Include, false,
                   {"alpha", "beta", "gamma", "delta"}},
        SelectCase{"only_keeps_ignored_and_clears", true, {}, {}, false, IM::Only, false,
                   {"beta", "delta"}},
        SelectCase{"exclude_expected_failures", true, {}, {}, false, IM::Normal, true,
                   {"alpha", "beta!"}},
        SelectCase{"steps_combine", true, {"a"}, {"alpha"}, false, IM::Only, true, {"beta"}}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

// Entries over `names`, numbered in order, for the shuffle.
struct Entries {
  // The storage gets its full size before the loop takes addresses into it, because growing it
  // later would leave the pointers in the list dangling. Members are initialised in declaration
  // order, so names already holds the strings when its size is read. A copy of the struct would
  // still point into the source's storage.
  explicit Entries(std::vector<std::string> given)
      : names(std::move(given)), storage(names.size()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      storage[i].name = names[i];
      list.push_back(PreparedEntry{i, &storage[i], false, nullptr});
    }
  }
  // An entry keeps its id when it moves, and the ids start out equal to the indices. The result
  // thus gives, for each position after the shuffle, the index the entry had before it.
  std::vector<std::size_t> order() const {
    std::vector<std::size_t> ids;
    for (const auto& e : list) ids.push_back(static_cast<std::size_t>(e.id));
    return ids;
  }
  std::vector<std::string> names;  // the descriptors' names point into it
  std::vector<check::CheckDescriptor> storage;
  std::vector<PreparedEntry> list;
};

struct ShuffleCase {
  std::vector<std::string> names;
  std::uint64_t seed;
  // The value at position k is the original index of the entry that ends up there. For the eight
  // letters and seed 0 the list starts 5, 2, 3, so f runs first, then c, then d.
  std::vector<std::size_t> order;
};

// Orders printed by scripts/shuffle_orders.py, an independent implementation
// of the shuffle (indices into the given names).
TEST(Shuffle, MatchesIndependentlyComputedOrders) {
  const std::vector<std::string> lint = {kClean, kFindings, kJson};
  // Dropping a name changes the hash and the length, so the shorter list has an order of its own.
  // With seed 0 the three names give 1, 0, 2, yet the first two alone stay at 0, 1.
  const std::vector<std::string> lint_without_json = {kClean, kFindings};
  const std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g", "h"};
  // The seeds include both ends of the 64-bit range, and the last two rows cover a single entry
  // and an empty list, which must come back unchanged.
  const ShuffleCase cases[] = {
      {lint, 0, {1, 0, 2}},
      {lint, 1, {2, 1, 0}},
      {lint, 42, {1, 2, 0}},
      {lint, 18446744073709551615ULL, {1, 0, 2}},
      {lint_without_json, 0, {0, 1}},
      {lint_without_json, 1, {1, 0}},
      {lint_without_json, 42, {1, 0}},
      {letters, 0, {5, 2, 3, 1, 6, 0, 4, 7}},
      {letters, 1, {2, 7, 3, 4, 6, 0, 5, 1}},
      {letters, 42, {7, 1, 4, 5, 3, 0, 6, 2}},
      {letters, 18446744073709551615ULL, {3, 0, 1, 6, 2, 7, 5, 4}},
      {{"only"}, 7, {0}},
      {{}, 7, {}},
  };
  for (const ShuffleCase& c : cases) {
    // The shuffle works in place, so each case starts from freshly numbered entries.
    Entries entries(c.names);
    shuffle_checks(c.seed, entries.list);
    EXPECT_THAT(entries.order(), ElementsAreArray(c.order))
        << c.names.size() << " names, seed " << c.seed;
  }
}

TEST(Shuffle, SameSeedAndNamesGiveTheSameOrderWhateverTheIds) {
  Entries first({"a", "b", "c", "d", "e", "f", "g", "h"});
  Entries second({"a", "b", "c", "d", "e", "f", "g", "h"});
  // Shifting the ids shows that they play no part in the order. They can differ for the same
  // names, since benchmarks take numbers from the same sequence as checks.
  for (auto& e : second.list) e.id += 100;
  shuffle_checks(99, first.list);
  shuffle_checks(99, second.list);
  for (std::size_t i = 0; i < first.list.size(); ++i) {
    // Names are compared because the ids differ on purpose and the descriptors live in two
    // separate storages.
    EXPECT_EQ(first.list[i].descriptor->name, second.list[i].descriptor->name);
  }
}

class PrepareRun : public ::testing::Test {
 protected:
  // The sink captures the fixture by pointer, so it may only be called while the test object
  // exists.
  EventSink recorder() {
    return [this](RunEvent e) -> platform::Status<> {
      if (auto* f = std::get_if<event::FilteredOut>(&e)) {
        events.push_back("filtered " + std::to_string(f->count));
      } else if (auto* s = std::get_if<event::RunStart>(&e)) {
        // The seed appears only when the event carries one, so "start 2" also asserts that no seed
        // was announced.
        events.push_back("start " + std::to_string(s->count) +
                         (s->shuffle_seed ? " seed=" + std::to_string(*s->shuffle_seed) : ""));
      } else {
        // An event of another kind still leaves a trace, which makes the exact event lists fail
        // instead of hiding it.
        events.push_back("other");
      }
      // The failure comes after the recording, so the event that met the error is still in the
      // list.
      if (fail) return platform::err(platform::IoError::kind_only(platform::ErrorKind::BrokenPipe));
      return {};
    };
  }

  // Renders an entry as "id:name", which shows numbering and order together. It reads through the
  // descriptor pointers, so the storage must not have been refilled since the run was prepared.
  static std::vector<std::string> names(const std::vector<PreparedEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
      out.push_back(std::to_string(e.id) + ":" + std::string(e.descriptor->name));
    return out;
  }

  std::vector<std::string> events;
  bool fail = false;
  // Receives the selected descriptors that the entries point to. Tests that prepare several runs
  // share it, so they finish with one run's entries before preparing the next.
  std::vector<check::CheckDescriptor> storage;
};

TEST_F(PrepareRun, NumbersTheSelectionAndReportsFilteredAndStart) {
  RunOptions options;
  // The patterns are given in the reverse of registry order, so the result shows that the registry
  // decides the order.
  options.filters = {"json", "clean"};
  const auto registry = lint_registry();
  auto run = prepare_run(options, registry, storage, recorder());
  ASSERT_TRUE(run.ok());
  EXPECT_THAT(events, ElementsAre("filtered 1", "start 2"));
  // Ids count the selected checks, not the registry: kJson is at index 2 in the registry but gets
  // id 1 here.
  EXPECT_THAT(names(run->checks),
              ElementsAre(std::string("0:") + kClean, std::string("1:") + kJson));
  EXPECT_TRUE(run->benchmarks.empty());
  EXPECT_EQ(run->filtered_out, 1u);
  EXPECT_FALSE(run->shuffle_seed);
  for (const auto& e : run->checks) {
    EXPECT_FALSE(e.fill_name);
    // The descriptors must be the copies in the storage, not the elements of the registry passed
    // in.
    EXPECT_GE(e.descriptor, storage.data());
    EXPECT_LT(e.descriptor, storage.data() + storage.size()) << "entries point into the storage";
  }
}

TEST_F(PrepareRun, AGivenSeedShufflesEvenWithoutTheShuffleFlag) {
  RunOptions options;
  // The shuffle flag stays at its default, so the seed alone has to trigger the shuffle.
  options.shuffle_seed = 1;
  const auto registry = lint_registry();
  auto run = prepare_run(options, registry, storage, recorder());
  ASSERT_TRUE(run.ok());
  EXPECT_THAT(events, ElementsAre("filtered 0", "start 3 seed=1"));
  // Seed 1 over the three names: order 2, 1, 0 (scripts/shuffle_orders.py).
  EXPECT_THAT(names(run->checks),
              ElementsAre(std::string("2:") + kJson, std::string("1:") + kFindings,
                          std::string("0:") + kClean));
}

TEST_F(PrepareRun, ShuffleWithoutSeedTakesTheClockModulo2To64) {
  RunOptions options;
  options.shuffle = true;
  const auto registry = lint_registry();
  const SystemClock clock = []() -> platform::Result<platform::u128, platform::ClockBeforeEpoch> {
    // The value does not fit in 64 bits. Keeping the low 64 bits drops the 2 to the 64 and leaves
    // 42, which must be both returned and announced.
    return (platform::u128{1} << 64) + 42;
  };
  auto run = prepare_run(options, registry, storage, recorder(), clock);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->shuffle_seed, std::optional<std::uint64_t>(42));
  EXPECT_THAT(events, ElementsAre("filtered 0", "start 3 seed=42"));
}

TEST_F(PrepareRun, AClockBefore1970RaisesAFailureAfterFilteredOut) {
  RunOptions options;
  options.shuffle = true;
  const auto registry = lint_registry();
  const SystemClock clock = []() -> platform::Result<platform::u128, platform::ClockBeforeEpoch> {
    return platform::err(platform::ClockBeforeEpoch{std::chrono::seconds(5)});
  };
  auto buffer = std::make_shared<check::CaptureBuffer>();
  // The failure report goes to the current capture, so a buffer of the test's own takes its place
  // during the call and can be inspected afterwards.
  auto previous = check::set_current_capture(buffer);
  try {
    (void)prepare_run(options, registry, storage, recorder(), clock);
    // This records a failure without leaving the test, so the previous capture is put back on this
    // path too.
    ADD_FAILURE() << "no failure raised";
  } catch (const check::CheckFailure& failure) {
    EXPECT_EQ(failure.message, "Failed to get system time");
  }
  check::set_current_capture(previous);
  // The expected text ends at the colon after the source path, so whatever follows the path is
  // left open. The path is built with the platform's separator.
  EXPECT_THAT(buffer->copy(), HasSubstr("panicked at " +
                                        runner::relative_source_path("runner/run/select.cpp", "",
                                                                     platform::path_separator()) +
                                        ":"));
  // The clock is read after FilteredOut is sent and before RunStart, so only the first event
  // arrives.
  EXPECT_THAT(events, ElementsAre("filtered 0"));
}

TEST_F(PrepareRun, BenchmarksBecomeChecksOutsideBenchmarkMode) {
  auto registry = lint_registry();
  check::CheckDescriptor bench;
  bench.name = "lint_speed";
  bench.bench = [](check::Bencher&) {};
  // Placed between two checks, the benchmark takes id 1, and the gap shows up in the ids of the
  // checks once benchmarks get a list of their own.
  registry.insert(registry.begin() + 1, bench);

  RunOptions options;
  auto run = prepare_run(options, registry, storage, recorder());
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(run->checks.size(), 4u);
  const PreparedEntry& converted = run->checks[1];
  EXPECT_EQ(converted.descriptor->name, "lint_speed");
  // The conversion clears the benchmark function in the stored copy and hands the body over in
  // bench_once, which must equal the function registered above.
  EXPECT_FALSE(converted.descriptor->is_benchmark());
  EXPECT_EQ(converted.bench_once, bench.bench);
  EXPECT_FALSE(converted.fill_name);

  // The recorder appends, so the first run's events have to go before the second run is compared.
  events.clear();
  options.run_benchmarks = true;
  run = prepare_run(options, registry, storage, recorder());
  ASSERT_TRUE(run.ok());
  EXPECT_THAT(names(run->checks),
              ElementsAre(std::string("0:") + kClean, std::string("2:") + kFindings,
                          std::string("3:") + kJson));
  EXPECT_THAT(names(run->benchmarks), ElementsAre("1:lint_speed"));
  EXPECT_TRUE(run->benchmarks[0].fill_name);
  // The announced count covers both lists: three checks and one benchmark.
  EXPECT_THAT(events, ElementsAre("filtered 0", "start 4"));
}

TEST_F(PrepareRun, OnlyModeWithoutIgnoredChecksFiltersEverythingOut) {
  RunOptions options;
  options.ignored = IgnoredMode::Only;
  const auto registry = lint_registry();
  auto run = prepare_run(options, registry, storage, recorder());
  ASSERT_TRUE(run.ok());
  // RunStart is sent even when nothing is left to run.
  EXPECT_THAT(events, ElementsAre("filtered 3", "start 0"));
}

TEST_F(PrepareRun, ASinkErrorIsReturnedAtOnce) {
  fail = true;
  const auto registry = lint_registry();
  auto run = prepare_run(RunOptions{}, registry, storage, recorder());
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind(), platform::ErrorKind::BrokenPipe);
  // The error stops the preparation at its first event, so RunStart never reaches the sink.
  EXPECT_THAT(events, ElementsAre("filtered 0"));
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

// A registry out of name order, so that the deal's name order shows.
std::vector<check::CheckDescriptor> unsorted_registry() {
  std::vector<check::CheckDescriptor> registry(5);
  for (std::size_t i = 0; i < registry.size(); ++i) {
    // The names are string literals, so they remain valid after the function returns.
    static constexpr const char* kNames[] = {"echo", "alpha", "delta", "bravo", "charlie"};
    registry[i].name = kNames[i];
  }
  return registry;
}

TEST(Shard, DealsTheSelectionRoundRobinInNameOrder) {
  // Name order: alpha bravo charlie delta echo.
  const auto registry = unsorted_registry();
  struct Case {
    std::uint64_t total;
    std::uint64_t index;
    std::vector<std::string> expected;  // in registry order
  };
  // Ranks in name order are alpha 0, bravo 1, charlie 2, delta 3, echo 4. Shard 0 of 2 takes ranks
  // 0, 2 and 4 and lists them in registry order, with echo first. Shard 6 of 7 has no matching
  // rank and is empty, which is a valid share.
  const std::vector<Case> cases = {
      {1, 0, {"echo", "alpha", "delta", "bravo", "charlie"}},
      {2, 0, {"echo", "alpha", "charlie"}},
      {2, 1, {"delta", "bravo"}},
      {3, 2, {"charlie"}},
      {7, 6, {}},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.shard = Shard{c.total, c.index};
    EXPECT_EQ(summary(select_checks(options, registry)), c.expected)
        << c.index << " of " << c.total;
  }
}

TEST(Shard, EveryCheckIsInExactlyOneShardAfterTheFilters) {
  const auto registry = unsorted_registry();
  // Four checks remain after the skip, so totals 5 and 6 also cover shards that receive nothing.
  for (std::uint64_t total = 1; total <= 6; ++total) {
    std::vector<std::string> all;
    for (std::uint64_t index = 0; index < total; ++index) {
      RunOptions options;
      options.skip = {"delta"};
      options.shard = Shard{total, index};
      const auto share = summary(select_checks(options, registry));
      // Shares are joined without removing duplicates, so a check dealt twice fails the comparison
      // just like a missing one. Sorting is needed because the shares arrive shard by shard.
      all.insert(all.end(), share.begin(), share.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_THAT(all, ElementsAre("alpha", "bravo", "charlie", "echo")) << total;
  }
}

class ShardedRun : public PrepareRun {};

TEST_F(ShardedRun, OtherSharesCountAsFilteredOutAndTheShareIsShuffled) {
  RunOptions options;
  options.shard = Shard{2, 0};
  options.shuffle_seed = 3;
  const auto registry = unsorted_registry();
  auto run = prepare_run(options, registry, storage, recorder());
  ASSERT_TRUE(run.ok());
  // Shard 0 of 2 keeps alpha, charlie and echo, so the two checks of the other shard are counted
  // as filtered out.
  EXPECT_THAT(events, ElementsAre("filtered 2", "start 3 seed=3"));
  std::vector<std::string> ran;
  for (const auto& e : run->checks) ran.emplace_back(e.descriptor->name);
  // Sorted so that the test depends on which checks run and not on the order seed 3 gives.
  std::sort(ran.begin(), ran.end());
  EXPECT_THAT(ran, ElementsAre("alpha", "charlie", "echo"));
}

// The history's hand in the selection and the order. Names and recorded
// times (ms): alpha 30, bravo 500 (failed), charlie -, delta 30, echo 120
// (failed).
RunRecall recall_of_five() {
  using std::chrono::milliseconds;
  // charlie is left out to exercise the rules for a check without a record, and alpha and delta
  // share a time so that ties have to be settled by name.
  RunRecall recall;
  recall.checks["alpha"] = RecalledCheck{milliseconds(30), false};
  recall.checks["bravo"] = RecalledCheck{milliseconds(500), true};
  recall.checks["delta"] = RecalledCheck{milliseconds(30), false};
  recall.checks["echo"] = RecalledCheck{milliseconds(120), true};
  return recall;
}

TEST_F(PrepareRun, HistorySelectsTheLastFailuresAndOrdersTheLaunches) {
  // Registry order: echo alpha delta bravo charlie.
  const auto registry = unsorted_registry();
  struct Case {
    const char* label;
    Rerun rerun;
    bool slowest_first;
    std::vector<std::string> skip;
    std::vector<std::string> launched;
    const char* filtered;
  };
  // Failed-first moves the failures ahead without reordering either group. In the last case the
  // slowest-first order charlie, bravo, echo, alpha, delta splits into bravo, echo and then
  // charlie, alpha, delta, with the unrecorded charlie counted among the checks that did not fail.
  const std::vector<Case> cases = {
      {"no steer",
       Rerun::All,
       false,
       {},
       {"echo", "alpha", "delta", "bravo", "charlie"},
       "filtered 0"},
      {"failed only", Rerun::Failed, false, {}, {"echo", "bravo"}, "filtered 3"},
      {"failed only after a skip", Rerun::Failed, false, {"bravo"}, {"echo"}, "filtered 4"},
      {"failed first",
       Rerun::FailedFirst,
       false,
       {},
       {"echo", "bravo", "alpha", "delta", "charlie"},
       "filtered 0"},
      // Unknown first, then by time, ties in name order.
      {"slowest first",
       Rerun::All,
       true,
       {},
       {"charlie", "bravo", "echo", "alpha", "delta"},
       "filtered 0"},
      {"failed first, each group slowest first",
       Rerun::FailedFirst,
       true,
       {},
       {"bravo", "echo", "charlie", "alpha", "delta"},
       "filtered 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share the fixture, and the check on the first event below would otherwise see that
    // of an earlier case.
    events.clear();
    RunOptions options;
    options.skip = c.skip;
    options.recall = recall_of_five();
    options.recall->rerun = c.rerun;
    options.recall->slowest_first = c.slowest_first;
    auto run = prepare_run(options, registry, storage, recorder());
    ASSERT_TRUE(run.ok());
    std::vector<std::string> launched;
    for (const auto& e : run->checks) launched.emplace_back(e.descriptor->name);
    EXPECT_EQ(launched, c.launched);
    // Reading the front of an empty vector is undefined, so the test stops here if no event came.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), c.filtered);
  }
}

// The median of 30, 30, 120 and 500 is the mean of the middle two, (30 + 120) / 2 = 75. The other
// four checks weigh 255 together, less than bravo's 500, so shard 0 is never the lightest again
// once it holds bravo.
TEST(BalancedShard, DealsLongestFirstToTheLightestShard) {
  const auto registry = unsorted_registry();
  RunOptions options;
  options.recall = recall_of_five();
  options.recall->balance_shards = true;
  // Weights: bravo 500, echo 120, alpha 30, delta 30, charlie the median 75.
  // bravo -> 0; echo -> 1 (120); charlie -> 1 (195); alpha -> 1 (225);
  // delta -> 1 (255).
  options.shard = Shard{2, 0};
  EXPECT_THAT(summary(select_checks(options, registry)), ElementsAre("bravo"));
  options.shard = Shard{2, 1};
  EXPECT_THAT(summary(select_checks(options, registry)),
              ElementsAre("echo", "alpha", "delta", "charlie"));
  // Three shards: bravo -> 0, echo -> 1, charlie -> 2 (75), alpha -> 2
  // (105), delta -> 2 (135, still below 120 + 30).
  options.shard = Shard{3, 2};
  EXPECT_THAT(summary(select_checks(options, registry)), ElementsAre("alpha", "delta", "charlie"));
  options.shard = Shard{3, 1};
  EXPECT_THAT(summary(select_checks(options, registry)), ElementsAre("echo"));
}

TEST(BalancedShard, WithoutAnyRecordEqualWeightsDealRoundRobinAndTheSharesCoverTheSelection) {
  const auto registry = unsorted_registry();
  for (std::uint64_t total = 1; total <= 6; ++total) {
    std::vector<std::string> all;
    for (std::uint64_t index = 0; index < total; ++index) {
      RunOptions options;
      // An empty history must be in place before its fields are set through the arrow. It switches
      // balancing on without supplying any time.
      options.recall = RunRecall{};
      options.recall->balance_shards = true;
      options.shard = Shard{total, index};
      const auto share = summary(select_checks(options, registry));
      // The bound is 5 / total rounded up: 3 for two shards, 2 for three, 1 for six. It holds
      // because each check has some weight; with weights of zero all totals would stay equal and
      // the lowest index would take everything.
      EXPECT_LE(share.size(), (5 + total - 1) / total) << index << " of " << total;
      all.insert(all.end(), share.begin(), share.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_THAT(all, ElementsAre("alpha", "bravo", "charlie", "delta", "echo")) << total;
  }
}

}  // namespace
}  // namespace runner
