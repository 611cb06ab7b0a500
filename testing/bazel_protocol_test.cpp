// Whole-program tests of Bazel's test protocol as the program meets it:
// TESTBRIDGE_TEST_ONLY (--test_filter), TEST_TMPDIR for the scratch
// directories, TEST_UNDECLARED_OUTPUTS_DIR for the tool's kept files,
// TEST_PREMATURE_EXIT_FILE, and what a run that dies leaves where CI looks
// (the temporary of the JUnit file, removed by the next run).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "testing/golden_cases.hpp"
#include "testing/lint_program.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

std::string read_or_empty(const std::string& path) {
  auto text = platform::read_file(path);
  return text.ok() ? text.value() : std::string();
}

std::vector<std::string> names_in(const std::string& dir) {
  auto names = platform::list_dir(dir);
  std::vector<std::string> sorted = names.ok() ? names.value() : std::vector<std::string>{};
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// ran_checks: the names of the "test NAME ... " lines of a pretty report.
std::vector<std::string> ran_checks(const std::string& report) {
  static const std::regex line(R"(test (\w+) \.\.\. )");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

class BazelProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = make_temp_dir("zl-bazel-protocol-test-");
    scratch_ = path("scratch");
    ASSERT_TRUE(platform::create_dir_all(scratch_).ok());
  }

  // run starts the program with the temporary directory pointed at a fresh
  // folder and every setting the program and the fake tool read removed
  // unless `env` sets it.
  ProgramResult run(const std::string& exe_name, std::vector<std::string> args,
                    const EnvChanges& env, std::string working_dir = {}) {
    return run_program(build_path(exe_name), std::move(args), golden::pinned_env(scratch_, env),
                       std::move(working_dir));
  }

  std::string path(const std::string& name) const { return platform::join_path(temp_, name); }

  std::string temp_;
  std::string scratch_;  // TMPDIR of every run
};

TEST_F(BazelProtocol, TestFilterStandsInForAMissingCommandLineFilter) {
  struct Case {
    std::string label;
    std::string bazel_filter;
    std::vector<std::string> args;
    std::vector<std::string> ran;
  };
  const std::vector<Case> cases = {
      {"alone", "json", {}, {kJson}},
      {"a command-line filter wins", "json", {"clean"}, {kClean}},
      {"with --exact, a part of a name matches nothing", "json", {"--exact"}, {}},
      {"with --exact, a whole name", kFindings, {"--exact"}, {kFindings}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--test-threads", "1"});
    const ProgramResult result =
        run("zelvane-lint-checks", args, {{"TESTBRIDGE_TEST_ONLY", c.bazel_filter}});
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0)) << c.label;
    EXPECT_EQ(ran_checks(result.stdout_bytes), c.ran) << c.label << "\n" << result.stdout_bytes;
    EXPECT_THAT(result.stdout_bytes, HasSubstr(std::to_string(3 - c.ran.size()) + " filtered out"))
        << c.label;
  }
  const ProgramResult listing =
      run("zelvane-lint-checks", {"--list"}, {{"TESTBRIDGE_TEST_ONLY", "deterministic"}});
  EXPECT_EQ(listing.stdout_bytes, std::string(kFindings) + ": test\n\n1 test, 0 benchmarks\n");
}

TEST_F(BazelProtocol, ScratchDirectoriesGoToTestTmpdir) {
  // An absolute TEST_TMPDIR that does not exist yet, and a relative one,
  // resolved against the directory the program starts in.
  struct Case {
    std::string label;
    std::string setting;
    std::string working_dir;
    std::string dir;
  };
  const std::vector<Case> cases = {
      {"absolute", path("bazel-tmp"), "", path("bazel-tmp")},
      {"relative", "relative-tmp", temp_, path("relative-tmp")},
  };
  for (const Case& c : cases) {
    const ProgramResult result = run("zelvane-lint-checks", {"--test-threads", "2"},
                                     {{"TEST_TMPDIR", c.setting}}, c.working_dir);
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(0))
        << c.label << "\n"
        << result.stdout_bytes << result.stderr_bytes;
    const std::vector<std::string> made = names_in(c.dir);
    EXPECT_EQ(made.size(), 3u) << c.label;
    for (const std::string& name : made) {
      EXPECT_TRUE(std::regex_match(name, std::regex("zv-lint-int-[1-9][0-9]*-[1-9][0-9]*")))
          << name;
      EXPECT_TRUE(platform::path_exists(
          platform::join_path(platform::join_path(c.dir, name), "zelvane.toml")));
    }
    EXPECT_TRUE(names_in(scratch_).empty()) << c.label << ": nothing in TMPDIR";
  }
}

