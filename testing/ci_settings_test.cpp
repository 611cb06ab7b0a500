// Whole-program tests of the settings by which users point the program at a
// tool and CI systems steer it: ZELVANE_TOOL, ZELVANE_TOOL_TIMEOUT, the
// tool's output kept in the scratch directory, XML_OUTPUT_FILE, sharding
// (ours and Bazel's) and NO_COLOR. zelvane-lint-checks-fake runs the checks
// against the scriptable fake tool; zelvane-lint-checks against the stand-in,
// where all three pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/path_constants.hpp"
#include "platform/system.hpp"
#include "testing/golden_cases.hpp"
#include "testing/lint_program.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

// Each test starts the built program with chosen arguments and environment settings, then judges
// it by its exit code, its two output streams and the files it leaves. The CiSettings fixture
// gives a test its own temporary directory and a run method that starts from a pinned environment,
// so what a developer's shell has set does not decide a result. Helpers turn reports and listings
// into check names, which are compared with kAll. That list has to stay in name order, because
// sorted results and positions in the JUnit file are measured against it. Files that show whether
// a tool ran are removed or given new names where an earlier run could have left one.
const std::vector<std::string> kAll = {kClean, kFindings, kJson};

// Building a path straight from a std::string would read the bytes in the active code page on
// Windows. u8path reads them as UTF-8 on every platform, which the non-ASCII directory and tool
// names below depend on.
std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::u8path(utf8);
}

// The reverse of fs_path. In C++20 u8string() returns char8_t text, which does not convert to
// std::string, so the bytes are copied over one by one.
std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A file that cannot be read gives the same result as an empty one. A content check on it then
// fails with a normal message, but absence has to be tested with path_exists instead.
std::string read_or_empty(const std::string& path) {
  auto text = platform::read_file(path);
  return text.ok() ? text.value() : std::string();
}

// passed_checks: the names of "test NAME ... ok" lines of a pretty report.
std::vector<std::string> passed_checks(const std::string& report) {
  // The pattern wants "ok" right after the dots, so failed and ignored checks are left out, and so
  // would a coloured report be, where an escape sequence stands in between. Names come back in
  // report order, not sorted.
  static const std::regex line(R"(test (\w+) \.\.\. ok)");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// listed_checks: the names of "NAME: test" lines of a listing.
std::vector<std::string> listed_checks(const std::string& listing) {
  // The closing count has no colon before "test", so it adds no name: "a: test\nb: test\n\n2
  // tests, 0 benchmarks\n" gives a and b.
  static const std::regex line(R"((\w+): test)");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), line);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// The framework builds a new fixture object for each test, so temp_ is never shared between tests.
// Several runs inside one test do share it, along with the scratch folder below it.
class CiSettings : public ::testing::Test {
 protected:
  void SetUp() override { temp_ = make_temp_dir("zl-ci-settings-test-"); }
  void TearDown() override {
    // The overload with an error code keeps a failed removal from throwing out of TearDown, so
    // leftovers that cannot be deleted do not turn a finished test into a failure.
    std::error_code ignored;
    std::filesystem::remove_all(fs_path(temp_), ignored);
  }

  // run starts the program with the temporary directory pointed at a fresh
  // folder and every setting the program and the fake tool read removed
  // unless `env` sets it.
  ProgramResult run(const std::string& exe_name, std::vector<std::string> args, EnvChanges env,
                    std::string working_dir = {}) {
    // The name is fixed, so a second run in the same test uses the same folder and adds to what
    // the first one left. A test that counts scratch directories has to allow for all its runs.
    const std::string scratch = platform::join_path(temp_, "scratch");
    (void)platform::create_dir_all(scratch);
    EnvChanges all = golden::pinned_env(scratch, env);
    return run_program(build_path(exe_name), std::move(args), std::move(all),
                       std::move(working_dir));
  }

  // scratch_dirs: the checks' scratch directories this test's runs left.
  std::vector<std::string> scratch_dirs() const {
    // If the scratch folder cannot be opened, the iterator starts at its end and the list is
    // empty. The order of entries is whatever the file system gives, so a caller with more than
    // one must sort them.
    std::vector<std::string> dirs;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(
             fs_path(platform::join_path(temp_, "scratch")), ignored)) {
      dirs.push_back(utf8_of(entry.path()));
    }
    return dirs;
  }

  std::string path(const std::string& name) const { return platform::join_path(temp_, name); }

  std::string temp_;
};

