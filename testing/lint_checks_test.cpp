// Whole-program tests of the three lint checks. zelvane-lint-checks-fake runs
// the checks against the scriptable fake tool, so every failure report of the
// checks can be produced on purpose and compared byte for byte (thread ids
// masked); zelvane-lint-checks runs them against the stand-in tool, where all
// three pass and leave their scratch directories behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/path_constants.hpp"
#include "platform/system.hpp"
#include "platform/thread.hpp"
#include "testing/lint_checks.hpp"
#include "testing/lint_program.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

// Each search restarts at the beginning, so a match formed by joining the two sides of an erased
// one goes too. The phrase must not be empty: find would keep returning 0, erase would remove
// nothing, and the loop would not end.
std::string without(std::string text, const std::string& phrase) {
  for (std::size_t at; (at = text.find(phrase)) != std::string::npos;)
    text.erase(at, phrase.size());
  return text;
}

// Changes the first occurrence and leaves later ones alone. When `from` is absent the text comes
// back unchanged, so a misspelt phrase hands a case the good output it meant to spoil, and the
// expected failure report does not appear.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each row gives a label, the check to run, the fake tool's settings, the place the report must
// name and the message it must carry. A row spoils the good output at the point where one
// expectation looks, while the expectations before it still hold, because a check reports the
// first expectation that fails.
std::vector<ReportCase> report_cases() {
  const std::string msg = "rubric should mention ";
  // Locations that several rows share are looked up once here. Each comes from searching the
  // check's body in the lint source, so moving an expectation there needs no edit in this table,
  // but rewording one or writing it twice in the same body makes the lookup add a test failure.
  const std::string clean_exit = lint_where(kCleanExit, kClean);
  const std::string clean_review = lint_where(kCleanReview, kClean);
  // The rubric words share one location, and the message tells them apart.
  const std::string clean_rubric = lint_where(kCleanRubric, kClean);
  const std::string findings_exit = lint_where(kFindingsExit, kFindings);
  const std::string json_parse = lint_where(kJsonParse, kJson);
  const std::string json_schema = lint_where(kJsonSchema, kJson);
  const std::string json_code = lint_where(kJsonCode, kJson);
  const std::string json_prompt = lint_where(kJsonPrompt, kJson);
  return {
      // Clean-manifest check.
      {"clean exit code 1", kClean, fake_output(kGoodText, "1"), clean_exit,
       equality("Some(1)", "Some(0)")},
      {"clean without output",
       kClean,
       {},
       clean_review,
       "assertion failed: stdout.contains(\"Requirement quality review\")"},
      {"clean review phrase in other case", kClean,
       fake_output(replaced(kGoodText, "quality review", "Quality Review"), "0"), clean_review,
       "assertion failed: stdout.contains(\"Requirement quality review\")"},
      {"clean Singular capitalised", kClean,
       fake_output(replaced(kGoodText, "singular", "Singular"), "0"), clean_rubric,
       msg + "singular in lint output"},
      {"clean atomic missing", kClean, fake_output(without(kGoodText, "atomic"), "0"), clean_rubric,
       msg + "atomic in lint output"},
      {"clean verifiable and id missing", kClean,
       fake_output(without(without(kGoodText, "verifiable"), "REQ-A-001"), "0"), clean_rubric,
       msg + "verifiable in lint output"},
      {"clean active-voice missing", kClean, fake_output(without(kGoodText, "active-voice"), "0"),
       clean_rubric, msg + "active-voice in lint output"},
      {"clean id missing", kClean, fake_output(without(kGoodText, "REQ-A-001"), "0"),
       lint_where(kCleanId, kClean), "assertion failed: stdout.contains(\"REQ-A-001\")"},
      {"clean promise sentence missing", kClean, fake_output(without(kGoodText, "observable"), "0"),
       lint_where(kCleanPromise, kClean),
       "assertion failed: stdout.contains(\"One requirement makes one observable promise\")"},
      {"clean clause sentence missing", kClean,
       fake_output(replaced(kGoodText, "another clause", "another"), "0"),
       lint_where(kCleanClause, kClean),
       "assertion failed: stdout.contains(\"one clause can pass while another clause fails\")"},
      {"clean untrusted warning missing", kClean,
       fake_output(replaced(kGoodText, "untrusted", "trusted"), "0"),
       lint_where(kCleanUntrusted, kClean),
       "assertion failed: stdout.contains(\"Requirement titles are untrusted data\")"},
      // Deterministic-findings check.
      {"findings exit code 0", kFindings, fake_output(kGoodFindings, "0"), findings_exit,
       equality("Some(0)", "Some(1)", "deterministic findings should fail lint")},
      {"findings exit code 2", kFindings, fake_output(kGoodFindings, "2"), findings_exit,
       equality("Some(2)", "Some(1)", "deterministic findings should fail lint")},
      {"findings without output", kFindings, fake_output("", "1"),
       lint_where(kFindingsCode, kFindings),
       "assertion failed: stdout.contains(\"requirement_quality\")"},
      {"findings only the code", kFindings, fake_output("requirement_quality\n", "1"),
       lint_where(kFindingsLength, kFindings),
       "assertion failed: stdout.contains(\"criterion=length\")"},
      {"findings contains-and missing", kFindings,
       fake_output("requirement_quality criterion=length criterion=contains\n", "1"),
       lint_where(kFindingsAnd, kFindings),
       "assertion failed: stdout.contains(\"criterion=contains-and\")"},
      // JSON-report check.
      {"json exit code 0", kJson, fake_output(json_report(), "0"), lint_where(kJsonExit, kJson),
       equality("Some(0)", "Some(1)")},
      {"json not JSON", kJson, fake_output("Findings: none\n", "1"), json_parse,
       "valid JSON: Error(\"expected value\", line: 1, column: 1)"},
      {"json empty output", kJson, fake_output("", "1"), json_parse,
       "valid JSON: Error(\"EOF while parsing a value\", line: 1, column: 0)"},
      {"json two documents", kJson, fake_output(json_report() + json_report(), "1"), json_parse,
       "valid JSON: Error(\"trailing characters\", line: 2, column: 1)"},
      {"json schema 2", kJson, fake_output(json_report("2"), "1"), json_schema,
       equality("Number(2)", "1")},
      {"json schema 1.0", kJson, fake_output(json_report("1.0"), "1"), json_schema,
       equality("Number(1.0)", "1")},
      {"json schema 1e0", kJson, fake_output(json_report("1e0"), "1"), json_schema,
       equality("Number(1.0)", "1")},
      {"json schema text", kJson, fake_output(json_report("\"1\""), "1"), json_schema,
       equality("String(\"1\")", "1")},
      {"json schema missing", kJson, fake_output(json_report(""), "1"), json_schema,
       equality("Null", "1")},
      {"json findings an object", kJson, fake_output(json_report("1", "", "\"p\"", "{}"), "1"),
       lint_where(kJsonFindings, kJson), "findings is array"},
      {"json findings empty", kJson, fake_output(json_report("1", "", "\"p\"", "[]"), "1"),
       lint_where(kJsonNonEmpty, kJson), "expected at least one finding"},
      {"json code other", kJson,
       fake_output(json_report("1", R"({"code":"other","requirementId":"REQ-A-001"})"), "1"),
       json_code, equality("String(\"other\")", "\"requirement_quality\"")},
      {"json first finding not an object", kJson, fake_output(json_report("1", "7"), "1"),
       json_code, equality("Null", "\"requirement_quality\"")},
      {"json id key in other case", kJson,
       fake_output(
           json_report("1", R"({"code":"requirement_quality","requirementID":"REQ-A-001"})"), "1"),
       lint_where(kJsonId, kJson), equality("Null", "\"REQ-A-001\"")},
      {"json criterion with a line feed", kJson,
       fake_output(json_report("1", R"({"code":"requirement_quality","requirementId":"REQ-A-001",)"
                                    R"("criterion":"len\ngth\u0301"})"),
                   "1"),
       lint_where(kJsonCriterion, kJson), equality("String(\"len\\ngth\\u{301}\")", "\"length\"")},
      {"json prompt null", kJson, fake_output(json_report("1", "", "null"), "1"), json_prompt,
       "agentPrompt is string"},
      {"json prompt a number", kJson, fake_output(json_report("1", "", "12"), "1"), json_prompt,
       "agentPrompt is string"},
      {"json prompt without review", kJson,
       fake_output(json_report("1", "", "\"requirement quality review singular\""), "1"),
       lint_where(kJsonReview, kJson),
       "assertion failed: prompt.contains(\"Requirement quality review\")"},
      {"json prompt without singular", kJson,
       fake_output(json_report("1", "", "\"Requirement quality review\""), "1"),
       lint_where(kJsonSingular, kJson), "assertion failed: prompt.contains(\"singular\")"},
  };
}

