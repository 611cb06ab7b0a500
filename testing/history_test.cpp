// Whole-program tests of the run history (CHECK_HISTORY) with a check
// program of forty checks (testing/trials/timed_checks.cpp): what a run
// records, a rerun of the last failures, the launch orders it steers, the
// deal of shards by time, a file that is not a history, a place that cannot
// be written, and two runs that end at the same moment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.hpp"
#include "testing/golden_cases.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kTimed = "timed-checks";

// A run's records as the file holds them: name -> "outcome tries".
using Records = std::map<std::string, std::string>;

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = make_temp_dir("zl-history-test-");
    history_ = platform::join_path(temp_, "history.jsonl");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(temp_), ignored);
  }

  // run: the timed checks with the history in the test's directory, every
  // sleep cut to nothing unless `env` says otherwise.
  ProgramResult run(std::vector<std::string> args, EnvChanges env = {}) {
    EnvChanges all = {
        {"CHECK_HISTORY", history_}, {"TIMED_SCALE_PERCENT", "0"}, {"CHECK_PREVIEW", "1"}};
    all.insert(all.end(), env.begin(), env.end());
    return run_program(build_path(kTimed), std::move(args), golden::pinned_env(temp_, all));
  }

  // recorded_runs: every run in the history file, oldest first; fails the
  // test when the file is not a well-formed history.
  std::vector<Records> recorded_runs() {
    auto text = platform::read_file(history_);
    EXPECT_TRUE(text.ok());
    std::vector<Records> runs;
    if (!text.ok()) return runs;
    std::istringstream lines(text.value());
    std::string line;
    EXPECT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, R"({"zelvane-check-history":1})");
    while (std::getline(lines, line)) {
      const nlohmann::json run = nlohmann::json::parse(line);
      Records records;
      for (const auto& check : run.at("checks")) {
        EXPECT_TRUE(check.at("time_ns").is_number_unsigned());
        records[check.at("name").get<std::string>()] =
            check.at("outcome").get<std::string>() + " " +
            std::to_string(check.at("tries").get<unsigned>());
      }
      runs.push_back(std::move(records));
    }
    EXPECT_TRUE(text.value().empty() || text.value().back() == '\n');
    return runs;
  }

  // write_history: a history of one run with the given checks, each
  // "name outcome milliseconds".
  void write_history(const std::vector<std::string>& checks) {
    std::string text = "{\"zelvane-check-history\":1}\n{\"checks\":[";
    for (std::size_t i = 0; i < checks.size(); ++i) {
      std::istringstream fields(checks[i]);
      std::string name, outcome;
      long long millis = 0;
      fields >> name >> outcome >> millis;
      if (i != 0) text += ",";
      text += "{\"name\":\"" + name + "\",\"outcome\":\"" + outcome +
              "\",\"time_ns\":" + std::to_string(millis * 1000000) + ",\"tries\":1}";
    }
    text += "]}\n";
    ASSERT_TRUE(platform::write_file_nofollow(history_, text).ok());
  }

  // started: the names of the checks in the order the JSON events show them
  // started (one worker: the launch order).
  static std::vector<std::string> started(const std::string& json_lines) {
    std::vector<std::string> names;
    std::istringstream lines(json_lines);
    std::string line;
    while (std::getline(lines, line)) {
      const nlohmann::json event = nlohmann::json::parse(line);
      if (event.value("type", "") == "test" && event.value("event", "") == "started") {
        names.push_back(event.at("name").get<std::string>());
      }
    }
    return names;
  }

  std::string temp_;
  std::string history_;
};