// --- ZELVANE_TOOL ------------------------------------------------------------

TEST_F(CiSettings, ToolChosenAtRunTime) {
  // The stand-in build runs the fake tool when ZELVANE_TOOL names it; the
  // record file shows the fake ran, in the check's scratch directory.
  const std::string fake = build_path("fake-zelvane");
  const std::string record = path("record.txt");
  const ProgramResult absolute = run("zelvane-lint-checks", {kClean, "--exact"},
                                     {{"ZELVANE_TOOL", fake},
                                      {"FAKE_ZELVANE_RECORD", record},
                                      {"FAKE_ZELVANE_STDOUT", kGoodText}});
  EXPECT_EQ(absolute.exit_code, std::optional<std::int32_t>(0)) << absolute.stdout_bytes;
  // The two pieces have to be adjacent, so this also shows that "lint" is the last argument
  // recorded before the working directory.
  EXPECT_THAT(read_or_empty(record), HasSubstr("arg lint\ncwd "));

  // Empty means the build-time tool: the stand-in passes without the fake's
  // help, and writes no record.
  (void)platform::remove_file(record);
  const ProgramResult empty = run("zelvane-lint-checks", {kClean, "--exact"},
                                  {{"ZELVANE_TOOL", ""}, {"FAKE_ZELVANE_RECORD", record}});
  EXPECT_EQ(empty.exit_code, std::optional<std::int32_t>(0)) << empty.stdout_bytes;
  // The first run's record was deleted before this run. Without that step the old file would still
  // be here and the check would fail even though the fake never started.
  EXPECT_FALSE(platform::path_exists(record));
}

TEST_F(CiSettings, RelativeToolPathsResolveAgainstTheStartDirectory) {
  // A copy of the fake tool under a name with spaces and non-ASCII letters,
  // named absolutely, relatively with a directory part, and as a bare name
  // from its own directory.
  const std::string dir_name = "tools with spaces \xc3\xa4\xc3\xb8\xe2\x82\xac";
  // A hex escape takes in every hex digit that follows it. Here the one before "ne" ends because n
  // is not a hex digit; a letter from a to f in that place would become part of the escape and
  // change the name.
  const std::string tool_name = std::string("fake zelv\xc3\xa1ne") + ZL_EXE_SUFFIX;
  const std::string dir = path(dir_name);
  ASSERT_TRUE(platform::create_dir_all(dir).ok());
  const std::string tool = platform::join_path(dir, tool_name);
  std::filesystem::copy_file(fs_path(build_path("fake-zelvane")), fs_path(tool));
  // Gives the owner read, write and execute permission, so the program can start the copy whatever
  // mode it received.
  std::filesystem::permissions(fs_path(tool), std::filesystem::perms::owner_all);

  struct Case {
    std::string label;
    std::string setting;
    std::string working_dir;
  };
  // Setting and working directory belong together: the second name is complete from temp_, the
  // third from the directory that holds the tool. The check starts its tool in its own scratch
  // directory, where neither relative name would lead to the copy, so a pass shows that the name
  // was resolved earlier, from the program's start directory.
  const std::vector<Case> cases = {
      {"absolute", tool, ""},
      {"relative with a directory", platform::join_path(dir_name, tool_name), temp_},
      {"bare name", tool_name, dir},
  };
  for (const Case& c : cases) {
    // The index comes from the element's address, which works because c is a reference into the
    // vector; a copy would have an unrelated address. The cases write record-0.txt to
    // record-2.txt, so none can pass on a record left by another.
    const std::string record = path("record-" + std::to_string(&c - cases.data()) + ".txt");
    const ProgramResult result = run("zelvane-lint-checks", {kClean, "--exact"},
                                     {{"ZELVANE_TOOL", c.setting},
                                      {"FAKE_ZELVANE_RECORD", record},
                                      {"FAKE_ZELVANE_STDOUT", kGoodText}},
                                     c.working_dir);
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0))
        << c.label << "\n"
        << result.stdout_bytes << result.stderr_bytes;
    EXPECT_THAT(read_or_empty(record), HasSubstr("arg lint\n")) << c.label;
  }
}