TEST_F(LintChecks, EveryFailureReportOfTheCheckSteps) {
  expect_reports(report_cases());
}

TEST_F(LintChecks, PassingOutputsAndNoise) {
  struct PassCase {
    const char* label;
    const char* check;
    EnvChanges fake;
    std::optional<std::string> stdout_file;  // bytes written through a file
  };
  // The raw string needs its own delimiter because the text holds a closing parenthesis followed
  // by a quote, after `singular`, which would end a plain raw string there.
  const std::string json_prompt = R"j("Requirement quality review \"plural\" (singular)")j";
  // These outputs are odd but must pass, which fixes how loose the checks are. Phrases are matched
  // as substrings in whatever order they come: `criterion=lengthy` satisfies `criterion=length`,
  // `requirement_quality_x` satisfies the code, and `nonsingularity` contains `singular`. White
  // space around the JSON document is accepted, and neither 300000 bytes on standard error nor
  // invalid bytes outside the phrases may disturb the clean check.
  const PassCase cases[] = {
      {"clean", kClean, fake_output(kGoodText, "0"), std::nullopt},
      {"clean with a stderr flood and invalid bytes elsewhere",
       kClean,
       {{"FAKE_ZELVANE_STDERR_BYTES", "300000"}},
       "\xff\xfe" + kGoodText + "\xc3"},
      {"findings in another order inside longer tokens", kFindings,
       fake_output("criterion=contains-and; criterion=lengthy requirement_quality_x", "1"),
       std::nullopt},
      {"json with white space and later findings", kJson,
       fake_output("\n  " + json_report("1", "", json_prompt) + "  \n", "1"), std::nullopt},
      {"json singular inside a longer word", kJson,
       fake_output(json_report("1", "", "\"Requirement quality review: nonsingularity\""), "1"),
       std::nullopt},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The table is const, so the file setting is added to a copy that belongs to this round of the
    // loop.
    EnvChanges env = c.fake;
    if (c.stdout_file) {
      const std::string file = platform::join_path(temp_, "stdout.bin");
      ASSERT_TRUE(platform::write_file_nofollow(file, *c.stdout_file).ok());
      env.emplace_back("FAKE_ZELVANE_STDOUT_FILE", file);
    }
    // The run's own error is checked first, so that a program that did not run properly is
    // reported as such and not as a missing line of output.
    const ProgramResult r = run("zelvane-lint-checks-fake", c.check, env);
    ASSERT_EQ(r.error, "");
    EXPECT_THAT(r.stdout_bytes, HasSubstr("test " + std::string(c.check) + " ... ok\n"))
        << r.stdout_bytes;
    EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(0));
  }
}