TEST_F(BazelProtocol, KeptFilesAreCopiedToTheUndeclaredOutputsUnderTheChecksName) {
  const std::string outputs = path("outputs");
  const ProgramResult result = run("zelvane-lint-checks-fake", {"--test-threads", "2"},
                                   {{"TEST_UNDECLARED_OUTPUTS_DIR", outputs},
                                    {"FAKE_ZELVANE_STDOUT", "out bytes\n"},
                                    {"FAKE_ZELVANE_STDERR", "err bytes\n"}});
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101)) << "the fake output fails";
  EXPECT_EQ(names_in(outputs), (std::vector<std::string>{kClean, kFindings, kJson}));
  for (const char* check : {kClean, kFindings, kJson}) {
    const std::string kept = platform::join_path(outputs, check);
    EXPECT_EQ(names_in(kept),
              (std::vector<std::string>{"zelvane.stderr", "zelvane.stdout", "zelvane.toml"}))
        << check;
    EXPECT_EQ(read_or_empty(platform::join_path(kept, "zelvane.stdout")), "out bytes\n");
    EXPECT_EQ(read_or_empty(platform::join_path(kept, "zelvane.stderr")), "err bytes\n");
    EXPECT_THAT(read_or_empty(platform::join_path(kept, "zelvane.toml")),
                HasSubstr("[[requirements]]\n"));
  }
  // The copies equal what stays in the scratch directories.
  EXPECT_EQ(names_in(scratch_).size(), 3u);

  // A tool that cannot start leaves only the manifest, also where an
  // earlier run of the same check had left the tool's output.
  const ProgramResult missing =
      run("zelvane-lint-checks-fake", {kJson, "--exact"},
          {{"TEST_UNDECLARED_OUTPUTS_DIR", outputs}, {"ZELVANE_TOOL", path("no such tool")}});
  EXPECT_EQ(missing.exit_code, std::optional<std::int32_t>(101));
  EXPECT_EQ(names_in(platform::join_path(outputs, kJson)),
            std::vector<std::string>{"zelvane.toml"});
}

TEST_F(BazelProtocol, PrematureExitFileIsGoneAfterANormalEnd) {
  // Whether the check passes or fails.
  const std::string premature = path("premature");
  const std::vector<std::pair<std::string, std::int32_t>> cases = {{kGoodText, 0},
                                                                   {"wrong\n", 101}};
  for (const auto& [tool_output, status] : cases) {
    const ProgramResult result =
        run("zelvane-lint-checks-fake", {kClean, "--exact"},
            {{"TEST_PREMATURE_EXIT_FILE", premature}, {"FAKE_ZELVANE_STDOUT", tool_output}});
    EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(status)) << result.stderr_bytes;
    EXPECT_EQ(result.stderr_bytes, "");
    EXPECT_FALSE(platform::path_exists(premature));
  }
  // A listing leaves it alone.
  ASSERT_TRUE(platform::write_file_nofollow(premature, "").ok());
  const ProgramResult listing =
      run("zelvane-lint-checks", {"--list"}, {{"TEST_PREMATURE_EXIT_FILE", premature}});
  EXPECT_EQ(listing.exit_code, std::optional<std::int32_t>(0));
  EXPECT_TRUE(platform::path_exists(premature));
}

TEST_F(BazelProtocol, PrematureExitFileThatCannotBeWrittenStopsTheRunBeforeAnyCheck) {
  const std::string missing = platform::join_path(path("missing-dir"), "premature");
  const std::string record = path("record.txt");
  const ProgramResult result =
      run("zelvane-lint-checks-fake", {},
          {{"TEST_PREMATURE_EXIT_FILE", missing}, {"FAKE_ZELVANE_RECORD", record}});
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  EXPECT_EQ(result.stdout_bytes, "");
  EXPECT_THAT(result.stderr_bytes, ::testing::StartsWith("error: cannot create the file named by "
                                                         "TEST_PREMATURE_EXIT_FILE (" +
                                                         missing + "): Os { code: "));
  EXPECT_FALSE(platform::path_exists(record)) << "no check ran";
}

TEST_F(BazelProtocol, ARunThatDiesLeavesItsMarkerAndTheNextRunClearsItsTemporary) {
  // The run is ended from outside while its tool sleeps: its JUnit file's
  // temporary (which names its process id) and the premature-exit file stay.
  // It is ended only once the tool has started (its record is written), not
  // while the tool is being started.
  const std::string report = path("report.xml");
  const std::string premature = path("premature");
  const std::string record = path("record.txt");
  const EnvChanges env = {{"XML_OUTPUT_FILE", report},
                          {"TEST_PREMATURE_EXIT_FILE", premature},
                          {"FAKE_ZELVANE_RECORD", record},
                          {"FAKE_ZELVANE_STDOUT", kGoodText},
                          {"FAKE_ZELVANE_DELAY_MS", "3000"}};
  ProgramResult dying;
  std::thread running([&] { dying = run("zelvane-lint-checks-fake", {kClean, "--exact"}, env); });
  const std::string prefix = "report.xml.tmp-";
  std::optional<std::uint32_t> pid;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!pid || !platform::path_exists(record)) && std::chrono::steady_clock::now() < give_up) {
    for (const std::string& name : names_in(temp_)) {
      if (name.rfind(prefix, 0) == 0) pid = std::stoul(name.substr(prefix.size()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(pid.has_value() && platform::path_exists(record)) << "the run never started its tool";
  end_process(*pid);
  running.join();
  EXPECT_NE(dying.exit_code, std::optional<std::int32_t>(0));
  const std::string stale = prefix + std::to_string(*pid);
  EXPECT_EQ(names_in(temp_),
            (std::vector<std::string>{"premature", "record.txt", stale, "scratch"}));

  // The next run writing the same file removes the dead run's temporary,
  // but never a live run's: this test's own process id stands for one.
  const std::string live = prefix + std::to_string(platform::process_id());
  ASSERT_TRUE(platform::write_file_nofollow(path(live), "").ok());
  EnvChanges quick = env;
  quick.back() = {"FAKE_ZELVANE_DELAY_MS", "0"};
  const ProgramResult next = run("zelvane-lint-checks-fake", {kClean, "--exact"}, quick);
  EXPECT_EQ(next.exit_code, std::optional<std::int32_t>(0)) << next.stdout_bytes;
  EXPECT_EQ(names_in(temp_),
            (std::vector<std::string>{"record.txt", "report.xml", live, "scratch"}));
}

}  // namespace
}  // namespace zl_testing
