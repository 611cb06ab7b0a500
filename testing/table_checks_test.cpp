// Whole-program tests of checks from tables and of a program with a `main`
// of its own (testing/trials/table_checks.cpp): each row is a check of its
// own named BASE::LABEL (or BASE::INDEX), listed, filtered (--exact too),
// sharded, retried and reported (JSON, JUnit) like any check, located at its
// row; the program's own main sets up before zelvane::run_checks, whose
// status is the program's exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "testing/golden_cases.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the table-checks program as a child process, once per call, and checks its exit status and
// standard output. Each test gets a scratch directory of its own, which also goes into the child's
// environment.
class TableChecks : public ::testing::Test {
 protected:
  void SetUp() override { temp_ = make_temp_dir("zl-table-checks-test-"); }
  void TearDown() override {
    std::error_code ignored;
    // The overload taking an error code does not throw, so a directory that can't be deleted
    // doesn't fail the test.
    std::filesystem::remove_all(std::filesystem::u8path(temp_), ignored);
  }

  // Only a leading "-Z" adds CHECK_PREVIEW=1, so tests that need unstable options must pass it
  // first. The check has to come before `args` is moved from on the next statement.
  ProgramResult run(std::vector<std::string> args, EnvChanges env = {}) {
    if (!args.empty() && args.front() == "-Z") env.emplace_back("CHECK_PREVIEW", "1");
    return run_program(build_path("table-checks"), std::move(args), golden::pinned_env(temp_, env),
                       std::string());
  }

  // listed: the names of a plain listing.
  std::vector<std::string> listed(std::vector<std::string> args, EnvChanges env = {}) {
    // With "--list" put in front, a "-Z" given to this helper is no longer first and `run` would
    // not set CHECK_PREVIEW; the JSON listings therefore call `run` directly.
    args.insert(args.begin(), "--list");
    const ProgramResult result = run(std::move(args), std::move(env));
    // A non-fatal expectation, since the fatal ASSERT macros can't be used in a function that
    // returns a value.
    EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
    std::vector<std::string> names;
    std::istringstream lines(result.stdout_bytes);
    for (std::string line; std::getline(lines, line);) {
      // Only lines that end in ": test" are names. For "sums::1: test" the last match is at 7, and
      // 7 + 6 is the line's length of 13, so "sums::1" is kept; other lines are dropped.
      const std::size_t end = line.rfind(": test");
      if (end != std::string::npos && end + 6 == line.size()) names.push_back(line.substr(0, end));
    }
    return names;
  }

  std::string temp_;
};

TEST_F(TableChecks, EachRowIsAListedCheckNamedByLabelOrIndex) {
  // ElementsAre also fixes the order: sorted by name, not by place in the table, where "small"
  // comes first. The unlabelled row is the second one, so its zero-based index names it "sums::1".
  EXPECT_THAT(listed({}), ElementsAre("set_up_ran", "sums::1", "sums::later", "sums::small",
                                      "sums::wrong", "words::one", "words::two"));
  EXPECT_THAT(listed({"sums::"}),
              ElementsAre("sums::1", "sums::later", "sums::small", "sums::wrong"));
  EXPECT_THAT(listed({"--exact", "sums::small", "words::two"}),
              ElementsAre("sums::small", "words::two"));
  // The table's base name is not a check itself, so an exact filter on it selects nothing, and the
  // listing still exits with 0.
  EXPECT_THAT(listed({"--exact", "sums"}), ElementsAre());
  // "sums::later" is the only ignored check, so skipping "sums" leaves nothing.
  EXPECT_THAT(listed({"--skip", "sums", "--ignored"}), ElementsAre());
  EXPECT_THAT(listed({"--ignored"}), ElementsAre("sums::later"));
}

TEST_F(TableChecks, ShardsDealTheRowsLikeAnyChecks) {
  std::set<std::string> all;
  std::size_t total = 0;
  for (const char* index : {"0", "1"}) {
    for (const std::string& name :
         listed({}, {{"CHECK_TOTAL_SHARDS", "2"}, {"CHECK_SHARD_INDEX", index}})) {
      all.insert(name);
      ++total;
    }
  }
  // The two counts together prove the deal: seven names in total and seven distinct ones mean that
  // no row is lost and none lands in both shards.
  EXPECT_EQ(total, 7u);
  EXPECT_EQ(all.size(), 7u);
}