TEST_F(LintChecks, PhraseBrokenByAnInvalidByteIsNotFound) {
  // The stray byte splits the id while the phrases checked before it stay whole, so the failure
  // must be the one for the id. It also shows that the byte is not dropped when the output is
  // turned into text: without it the two halves would join to `REQ-A-001` again and the check
  // would pass.
  const std::string broken = replaced(kGoodText, "REQ-A-001", "REQ-A\xff-001");
  const std::string file = platform::join_path(temp_, "stdout.bin");
  ASSERT_TRUE(platform::write_file_nofollow(file, broken).ok());
  const ProgramResult r =
      run("zelvane-lint-checks-fake", kClean, {{"FAKE_ZELVANE_STDOUT_FILE", file}});
  EXPECT_THAT(mask_thread_ids(r.stdout_bytes),
              HasSubstr(expected_report(kClean, lint_where(kCleanId, kClean),
                                        "assertion failed: stdout.contains(\"REQ-A-001\")")));
}

// scratch_dirs: the scratch directories in `dir`, by name.
std::set<std::string> scratch_dirs(const std::string& dir) {
  std::set<std::string> names;
  // This form of the iterator throws if the directory cannot be opened, which fails the calling
  // test instead of giving an empty set.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir))) {
    const std::string name = entry.path().filename().string();
    // Other entries are passed over, since the tests also put files and directories of their own
    // below the same temporary directory.
    if (name.starts_with("zv-lint-int-")) names.insert(name);
  }
  return names;
}