TEST_F(CiSettings, MissingToolFailsEveryCheckAtItsToolRun) {
  // Nothing creates this path, so the setting is accepted at startup and the failure appears when
  // each check tries to start the tool.
  const std::string missing = path("no such tool");
  const ProgramResult result =
      run("zelvane-lint-checks", {"--test-threads", "1"}, {{"ZELVANE_TOOL", missing}});
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  EXPECT_THAT(result.stdout_bytes, HasSubstr("test result: FAILED. 0 passed; 3 failed;"));
  // The number 2 holds on both kinds of platform: it is ENOENT on POSIX and ERROR_FILE_NOT_FOUND
  // on Windows.
  EXPECT_THAT(result.stdout_bytes, HasSubstr("run binary: Os { code: 2, kind: NotFound"));
}

// --- ZELVANE_TOOL_TIMEOUT ----------------------------------------------------

TEST_F(CiSettings, TimeLimitEndsTheToolAndEverythingItStarted) {
  // Without the limit each tool below would pass after 20 seconds: one
  // sleeps itself, one exits at once but leaves a child that holds its
  // output pipes open.
  struct Case {
    std::string label;
    EnvChanges env;
  };
  // The second case covers reading the output to its end. A pipe reaches its end when the last
  // process holding the write side closes it, so a child that inherited it keeps the reader
  // waiting long after the tool has gone. Stopping just the tool would not end that wait.
  const std::vector<Case> cases = {
      {"tool sleeps", {{"FAKE_ZELVANE_DELAY_MS", "20000"}}},
      {"child sleeps", {{"FAKE_ZELVANE_CHILD_DELAY_MS", "20000"}}},
  };
  for (const Case& c : cases) {
    // The case is const, so its settings are copied before the shared ones are added.
    EnvChanges env = c.env;
    env.emplace_back("FAKE_ZELVANE_STDOUT", kGoodText);
    env.emplace_back("ZELVANE_TOOL_TIMEOUT", "1");
    const ProgramResult result = run("zelvane-lint-checks-fake", {kClean, "--exact"}, env);
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101)) << c.label;
    EXPECT_THAT(result.stdout_bytes,
                HasSubstr("---- " + std::string(kClean) +
                          " stdout ----\n"
                          "the tool was stopped after 1 second (ZELVANE_TOOL_TIMEOUT)\n"))
        << c.label << "\n"
        << result.stdout_bytes;
    // Both cases expect no exit code at all, even the one whose tool exits by itself at once. Once
    // the limit has struck, the run counts as stopped and not as finished with 0.
    EXPECT_THAT(result.stdout_bytes,
                HasSubstr("assertion `left == right` failed\n  left: None\n right: Some(0)\n"))
        << c.label;
  }
}

TEST_F(CiSettings, ToolWithinItsTimeLimitIsUntouched) {
  // A leading plus sign is accepted here, while a leading space is among the bad values refused
  // further down. The limit is far above what the three checks need, so it must leave no trace in
  // the report.
  const ProgramResult result =
      run("zelvane-lint-checks", {"--test-threads", "1"}, {{"ZELVANE_TOOL_TIMEOUT", "+120"}});
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0)) << result.stdout_bytes;
  EXPECT_THAT(result.stdout_bytes, Not(HasSubstr("stopped")));
}

TEST_F(CiSettings, ToolOutputIsKeptBesideTheManifest) {
  // Bytes that are not UTF-8 come from a file: a Windows environment holds
  // only text.
  const std::string bytes = path("stdout.bin");
  // The byte 0xff never occurs in valid UTF-8. Reading it back unchanged below shows that the
  // output is stored as raw bytes, without passing through a text conversion that would replace
  // it.
  ASSERT_TRUE(platform::write_file_nofollow(bytes, "out \xff bytes\n").ok());
  const ProgramResult result =
      run("zelvane-lint-checks-fake", {kFindings, "--exact"},
          {{"FAKE_ZELVANE_STDOUT_FILE", bytes}, {"FAKE_ZELVANE_STDERR", "err bytes\n"}});
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  const std::vector<std::string> dirs = scratch_dirs();
  // This must stop the test on a mismatch, since dirs[0] on an empty vector is undefined
  // behaviour. One check was selected and the program ran once, hence one directory.
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(read_or_empty(platform::join_path(dirs[0], "zelvane.stdout")), "out \xff bytes\n");
  EXPECT_EQ(read_or_empty(platform::join_path(dirs[0], "zelvane.stderr")), "err bytes\n");
  EXPECT_TRUE(platform::path_exists(platform::join_path(dirs[0], "zelvane.toml")));
}

// --- bad values ---------------------------------------------------------------