TEST_F(History, RecordsEachRunAndRerunsTheLastFailuresUntilNoneIsLeft) {
  const ProgramResult first = run({"--exact", "t01", "t02", "t03"}, {{"TIMED_FAIL", "t02"}});
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.exit_code, std::optional<std::int32_t>(101));
  const std::string summary =
      "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 38 filtered out; "
      "finished in ";
  const std::size_t at = first.stdout_bytes.find(summary);
  ASSERT_NE(at, std::string::npos) << first.stdout_bytes;
  // The summary line is followed by the three slowest checks of the run.
  const std::string rest = first.stdout_bytes.substr(first.stdout_bytes.find('\n', at + 1) + 1);
  EXPECT_THAT(rest, StartsWith("slowest: t0"));
  EXPECT_THAT(rest, EndsWith("s)\n\n"));
  for (const char* name : {"t01 (0.", "t02 (0.", "t03 (0."}) EXPECT_THAT(rest, HasSubstr(name));
  EXPECT_EQ(std::count(rest.begin(), rest.end(), ','), 2);
  EXPECT_EQ(first.stderr_bytes, "");
  EXPECT_THAT(recorded_runs(),
              ElementsAre(Records{{"t01", "passed 1"}, {"t02", "failed 1"}, {"t03", "passed 1"}}));

  // Only the failure runs again; everything else counts as filtered out.
  const ProgramResult again = run({}, {{"CHECK_RERUN", "failed"}});
  EXPECT_EQ(again.exit_code, std::optional<std::int32_t>(0)) << again.stdout_bytes;
  EXPECT_THAT(again.stdout_bytes, StartsWith("\nrunning 1 test\ntest t02 ... ok\n"));
  EXPECT_THAT(again.stdout_bytes, HasSubstr("1 passed; 0 failed; 0 ignored; 0 measured; "
                                            "40 filtered out;"));
  EXPECT_THAT(again.stdout_bytes, HasSubstr("\nslowest: t02 ("));
  EXPECT_EQ(again.stderr_bytes, "");

  // Now nothing failed when it last ran: everything selected runs, and a
  // line says why.
  const ProgramResult all = run({"t1"}, {{"CHECK_RERUN", "failed"}});
  EXPECT_EQ(all.exit_code, std::optional<std::int32_t>(0));
  EXPECT_THAT(all.stdout_bytes, StartsWith("\nrunning 10 tests\n"));
  EXPECT_EQ(all.stderr_bytes,
            "note: no selected check failed when it last ran (CHECK_RERUN=failed); every "
            "selected check runs\n");
  const std::vector<Records> runs = recorded_runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1], (Records{{"t02", "passed 1"}}));
  EXPECT_EQ(runs[2].size(), 10u);
}

TEST_F(History, FailedFirstAndSlowestFirstOrderTheLaunches) {
  // t07 failed last time; times t05 10 ms, t06 50 ms, t07 20 ms; t08 has
  // no record.
  write_history({"t05 passed 10", "t06 passed 50", "t07 failed 20"});
  struct Case {
    EnvChanges env;
    std::vector<std::string> launched;
  };
  const std::vector<Case> cases = {
      {{}, {"t05", "t06", "t07", "t08"}},
      {{{"CHECK_RERUN", "failed-first"}}, {"t07", "t05", "t06", "t08"}},
      {{{"CHECK_ORDER", "slowest-first"}}, {"t08", "t06", "t07", "t05"}},
      {{{"CHECK_RERUN", "failed-first"}, {"CHECK_ORDER", "slowest-first"}},
       {"t07", "t08", "t06", "t05"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.launched.front());
    // The file is put back each time: each run adds itself to it.
    write_history({"t05 passed 10", "t06 passed 50", "t07 failed 20"});
    const ProgramResult result = run({"--exact", "t05", "t06", "t07", "t08", "--test-threads", "1",
                                      "-Z", "unstable-options", "--format", "json"},
                                     c.env);
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0)) << result.stderr_bytes;
    EXPECT_EQ(started(result.stdout_bytes), c.launched);
  }
}

TEST_F(History, SettingsThatCannotWorkStopTheProgramBeforeAnyCheckRuns) {
  struct Case {
    std::vector<std::string> args;
    EnvChanges env;
    std::string error;
  };
  const std::string missing_dir = platform::join_path(temp_, "missing");
  const std::string unwritable = platform::join_path(missing_dir, "history.jsonl");
  const std::vector<Case> cases = {
      {{"-Z", "unstable-options", "--shuffle"},
       {{"CHECK_ORDER", "slowest-first"}},
       "error: CHECK_ORDER=slowest-first and shuffling cannot be combined: each decides the "
       "order\n"},
      {{"-Z", "unstable-options"},
       {{"CHECK_SHUFFLE_SEED", "3"}, {"CHECK_ORDER", "slowest-first"}},
       "error: CHECK_ORDER=slowest-first and shuffling cannot be combined: each decides the "
       "order\n"},
      {{},
       {{"CHECK_HISTORY", std::nullopt}, {"CHECK_RERUN", "failed"}},
       "error: CHECK_RERUN needs CHECK_HISTORY: it is steered by the times and outcomes of "
       "earlier runs\n"},
      {{},
       {{"CHECK_RERUN", "last"}},
       "error: CHECK_RERUN is `last`, should be `failed` or "
       "`failed-first`\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ProgramResult result = run(c.args, c.env);
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
    EXPECT_EQ(result.stdout_bytes, "");
    EXPECT_EQ(result.stderr_bytes, c.error);
  }
  // A history that cannot be written is known before any check runs.
  const ProgramResult result = run({}, {{"CHECK_HISTORY", unwritable}});
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  EXPECT_EQ(result.stdout_bytes, "");
  EXPECT_THAT(result.stderr_bytes,
              StartsWith("error: cannot write the run history named by CHECK_HISTORY (" +
                         unwritable + "): "));
  EXPECT_FALSE(platform::path_exists(missing_dir));
}

TEST_F(History, AFileThatIsNotAHistoryIsOneWarningAndIsReplaced) {
  ASSERT_TRUE(platform::write_file_nofollow(history_, "not a history\n").ok());
  const ProgramResult result = run({"--exact", "t00"});
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0));
  EXPECT_EQ(result.stderr_bytes,
            "warning: the run history named by CHECK_HISTORY (" + history_ +
                ") cannot be read and counts as empty: line 1: not the first line of a run "
                "history\n");
  EXPECT_THAT(recorded_runs(), ElementsAre(Records{{"t00", "passed 1"}}));
  // A listing reads the history but never writes it.
  const auto before = platform::read_file(history_);
  const ProgramResult listed = run({"--list"}, {{"CHECK_RERUN", "failed"}});
  EXPECT_EQ(listed.exit_code, std::optional<std::int32_t>(0));
  EXPECT_EQ(platform::read_file(history_).value(), before.value());
}