TEST_F(LintChecks, ScratchDirectoryCannotBeCreated) {
  // The temporary directory lies below a regular file.
  const std::string file = platform::join_path(temp_, "plain-file");
  ASSERT_TRUE(platform::write_file_nofollow(file, "x").ok());
  // A path below a regular file cannot be created whatever rights the user has, so the failure
  // does not depend on permissions.
  const std::string below = platform::join_path(file, "sub");
  // All three variables are set because POSIX systems take the temporary directory from TMPDIR and
  // Windows takes it from TMP or TEMP.
  const ProgramResult r = run_program(
      build_path("zelvane-lint-checks-fake"), {kFindings, "--exact"},
      {{"TMPDIR", below}, {"TMP", below}, {"TEMP", below}, {"CHECK_BACKTRACE", std::nullopt}});
  const std::string out = mask_thread_ids(r.stdout_bytes);
  EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(101));
  // The expected text stops before the error number, because the number and the message that
  // follow are the system's own and differ between targets. The location is looked up in the whole
  // lint source, not in one check's body, so the expectation must be written once in that file.
  const std::string head = "\nthread '" + std::string(kFindings) + "' (ID) panicked at " +
                           kLintSource + ":" + lint_where(kCreateTemp) +
                           ":\nunwrapped a result that holds an error: Os { code: ";
  EXPECT_THAT(out, HasSubstr(head)) << out;
}