TEST_F(CiSettings, BadValuesStopTheProgramBeforeAnyCheckRuns) {
  struct Case {
    EnvChanges env;
    std::string error;
  };
  const std::string timeout = "error: ZELVANE_TOOL_TIMEOUT is `";
  // The expected texts include the final newline because stderr is compared as a whole, so an
  // extra line such as a warning would fail the case too.
  const std::string seconds = "`, should be a positive whole number of seconds\n";
  // The cases cover zero, a sign, a fraction, surrounding text and overflow: the twenty nines are
  // more than an unsigned 64-bit number holds, which ends at 18446744073709551615. Shard indices
  // start at 0, so with 3 shards the highest is 2 and an index of 3 is refused. Half a pair is an
  // error as well, not a run of everything.
  const std::vector<Case> cases = {
      {{{"ZELVANE_TOOL_TIMEOUT", "0"}}, timeout + "0" + seconds},
      {{{"ZELVANE_TOOL_TIMEOUT", "-1"}}, timeout + "-1" + seconds},
      {{{"ZELVANE_TOOL_TIMEOUT", "1.5"}}, timeout + "1.5" + seconds},
      {{{"ZELVANE_TOOL_TIMEOUT", " 5"}}, timeout + " 5" + seconds},
      {{{"ZELVANE_TOOL_TIMEOUT", "5s"}}, timeout + "5s" + seconds},
      {{{"ZELVANE_TOOL_TIMEOUT", "99999999999999999999"}},
       timeout + "99999999999999999999" + seconds},
      {{{"CHECK_TOTAL_SHARDS", "0"}, {"CHECK_SHARD_INDEX", "0"}},
       "error: CHECK_TOTAL_SHARDS is `0`, should be a positive integer\n"},
      {{{"CHECK_TOTAL_SHARDS", "two"}, {"CHECK_SHARD_INDEX", "0"}},
       "error: CHECK_TOTAL_SHARDS is `two`, should be a positive integer\n"},
      {{{"CHECK_TOTAL_SHARDS", "3"}, {"CHECK_SHARD_INDEX", "3"}},
       "error: CHECK_SHARD_INDEX is `3`, should be below CHECK_TOTAL_SHARDS (3)\n"},
      {{{"CHECK_TOTAL_SHARDS", "3"}, {"CHECK_SHARD_INDEX", "-1"}},
       "error: CHECK_SHARD_INDEX is `-1`, should be a number from 0 to one less than "
       "CHECK_TOTAL_SHARDS\n"},
      {{{"CHECK_TOTAL_SHARDS", "3"}},
       "error: CHECK_TOTAL_SHARDS is set but CHECK_SHARD_INDEX is not; both are needed to run a "
       "shard\n"},
      {{{"CHECK_SHARD_INDEX", "0"}},
       "error: CHECK_SHARD_INDEX is set but CHECK_TOTAL_SHARDS is not; both are needed to run a "
       "shard\n"},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}},
       "error: TEST_SHARD_INDEX is `2`, should be below TEST_TOTAL_SHARDS (2)\n"},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "x"}},
       "error: TEST_SHARD_INDEX is `x`, should be a number from 0 to one less than "
       "TEST_TOTAL_SHARDS\n"},
  };
  for (const Case& c : cases) {
    EnvChanges env = c.env;
    // All cases use the same record and none deletes it. If one bad value let a tool start, the
    // file would be there from that case on.
    const std::string record = path("record.txt");
    env.emplace_back("FAKE_ZELVANE_RECORD", record);
    const ProgramResult result = run("zelvane-lint-checks-fake", {}, env);
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101)) << c.error;
    EXPECT_EQ(result.stderr_bytes, c.error);
    EXPECT_EQ(result.stdout_bytes, "") << c.error;
    EXPECT_FALSE(platform::path_exists(record)) << c.error;
  }
}

// --- sharding -----------------------------------------------------------------

