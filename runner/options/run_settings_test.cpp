/*
 * Checks both settings readers against made-up environments, without touching the real one. Each
 * case builds a map, wraps it as an EnvReader and passes it to a reader, then looks at the
 * resulting struct or at the exact error text. Because whole messages are compared, a change of
 * wording in the readers has to be matched in the tables here.
 */
#include "runner/options/run_settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace runner {
namespace {

// The lambda owns the map it was given, so the reader stays usable after the argument is gone. A
// name missing from the map yields a default EnvValue, while a name mapped to an empty string
// yields state Value with empty text; that lets the tests tell unset from empty.
EnvReader env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) {
    auto it = values.find(std::string(name));
    if (it == values.end()) return platform::EnvValue{};
    return platform::EnvValue{platform::EnvValue::State::Value, it->second};
  };
}

TEST(RunSettings, AbsentOrEmptyLeavesTheDefaults) {
  // Three routes to the same defaults: nothing set, everything set but empty, and the default
  // values spelled out.
  for (const auto& values :
       {std::map<std::string, std::string>{},
        {{"CHECK_ISOLATION", ""}, {"CHECK_TIMEOUT", ""}, {"CHECK_RETRIES", ""}},
        {{"CHECK_ISOLATION", "thread"}, {"CHECK_RETRIES", "0"}}}) {
    auto read = read_run_settings(env_of(values));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().isolation, Isolation::Thread);
    EXPECT_FALSE(read.value().timeout_seconds.has_value());
    EXPECT_EQ(read.value().retries, 0u);
  }
}

// The values sit at the edges of what is accepted: a leading plus sign is allowed, so "+30" gives
// 30, and 100 retries is exactly kMaxRetries.
TEST(RunSettings, AcceptedValues) {
  auto read = read_run_settings(
      env_of({{"CHECK_ISOLATION", "process"}, {"CHECK_TIMEOUT", "+30"}, {"CHECK_RETRIES", "100"}}));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().isolation, Isolation::Process);
  EXPECT_EQ(read.value().timeout_seconds, std::optional<std::uint64_t>(30));
  EXPECT_EQ(read.value().retries, 100u);
  // Fresh options differ from the read settings in all three fields, so these expectations hold
  // only if each one was really copied.
  RunOptions options;
  apply_run_settings(read.value(), options);
  EXPECT_EQ(options.isolation, Isolation::Process);
  EXPECT_EQ(options.check_timeout_seconds, std::optional<std::uint64_t>(30));
  EXPECT_EQ(options.retries, 100u);
}

// Rows cover both sides of each rule. "Process" shows that words are matched by case, 101 is the
// first count past the limit, and the 23-digit count does not fit in 64 bits, so it must be
// refused rather than wrap to a small number. The time limit is refused both when isolation is
// unset and when it is explicitly "thread".
TEST(RunSettings, RefusedValuesSayWhy) {
  const std::string timeout_range = ", should be a positive whole number of seconds";
  const std::string retries_range = ", should be a whole number from 0 to 100";
  const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
      {{{"CHECK_ISOLATION", "fork"}}, "CHECK_ISOLATION is `fork`, should be `thread` or `process`"},
      {{{"CHECK_ISOLATION", "Process"}},
       "CHECK_ISOLATION is `Process`, should be `thread` or `process`"},
      {{{"CHECK_ISOLATION", "process"}, {"CHECK_TIMEOUT", "0"}},
       "CHECK_TIMEOUT is `0`" + timeout_range},
      {{{"CHECK_ISOLATION", "process"}, {"CHECK_TIMEOUT", "-1"}},
       "CHECK_TIMEOUT is `-1`" + timeout_range},
      {{{"CHECK_ISOLATION", "process"}, {"CHECK_TIMEOUT", "1.5"}},
       "CHECK_TIMEOUT is `1.5`" + timeout_range},
      {{{"CHECK_TIMEOUT", "5"}},
       "CHECK_TIMEOUT needs CHECK_ISOLATION=process: a check that runs on a thread cannot be "
       "stopped safely"},
      {{{"CHECK_ISOLATION", "thread"}, {"CHECK_TIMEOUT", "5"}},
       "CHECK_TIMEOUT needs CHECK_ISOLATION=process: a check that runs on a thread cannot be "
       "stopped safely"},
      {{{"CHECK_RETRIES", "101"}}, "CHECK_RETRIES is `101`" + retries_range},
      {{{"CHECK_RETRIES", "-1"}}, "CHECK_RETRIES is `-1`" + retries_range},
      {{{"CHECK_RETRIES", "two"}}, "CHECK_RETRIES is `two`" + retries_range},
      {{{"CHECK_RETRIES", "99999999999999999999999"}},
       "CHECK_RETRIES is `99999999999999999999999`" + retries_range},
  };
  for (const auto& [values, message] : cases) {
    auto read = read_run_settings(env_of(values));
    // Stops the test before error() is called on a successful result; the streamed message
    // identifies the row.
    ASSERT_FALSE(read.ok()) << message;
    EXPECT_EQ(read.error(), message);
  }
}