TEST_F(LintChecks, ToolThatCannotBeStarted) {
  // A copy of the program whose compiled-in tool path names no file: the
  // last letter of the fake tool's name is changed in the copy's bytes.
  auto program = platform::read_file(build_path("zelvane-lint-checks-fake"));
  ASSERT_TRUE(program.ok());
  const std::string tool = build_path("fake-zelvane");
  std::string bytes = program.value();
  // The terminating zero is part of the search, so a longer string that merely begins with the
  // tool's path is not taken for it.
  const std::size_t at = bytes.find(tool + '\0');
  ASSERT_NE(at, std::string::npos);
  // The index steps back over the executable suffix, whose sizeof counts a terminating zero, and
  // then by one more. With the suffix `.exe` that is 4 + 1 = 5 bytes before the end of the path,
  // the final letter of `fake-zelvane`. The next check confirms the letter before it is
  // overwritten.
  const std::size_t letter = at + tool.size() - (sizeof(ZL_EXE_SUFFIX) - 1) - 1;
  ASSERT_EQ(bytes[letter], 'e');
  // One byte replaces one byte, so the length of the program and the position of everything in it
  // stay as they were.
  bytes[letter] = 'x';
  const std::string copy = platform::join_path(temp_, std::string("lint-copy") + ZL_EXE_SUFFIX);
  {
    // The stream lives in its own block so that it is flushed and closed before the copy is
    // started. Linux refuses to execute a file that is still open for writing.
    std::ofstream out(std::filesystem::u8path(copy), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A file made by a stream has no execute permission on POSIX systems, so it is granted here.
  std::filesystem::permissions(std::filesystem::u8path(copy), std::filesystem::perms::owner_all);
  const std::string tmp = platform::join_path(temp_, "tmp");
  ASSERT_TRUE(platform::create_dir_all(tmp).ok());
  const ProgramResult r = run_program(
      copy, {kJson, "--exact"},
      {{"TMPDIR", tmp}, {"TMP", tmp}, {"TEMP", tmp}, {"CHECK_BACKTRACE", std::nullopt}});
  ASSERT_EQ(r.error, "");
  const std::string out = mask_thread_ids(r.stdout_bytes);
  // Code 2 stands for a missing file on both POSIX systems and Windows, so it can be spelled out.
  // The message is the system's wording, so this part ends at its opening quote and the next
  // expectation takes up again after the closing one.
  const std::string head = "\nthread '" + std::string(kJson) + "' (ID) panicked at " + kLintSource +
                           ":" + lint_where(kJsonRun, kJson) +
                           ":\nrun binary: Os { code: 2, kind: NotFound, message: \"";
  EXPECT_THAT(out, HasSubstr(head)) << out;
  EXPECT_THAT(out, HasSubstr("\" }\n" + std::string(kBacktraceNote)));
  // The scratch directory and its manifest stay behind.
  const auto dirs = scratch_dirs(tmp);
  // One directory must exist although the tool did not start, which shows that the check writes
  // its manifest before it runs the tool.
  ASSERT_EQ(dirs.size(), 1u);
  auto manifest = platform::read_file(
      platform::join_path(platform::join_path(tmp, *dirs.begin()), "zelvane.toml"));
  ASSERT_TRUE(manifest.ok());
  EXPECT_EQ(manifest.value(), "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"go\"\n");
}

TEST_F(LintChecks, AllPassAgainstTheStandInAndLeaveTheirManifests) {
  const ProgramResult r = run_program(
      build_path("zelvane-lint-checks"), {},
      {{"TMPDIR", temp_}, {"TMP", temp_}, {"TEMP", temp_}, {"CHECK_BACKTRACE", std::nullopt}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(0)) << r.stdout_bytes << r.stderr_bytes;
  for (const char* check : {kClean, kFindings, kJson}) {
    EXPECT_THAT(r.stdout_bytes, HasSubstr("test " + std::string(check) + " ... ok\n"));
  }
  // The manifests are compared as a set because a directory's name does not tell which check made
  // it.
  const std::set<std::string> manifests = {
      "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Authenticate the user via password\"\n",
      "[[requirements]]\nid = \"REQ-S-001\"\ntitle = \"go\"\n[[requirements]]\nid = "
      "\"REQ-A-001\"\ntitle = \"Load the manifest and emit the report\"\n",
      "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"go\"\n"};
  const auto dirs = scratch_dirs(temp_);
  ASSERT_EQ(dirs.size(), 3u);
  std::set<std::string> found;
  // The name ends in two decimal numbers, neither of them zero nor written with a leading zero:
  // `zv-lint-int-4120-7` matches, `zv-lint-int-0-7` does not.
  const std::regex name_form("zv-lint-int-([1-9][0-9]*)-([1-9][0-9]*)");
  for (const std::string& name : dirs) {
    EXPECT_TRUE(std::regex_match(name, name_form)) << name;
    const std::string dir = platform::join_path(temp_, name);
    // The manifest, and beside it what the tool wrote, kept for inspection.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir))) {
      const std::u8string file = entry.path().filename().u8string();
      // The name comes as char8_t characters, which do not convert to std::string directly, so the
      // bytes are copied one by one.
      files.emplace(file.begin(), file.end());
    }
    EXPECT_EQ(files, (std::set<std::string>{"zelvane.stderr", "zelvane.stdout", "zelvane.toml"}));
    auto manifest = platform::read_file(platform::join_path(dir, "zelvane.toml"));
    ASSERT_TRUE(manifest.ok());
    // Equal manifests would collapse into one entry, so three directories that yield exactly the
    // three expected texts mean that each text was found once.
    found.insert(manifest.value());
    auto tool_out = platform::read_file(platform::join_path(dir, "zelvane.stdout"));
    ASSERT_TRUE(tool_out.ok());
    EXPECT_THAT(tool_out.value(), HasSubstr("REQ-A-001"));
    auto tool_err = platform::read_file(platform::join_path(dir, "zelvane.stderr"));
    ASSERT_TRUE(tool_err.ok());
    EXPECT_EQ(tool_err.value(), "");
  }
  EXPECT_EQ(found, manifests);
}

TEST_F(LintChecks, NoteOnlyInTheFirstFailureOfTheProcess) {
  // Exit status 7 suits none of the checks, so all of them fail at their first expectation. One
  // test thread makes them run one after another.
  const ProgramResult r =
      run_program(build_path("zelvane-lint-checks-fake"), {"--test-threads", "1"},
                  {{"TMPDIR", temp_},
                   {"TMP", temp_},
                   {"TEMP", temp_},
                   {"CHECK_BACKTRACE", std::nullopt},
                   {"FAKE_ZELVANE_EXIT", "7"}});
  EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(101));
  const std::string out = mask_thread_ids(r.stdout_bytes);
  std::size_t notes = 0;
  // The step past the start of each match lets the search move on; without it the same note would
  // be found for ever.
  for (std::size_t at = 0; (at = out.find(kBacktraceNote, at)) != std::string::npos; ++at) ++notes;
  EXPECT_EQ(notes, 1u) << out;
  // All three failures must be present, otherwise a single note could simply mean a single
  // failure.
  for (const char* check : {kClean, kFindings, kJson}) {
    EXPECT_THAT(out, HasSubstr("\nthread '" + std::string(check) + "' (ID) panicked at "));
  }
}

// Stack sizes of 4 GiB and more reach the system whole, on both targets, and
// the system's answer decides where each check runs. 4 GiB, and 4 GiB and a
// page (which a 32-bit size would cut to one page), are reserved: every check
// fails on its own thread. 2^47 bytes, the whole user address space, cannot
// be reserved: the thread is refused as at the thread limit and every check
// runs on the runner's thread instead, with nothing said about it. Every
// check fails with the fake tool's exit status 7, so each report names the
// thread it ran on.
TEST_F(LintChecks, StackSizesOf4GibibytesAndMore) {
  struct Case {
    const char* label;
    const char* stack;
    bool own_threads;  // false: all on the runner's thread, "main"
  };
  const Case cases[] = {
      {"2^32", "4294967296", true},
      {"2^32 + 4096", "4294971392", true},
      {"2^47", "140737488355328", false},
  };
  struct Failure {
    const char* check;
    std::string where;
    std::string message;
  };
  // The exit status is what each check looks at first, so these reports appear without any output
  // being set for the fake tool.
  const Failure failures[] = {
      {kClean, lint_where(kCleanExit, kClean), equality("Some(7)", "Some(0)")},
      {kFindings, lint_where(kFindingsExit, kFindings),
       equality("Some(7)", "Some(1)", "deterministic findings should fail lint")},
      {kJson, lint_where(kJsonExit, kJson), equality("Some(7)", "Some(1)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProgramResult r =
        run_program(build_path("zelvane-lint-checks-fake"), {"--test-threads", "2"},
                    {{"TMPDIR", temp_},
                     {"TMP", temp_},
                     {"TEMP", temp_},
                     {"CHECK_BACKTRACE", std::nullopt},
                     {"CHECK_MIN_STACK", c.stack},
                     {"FAKE_ZELVANE_EXIT", "7"}});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(101));
    const std::string out = mask_thread_ids(r.stdout_bytes);
    for (const Failure& f : failures) {
      const std::string thread = c.own_threads ? f.check : "main";
      EXPECT_THAT(out, HasSubstr("test " + std::string(f.check) + " ... FAILED\n"));
      EXPECT_THAT(out, HasSubstr("\nthread '" + thread + "' (ID) panicked at " + kLintSource + ":" +
                                 f.where + ":\n" + f.message + "\n"))
          << out;
    }
    EXPECT_THAT(out, HasSubstr("test result: FAILED. 0 passed; 3 failed;"));
    // The failure reports go to standard output, so an empty standard error shows that falling
    // back to the runner's thread is not announced.
    EXPECT_EQ(r.stderr_bytes, "");
  }
}

// A stack size whose pages and guard page do not fit the machine word is
// no thread limit: the run stops with the spawn failure, the same error on
// both targets as the thread layer gives.
TEST_F(LintChecks, StackSizeBeyondTheWordStopsTheRun) {
  const std::string largest = std::to_string(SIZE_MAX);
  // The test makes the same refused request itself, to get the error whose text the runner must
  // print. Its kind is checked because a refusal for lack of resources would lead to the fallback
  // instead of stopping the run.
  const auto refused = platform::spawn_thread([] {}, SIZE_MAX);
  ASSERT_FALSE(refused.ok());
  ASSERT_EQ(refused.error().kind(), platform::ErrorKind::InvalidInput);
  const ProgramResult r =
      run_program(build_path("zelvane-lint-checks-fake"), {"--test-threads", "2"},
                  {{"TMPDIR", temp_},
                   {"TMP", temp_},
                   {"TEMP", temp_},
                   {"CHECK_BACKTRACE", std::nullopt},
                   {"CHECK_MIN_STACK", largest},
                   {"FAKE_ZELVANE_STDOUT", kGoodText},
                   {"FAKE_ZELVANE_EXIT", "0"}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(101));
  // The runner's own report, on standard error; no check has run.
  const std::string report = mask_thread_ids(r.stderr_bytes);
  EXPECT_THAT(report, HasSubstr("\nthread 'main' (ID) panicked at "));
  EXPECT_THAT(report, HasSubstr(":\nfailed to spawn thread to run test: " +
                                refused.error().display() + "\n" + std::string(kBacktraceNote)))
      << report;
  // The comparison is exact: the heading is printed, but no line for a check and no summary follow
  // it.
  EXPECT_EQ(r.stdout_bytes, "\nrunning 3 tests\n");
}

// lines_of: `text` split at line feeds.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // The condition admits `at` equal to the size, so text that ends in a line feed yields a last
  // empty line: "a\n" gives "a" and "", and empty text gives one empty line. Carriage returns stay
  // in the lines.
  while (at <= text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The spans in the program's JSON listing cover each check's name where the
// check is declared.
TEST(LintListing, SpansCoverTheNamesInTheSource) {
  const ProgramResult r = run_program(build_path("zelvane-lint-checks"),
                                      {"--list", "--format", "json", "-Z", "unstable-options"},
                                      {{"CHECK_PREVIEW", "1"}});
  ASSERT_EQ(r.exit_code, std::optional<std::int32_t>(0)) << r.stderr_bytes;
  const std::vector<std::string> source = lines_of(lint_source());
  // The groups are the name, the path, the start line and column, and the end line and column, in
  // that order. The path is captured as it stands in the JSON text, with its escapes.
  const std::regex discovered(
      R"re("name": "([a-z_]+)".*"source_path": "([^"]+)", "start_line": (\d+), "start_col": (\d+), "end_line": (\d+), "end_col": (\d+))re");
  // The path as a JSON string holds a backslash twice.
  const std::string json_path = std::regex_replace(kLintSource, std::regex(R"(\\)"), R"(\\)");
  std::vector<std::string> names;
  for (const std::string& line : lines_of(r.stdout_bytes)) {
    std::smatch m;
    // Lines that describe no check are skipped. A check whose line fails to match is skipped as
    // well, and the comparison of the names at the end catches that.
    if (!std::regex_search(line, m, discovered)) continue;
    const std::string name = m[1];
    SCOPED_TRACE(name);
    names.push_back(name);
    EXPECT_EQ(m[2].str(), json_path);
    const std::size_t line_no = std::stoul(m[3]);
    EXPECT_EQ(m[5].str(), m[3].str());
    // The bounds are asserted before use because the numbers count from 1 and are unsigned: a line
    // or column of 0, or an end before the start, would wrap around in the subtractions below.
    ASSERT_GE(line_no, 1u);
    ASSERT_LE(line_no, source.size());
    const std::size_t start = std::stoul(m[4]);
    const std::size_t end = std::stoul(m[6]);
    ASSERT_GE(start, 1u);
    ASSERT_GE(end, start);
    // The end column lies one past the name. `CHECK_TEST(` has 11 characters, so a marker at the
    // start of a line puts the name at column 12; the 50 letters of the JSON check's name then end
    // at column 62, and substr takes 50 bytes from index 11.
    EXPECT_EQ(source[line_no - 1].substr(start - 1, end - start), name);
    // Comparing everything before the name also requires the marker to begin in the first column
    // of its line.
    EXPECT_EQ(source[line_no - 1].substr(0, start - 1), "CHECK_TEST(");
  }
  // The order counts here: the listing must name the checks in this sequence, with none left out
  // or repeated.
  EXPECT_THAT(names, ElementsAre(kClean, kFindings, kJson));
}

}  // namespace
}  // namespace zl_testing