TEST_F(CiSettings, FourShardsRunEveryCheckExactlyOnce) {
  // Three checks on four shards leave at least one shard with nothing to run, and that shard must
  // still exit with 0. The second round repeats this with a shuffled run order, which must neither
  // lose nor repeat a check.
  for (const bool shuffled : {false, true}) {
    std::vector<std::string> listed;
    std::vector<std::string> ran;
    for (int index = 0; index < 4; ++index) {
      EnvChanges env = {{"CHECK_TOTAL_SHARDS", "4"}, {"CHECK_SHARD_INDEX", std::to_string(index)}};
      std::vector<std::string> args = {"--test-threads", "2"};
      if (shuffled) {
        env.emplace_back("CHECK_PREVIEW", "1");
        args.insert(args.end(), {"-Z", "unstable-options", "--shuffle-seed", "7"});
      }
      // The listing gets the same shard settings as the run but not the shuffle arguments, so the
      // share it shows is the one to expect however the run is ordered.
      std::vector<std::string> list_args = {"--list"};
      const ProgramResult listing = run("zelvane-lint-checks", list_args, env);
      EXPECT_EQ(listing.exit_code, std::optional<std::int32_t>(0));
      const std::vector<std::string> share = listed_checks(listing.stdout_bytes);
      listed.insert(listed.end(), share.begin(), share.end());

      const ProgramResult result = run("zelvane-lint-checks", args, env);
      EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0)) << result.stdout_bytes;
      const std::vector<std::string> passed = passed_checks(result.stdout_bytes);
      EXPECT_EQ(passed.size(), share.size()) << result.stdout_bytes;
      // Checks that belong to other shards are counted as filtered out. A shard that ran one check
      // reports 2, an empty one reports 3.
      EXPECT_THAT(result.stdout_bytes,
                  HasSubstr(std::to_string(3 - passed.size()) + " filtered out"));
      ran.insert(ran.end(), passed.begin(), passed.end());
    }
    // Sorting removes the order of shards and threads but keeps repeats. A check run by two shards
    // would give four names and one run by none would give two, so equality with kAll means
    // exactly once each.
    std::sort(listed.begin(), listed.end());
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(listed, kAll) << "shuffled: " << shuffled;
    EXPECT_EQ(ran, kAll) << "shuffled: " << shuffled;
  }
}

TEST_F(CiSettings, ShardsDealTheFilteredSelectionInNameOrder) {
  // Two of three checks selected, two shards: one each, by name.
  const EnvChanges first = {{"CHECK_TOTAL_SHARDS", "2"}, {"CHECK_SHARD_INDEX", "0"}};
  const EnvChanges second = {{"CHECK_TOTAL_SHARDS", "2"}, {"CHECK_SHARD_INDEX", "1"}};
  const std::vector<std::string> args = {"--list", "clean", "json"};
  // The filter has to come before the dealing. In the filtered list "clean" is at position 0 and
  // "json" at 1, so each shard gets one. Dealing all three first would put "json", at position 2,
  // on shard 0 as well, and leave shard 1 with a check the filter then drops.
  EXPECT_EQ(listed_checks(run("zelvane-lint-checks", args, first).stdout_bytes),
            std::vector<std::string>{kClean});
  EXPECT_EQ(listed_checks(run("zelvane-lint-checks", args, second).stdout_bytes),
            std::vector<std::string>{kJson});
  const ProgramResult listing = run("zelvane-lint-checks", {"--list"}, second);
  // Without a filter, shard 1 of 2 holds position 1 alone, the findings check. The closing count
  // covers this shard's share, not the whole program.
  EXPECT_EQ(listing.stdout_bytes, std::string(kFindings) + ": test\n\n1 test, 0 benchmarks\n");
}

TEST_F(CiSettings, BazelShardSettingsAndStatusFile) {
  const std::string status = path("shard-status");
  const EnvChanges env = {
      {"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}, {"TEST_SHARD_STATUS_FILE", status}};
  const ProgramResult result = run("zelvane-lint-checks", {"--test-threads", "1"}, env);
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0));
  // Positions 0 and 2 of the three names fall to shard 0 of 2, and the one between them is counted
  // as filtered out.
  EXPECT_EQ(passed_checks(result.stdout_bytes), (std::vector<std::string>{kClean, kJson}));
  EXPECT_THAT(result.stdout_bytes, HasSubstr("1 filtered out"));
  EXPECT_TRUE(platform::path_exists(status));

  // Our pair wins over Bazel's; the status file is made all the same, since
  // Bazel fails a sharded test that never makes it.
  const std::string other = path("other-status");
  const ProgramResult ours = run("zelvane-lint-checks", {"--list"},
                                 {{"TEST_TOTAL_SHARDS", "2"},
                                  {"TEST_SHARD_INDEX", "0"},
                                  {"TEST_SHARD_STATUS_FILE", other},
                                  {"CHECK_TOTAL_SHARDS", "3"},
                                  {"CHECK_SHARD_INDEX", "2"}});
  // The two pairs were chosen to give different answers: index 2 of 3 is "json" alone, while
  // Bazel's 0 of 2 would list "clean" and "json".
  EXPECT_EQ(listed_checks(ours.stdout_bytes), std::vector<std::string>{kJson});
  EXPECT_TRUE(platform::path_exists(other));

  const ProgramResult unwritable = run("zelvane-lint-checks", {"--list"},
                                       {{"TEST_TOTAL_SHARDS", "2"},
                                        {"TEST_SHARD_INDEX", "0"},
                                        {"TEST_SHARD_STATUS_FILE", path("missing-dir/status")}});
  // Even a plain listing stops when the status file cannot be made, and it does so before printing
  // anything.
  EXPECT_EQ(unwritable.exit_code, std::optional<std::int32_t>(101));
  EXPECT_THAT(unwritable.stderr_bytes,
              HasSubstr("error: cannot create the file named by TEST_SHARD_STATUS_FILE ("));
  EXPECT_EQ(unwritable.stdout_bytes, "");
}