TEST(HistorySettings, AcceptedValuesAndTheirAbsence) {
  // Empty rerun and order values must not demand a history, so this succeeds with no path set.
  auto none = read_history_settings(env_of({{"CHECK_RERUN", ""}, {"CHECK_ORDER", ""}}));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().path.has_value());
  EXPECT_EQ(none.value().rerun, Rerun::All);
  EXPECT_FALSE(none.value().slowest_first);
  EXPECT_FALSE(none.value().balance_shards);
  // Each rerun word is tried with the other two settings switched on, which also shows that all
  // three can be combined under one history path.
  for (const auto& [word, rerun] :
       {std::pair{"failed", Rerun::Failed}, std::pair{"failed-first", Rerun::FailedFirst}}) {
    auto read = read_history_settings(env_of({{"CHECK_HISTORY", "h.jsonl"},
                                              {"CHECK_RERUN", word},
                                              {"CHECK_ORDER", "slowest-first"},
                                              {"CHECK_SHARD_BALANCE", "time"}}));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().path, std::optional<std::string>("h.jsonl"));
    EXPECT_EQ(read.value().rerun, rerun);
    EXPECT_TRUE(read.value().slowest_first);
    EXPECT_TRUE(read.value().balance_shards);
  }
}

TEST(HistorySettings, RefusedValuesSayWhy) {
  const std::string needs =
      " needs CHECK_HISTORY: it is steered by the times and outcomes of "
      "earlier runs";
  // The first three rows supply a history so that the unknown word is the only fault. The last
  // three use valid words without one, and the final row sets CHECK_HISTORY to empty, which counts
  // as absent.
  const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
      {{{"CHECK_HISTORY", "h"}, {"CHECK_RERUN", "failures"}},
       "CHECK_RERUN is `failures`, should be `failed` or `failed-first`"},
      {{{"CHECK_HISTORY", "h"}, {"CHECK_ORDER", "slowest"}},
       "CHECK_ORDER is `slowest`, should be `slowest-first`"},
      {{{"CHECK_HISTORY", "h"}, {"CHECK_SHARD_BALANCE", "count"}},
       "CHECK_SHARD_BALANCE is `count`, should be `time`"},
      {{{"CHECK_RERUN", "failed"}}, "CHECK_RERUN" + needs},
      {{{"CHECK_ORDER", "slowest-first"}}, "CHECK_ORDER" + needs},
      {{{"CHECK_SHARD_BALANCE", "time"}, {"CHECK_HISTORY", ""}}, "CHECK_SHARD_BALANCE" + needs},
  };
  for (const auto& [values, message] : cases) {
    auto read = read_history_settings(env_of(values));
    ASSERT_FALSE(read.ok()) << message;
    EXPECT_EQ(read.error(), message);
  }
}

}  // namespace
}  // namespace runner