TEST_F(History, TwoRunsEndingTogetherLeaveAWellFormedFile) {
  for (int round = 0; round < 4; ++round) {
    std::vector<ProgramResult> results(2);
    std::vector<std::thread> runs;
    for (int i = 0; i < 2; ++i) {
      runs.emplace_back([&, i] {
        results[i] = run({"--exact", i == 0 ? "t10" : "t11", "t12", "t13"});
      });
    }
    for (std::thread& t : runs) t.join();
    for (const ProgramResult& result : results) {
      EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0)) << result.stderr_bytes;
      EXPECT_EQ(result.stderr_bytes, "");
    }
    const std::vector<Records> recorded = recorded_runs();
    EXPECT_GE(recorded.size(), static_cast<std::size_t>(round + 1));
    for (const Records& records : recorded) EXPECT_EQ(records.size(), 3u);
  }
  // Nothing the runs wrote on the way is left beside the file.
  auto names = platform::list_dir(temp_);
  ASSERT_TRUE(names.ok());
  for (const std::string& name : names.value()) {
    EXPECT_THAT(name, ::testing::Not(StartsWith("history.jsonl.tmp"))) << name;
  }
}

TEST_F(History, FourShardsBalancedByTimeShareTheSelectionEvenly) {
  // Times: t00 400 ms, t01 300, t02 200, t03 100, then t04..t39 10 ms each,
  // except t39, which has no record and counts as the median (10 ms).
  std::vector<std::string> checks = {"t00 passed 400", "t01 passed 300", "t02 passed 200",
                                     "t03 failed 100"};
  for (int i = 4; i < 39; ++i) checks.push_back("t" + std::to_string(i) + " passed 10");
  for (std::string& check : checks) {
    if (check[2] == ' ') check.insert(1, "0");
  }
  write_history(checks);
  std::vector<std::string> all;
  std::vector<std::vector<std::string>> shards;
  for (int index = 0; index < 4; ++index) {
    const ProgramResult listed =
        run({"--list", "t", "--skip", "print"}, {{"CHECK_SHARD_BALANCE", "time"},
                                                 {"CHECK_TOTAL_SHARDS", "4"},
                                                 {"CHECK_SHARD_INDEX", std::to_string(index)}});
    ASSERT_EQ(listed.exit_code, std::optional<std::int32_t>(0)) << listed.stderr_bytes;
    std::vector<std::string> share;
    std::istringstream lines(listed.stdout_bytes);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.size() > 6 && line.substr(line.size() - 6) == ": test") {
        share.push_back(line.substr(0, line.size() - 6));
      }
    }
    all.insert(all.end(), share.begin(), share.end());
    shards.push_back(std::move(share));
  }
  // The longest four open the four shards; the 36 short ones (10 ms each)
  // fill the lightest up: t03's to 200 ms, then t02's and t03's by turns to
  // 300 ms, then the last six go round t01's, t02's and t03's: totals 400,
  // 320, 320, 320, the best deal there is.
  EXPECT_EQ(shards[0], std::vector<std::string>{"t00"});
  EXPECT_THAT(shards[1], ::testing::Contains("t01"));
  EXPECT_EQ(shards[1].size(), 3u);
  EXPECT_EQ(shards[2].size(), 13u);
  EXPECT_EQ(shards[3].size(), 23u);
  std::sort(all.begin(), all.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) expected.push_back((i < 10 ? "t0" : "t") + std::to_string(i));
  EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace zl_testing