// --- NO_COLOR -------------------------------------------------------------------

TEST_F(CiSettings, NoColorLeavesAlwaysAlone) {
  // With --color always the built-in mintty description colours; NO_COLOR
  // only speaks for --color auto.
  const EnvChanges mintty = {{"TERM", "zl-no-such-terminal"},
                             {"TERMINFO", std::nullopt},
                             {"TERMINFO_DIRS", std::nullopt},
                             {"MSYSCON", "mintty.exe"},
                             {"NO_COLOR", "1"}};
  const ProgramResult always =
      run("zelvane-lint-checks", {"--color", "always", "--test-threads", "1"}, mintty);
  // TERM names no known terminal and the terminfo variables are removed, so it is MSYSCON that
  // leads to a colour description. The bytes are the escape sequence for green, directly before
  // "ok".
  EXPECT_THAT(always.stdout_bytes, HasSubstr("\x1b[32mok"));
  const ProgramResult automatic =
      run("zelvane-lint-checks", {"--color", "auto", "--test-threads", "1"}, mintty);
  // Looks for the bare escape character, so a sequence of another kind, such as bold or reset,
  // would fail this too.
  EXPECT_THAT(automatic.stdout_bytes, Not(HasSubstr("\x1b")));
}

// --- XML_OUTPUT_FILE ------------------------------------------------------------

TEST_F(CiSettings, JunitFileBesideAnUnchangedConsoleReport) {
  // The console report, the junit one included, reads the same with and
  // without the file.
  const std::string report = path("report.xml");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--test-threads", "1"},
        std::vector<std::string>{"--test-threads", "1", "-Z", "unstable-options", "--format",
                                 "junit"},
        std::vector<std::string>{"--test-threads", "1", "-Z", "unstable-options", "--format",
                                 "json"}}) {
    const EnvChanges fake = {{"CHECK_PREVIEW", "1"}, {"FAKE_ZELVANE_STDOUT", kGoodText}};
    EnvChanges with_file = fake;
    with_file.emplace_back("XML_OUTPUT_FILE", report);
    (void)platform::remove_file(report);
    const ProgramResult plain = run("zelvane-lint-checks-fake", args, fake);
    const ProgramResult filed = run("zelvane-lint-checks-fake", args, with_file);
    // Durations and thread ids differ between two runs of the same program, so both are replaced
    // before comparing: "finished in 0.02s" becomes "finished in Ts". In the replacement, a digit
    // directly after $1 could be read as part of the group number; the letter T cannot.
    auto masked = [](const std::string& text) {
      static const std::regex times(R"((finished in |"exec_time": )[0-9.]+)");
      return std::regex_replace(mask_thread_ids(text), times, "$1T");
    };
    EXPECT_EQ(masked(filed.stdout_bytes), masked(plain.stdout_bytes)) << args.back();
    EXPECT_EQ(filed.stderr_bytes, plain.stderr_bytes);
    EXPECT_EQ(filed.exit_code, plain.exit_code);
    const std::string xml = read_or_empty(report);
    EXPECT_THAT(xml, HasSubstr("<testsuite name=\"zelvane-lint-checks-fake\" tests=\"3\" "
                               "failures=\"2\" errors=\"0\" skipped=\"0\""))
        << xml;
    // Every testcase has a time of three decimals and its declaration; each
    // failure a message and its report.
    static const std::regex testcase(
        "<testcase classname=\"integration\" name=\"lint_\\w+\" time=\"[0-9]+\\.[0-9]{3}\" "
        "file=\"tests[/\\\\]lint\\.cpp\" line=\"1[0-9]{2}\"");
    // Counts the matches, so each of the three testcases must fit the whole pattern. Its line part
    // accepts 100 to 199, which means that moving the checks in tests/lint.cpp out of that range
    // breaks this count.
    EXPECT_EQ(std::distance(std::sregex_iterator(xml.begin(), xml.end(), testcase),
                            std::sregex_iterator()),
              3)
        << xml;
    // Each failure's text starts with the failing expectation's place and
    // goes on with the failure report, as escaped character data.
    static const std::regex failure(
        "<failure message=\"[^\"]+\" type=\"assert\">tests[/\\\\]lint\\.cpp:[0-9]+:[0-9]+: "
        "[^\n<]+\nthread 'lint_\\w+' \\([0-9]+\\) panicked at tests[/\\\\]lint\\.cpp:");
    // The fake's text satisfies the clean check and fails the other two, hence two. Both patterns
    // take either path separator, as the source path is written in the platform's own form.
    EXPECT_EQ(std::distance(std::sregex_iterator(xml.begin(), xml.end(), failure),
                            std::sregex_iterator()),
              2)
        << xml;
  }
}