TEST_F(TableChecks, RowsRunAndFailAtTheirOwnPlace) {
  const ProgramResult result = run({"--test-threads", "1"});
  EXPECT_EQ(result.exit_code, 101);
  const std::string& out = result.stdout_bytes;
  EXPECT_THAT(out, HasSubstr("test sums::small ... ok\n"));
  EXPECT_THAT(out, HasSubstr("test sums::1 ... ok\n"));
  EXPECT_THAT(out, HasSubstr("test sums::wrong ... FAILED\n"));
  EXPECT_THAT(out, HasSubstr("test sums::later ... ignored, not yet\n"));
  EXPECT_THAT(out, HasSubstr("test words::one ... ok\n"));
  EXPECT_THAT(out, HasSubstr("test words::two ... ok\n"));
  // main set up the value before the run.
  EXPECT_THAT(out, HasSubstr("test set_up_ran ... ok\n"));
  // The place is that of the assertion in the body shared by all rows of the table, not of the
  // row; the values identify the row, 2 + 2 against its total of 5.
  EXPECT_THAT(out, HasSubstr("panicked at table_checks.cpp:35:3:\n"
                             "assertion `left == right` failed\n  left: 4\n right: 5\n"));
  // The seven checks add up as 5 + 1 + 1.
  EXPECT_THAT(out, HasSubstr("5 passed; 1 failed; 1 ignored"));
}

TEST_F(TableChecks, OwnMainReturnsTheRunsStatus) {
  // "set_up_ran" passes only if main assigned the greeting before it started the run.
  const ProgramResult passed = run({"--exact", "set_up_ran", "sums::small"});
  EXPECT_EQ(passed.exit_code, 0) << passed.stdout_bytes << passed.stderr_bytes;
  EXPECT_THAT(passed.stdout_bytes, HasSubstr("2 passed; 0 failed"));
  const ProgramResult failed = run({"--exact", "sums::wrong"});
  EXPECT_EQ(failed.exit_code, 101);
}

TEST_F(TableChecks, ARowIsRetriedLikeAnyCheck) {
  const ProgramResult result =
      run({"--exact", "sums::wrong", "sums::small"}, {{"CHECK_RETRIES", "2"}});
  EXPECT_EQ(result.exit_code, 101);
  // Two retries after the first try make three. The passing row's line below has no count of
  // tries.
  EXPECT_THAT(result.stdout_bytes, HasSubstr("test sums::wrong ... FAILED (3 tries)\n"));
  EXPECT_THAT(result.stdout_bytes, HasSubstr("test sums::small ... ok\n"));
}

TEST_F(TableChecks, ReportsNameAndLocateEachRow) {
  const ProgramResult listing =
      run({"-Z", "unstable-options", "--format", "json", "--list", "--exact", "sums::wrong"});
  EXPECT_THAT(listing.stdout_bytes,
              HasSubstr("\"name\": \"sums::wrong\", \"ignore\": false, \"ignore_message\": \"\", "
                        "\"source_path\": \"table_checks.cpp\", \"start_line\": 29, "
                        "\"start_col\": 17, \"end_line\": 29, \"end_col\": 17 }"));
  const ProgramResult ignored =
      run({"-Z", "unstable-options", "--format", "json", "--list", "--exact", "sums::later"});
  EXPECT_THAT(ignored.stdout_bytes,
              HasSubstr("\"name\": \"sums::later\", \"ignore\": true, \"ignore_message\": "
                        "\"not yet\", \"source_path\": \"table_checks.cpp\", \"start_line\": 30"));

  const ProgramResult json = run({"-Z", "unstable-options", "--format", "json", "sums::"});
  EXPECT_THAT(json.stdout_bytes,
              HasSubstr("{ \"type\": \"test\", \"name\": \"sums::wrong\", \"event\": \"failed\""));
  EXPECT_THAT(json.stdout_bytes,
              HasSubstr("{ \"type\": \"test\", \"name\": \"sums::1\", \"event\": \"ok\""));

  const ProgramResult junit = run({"-Z", "unstable-options", "--format", "junit", "words::"});
  // JUnit splits the name at its last "::" into class name and name.
  EXPECT_THAT(junit.stdout_bytes, HasSubstr("<testcase classname=\"words\" name=\"one\""));
  EXPECT_THAT(junit.stdout_bytes, HasSubstr("<testcase classname=\"words\" name=\"two\""));
  // The filter "words::" must keep the other table's rows out of the report altogether.
  EXPECT_THAT(junit.stdout_bytes, Not(HasSubstr("sums::")));
}

}  // namespace
}  // namespace zl_testing