// What a run tested, its checks in name order whatever order they finished
// in, and the attributes a strict reader allows on each element.
TEST_F(CiSettings, JunitFileSaysWhatWasTestedInNameOrder) {
  const std::string report = path("report.xml");
  const std::string fake = build_path("fake-zelvane");
  // Three threads and a shuffled start let the checks finish in another order than their names.
  // One shard with index 0 still covers all three, so the shard property appears without reducing
  // the counts.
  const ProgramResult result =
      run("zelvane-lint-checks-fake",
          {"--test-threads", "3", "-Z", "unstable-options", "--shuffle-seed", "7"},
          {{"CHECK_PREVIEW", "1"},
           {"ZELVANE_TOOL", fake},
           {"FAKE_ZELVANE_STDOUT", kGoodText},
           {"CHECK_TOTAL_SHARDS", "1"},
           {"CHECK_SHARD_INDEX", "0"},
           {"XML_OUTPUT_FILE", report}});
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101)) << result.stdout_bytes;
  const std::string xml = read_or_empty(report);
  EXPECT_THAT(xml, HasSubstr("    <properties>\n"
                             "      <property name=\"tool\" value=\"" +
                             fake +
                             "\"/>\n"
                             "      <property name=\"isolation\" value=\"thread\"/>\n"
                             "      <property name=\"shard\" value=\"0/1\"/>\n"
                             "      <property name=\"shuffle_seed\" value=\"7\"/>\n"
                             "    </properties>\n"))
      << xml;
  // The attributes are matched up to the closing bracket, so an additional one fails the test. The
  // outer element carries neither skipped, timestamp nor hostname; those stand on the inner
  // testsuite.
  static const std::regex suites(
      "<testsuites name=\"zelvane-lint-checks-fake\" tests=\"3\" failures=\"2\" errors=\"0\" "
      "time=\"[0-9]+\\.[0-9]{3}\">\n  <testsuite name=\"zelvane-lint-checks-fake\" tests=\"3\" "
      "failures=\"2\" errors=\"0\" skipped=\"0\" time=\"[0-9]+\\.[0-9]{3}\" "
      "timestamp=\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\" "
      "hostname=\"[^\"]*\">\n");
  EXPECT_TRUE(std::regex_search(xml, suites)) << xml;
  std::vector<std::size_t> at;
  for (const std::string& name : kAll) at.push_back(xml.find("name=\"" + name + "\""));
  // A name that is not found gives npos, the largest value there is. With the last position found
  // and the list in ascending order, no earlier one can be npos, so these two checks together
  // prove that every name is present: 200, npos, 900 would not be sorted.
  EXPECT_NE(at.back(), std::string::npos) << xml;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << xml;
}

// A tool stopped by its time limit: the stop is the failure's message; the
// text holds the failing expectation's place, the stop and the failure
// report, with capture on (from the captured output) and off (from the
// failure itself; the check's output went to the console).
TEST_F(CiSettings, JunitFileStopFirstWithCaptureOnAndOff) {
  const std::string report = path("report.xml");
  const std::string stop = "the tool was stopped after 1 second (ZELVANE_TOOL_TIMEOUT)";
  const std::string source(platform::native_relative_path("tests/lint.cpp", "tests\\lint.cpp"));
  // The position is looked up from the text of the expectation inside the clean check, so the
  // string must match how that line is written in tests/lint.cpp. The result has the form
  // "tests/lint.cpp:LINE:COLUMN: assertion ... failed".
  const std::string place =
      source + ":" +
      lint_where("CHECK_ASSERT_EQ(run.exit_code, std::optional<std::int32_t>(0))", kClean) +
      ": assertion `left == right` failed\n";
  const std::string message = "assertion `left == right` failed\n  left: None\n right: Some(0)\n";
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  // Cutting place at its first ": " keeps file, line and column, since the colons between those
  // have no space after them. With capture on, the text continues with the thread's panic line;
  // with --nocapture it goes straight from the stop to the assertion.
  const Case cases[] = {
      {{kClean, "--exact"},
       stop + "\n\nthread '" + kClean + "' (ID) panicked at " + place.substr(0, place.find(": ")) +
           ":\n" + message},
      {{kClean, "--exact", "--nocapture"}, stop + "\n" + message},
  };
  // The report is deleted at the start of each round. Otherwise a second run that wrote no file
  // would be checked against the first one's.
  for (const Case& c : cases) {
    (void)platform::remove_file(report);
    const ProgramResult result = run("zelvane-lint-checks-fake", c.args,
                                     {{"FAKE_ZELVANE_DELAY_MS", "20000"},
                                      {"ZELVANE_TOOL_TIMEOUT", "1"},
                                      {"XML_OUTPUT_FILE", report}});
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101)) << result.stdout_bytes;
    // The number in the thread line changes from run to run, so it is masked to the ID that the
    // expected text contains.
    const std::string xml = mask_thread_ids(read_or_empty(report));
    EXPECT_THAT(xml,
                HasSubstr("<failure message=\"" + stop + "\" type=\"assert\">" + place + c.text))
        << c.args.back() << "\n"
        << xml;
  }
}

TEST_F(CiSettings, JunitFileThatCannotBeWrittenEndsTheRun) {
  // A directory that does not exist: known before any check runs.
  const std::string record = path("record.txt");
  const std::string missing = path("missing-dir/report.xml");
  const ProgramResult early = run("zelvane-lint-checks-fake", {},
                                  {{"XML_OUTPUT_FILE", missing}, {"FAKE_ZELVANE_RECORD", record}});
  EXPECT_EQ(early.exit_code, std::optional<std::int32_t>(101));
  EXPECT_EQ(early.stdout_bytes, "");
  EXPECT_THAT(early.stderr_bytes,
              HasSubstr("error: cannot write the JUnit file named by XML_OUTPUT_FILE (" + missing +
                        "): Os { code: "));
  // No output and no record together show that the run ended before a report was begun or a tool
  // was started.
  EXPECT_FALSE(platform::path_exists(record));

  // A directory in its place: found when the finished file is put there;
  // the run is reported, nothing is left beside it, and the status is 101
  // although every check passed.
  const std::string taken = path("taken.xml");
  // Creating the inner directory also creates taken.xml as a directory. Since it is not empty, it
  // cannot simply be replaced by the finished file.
  ASSERT_TRUE(platform::create_dir_all(platform::join_path(taken, "inside")).ok());
  const ProgramResult late =
      run("zelvane-lint-checks", {"--test-threads", "1"}, {{"XML_OUTPUT_FILE", taken}});
  EXPECT_EQ(late.exit_code, std::optional<std::int32_t>(101));
  EXPECT_THAT(late.stdout_bytes, HasSubstr("test result: ok. 3 passed"));
  EXPECT_THAT(late.stderr_bytes,
              HasSubstr("error: cannot write the JUnit file named by XML_OUTPUT_FILE (" + taken +
                        "): Os { code: "));
  std::vector<std::string> left;
  // Lists the whole temporary directory, so a partly written or temporary report left next to the
  // target would appear as an extra name. It also confirms that the first run created neither its
  // record nor the missing directory; scratch comes from run itself.
  for (const auto& entry : std::filesystem::directory_iterator(fs_path(temp_))) {
    left.push_back(utf8_of(entry.path().filename()));
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"scratch", "taken.xml"}));
}

}  // namespace
}  // namespace zl_testing
