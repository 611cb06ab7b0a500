// The failures of the scratch directory, the manifest and the tool's output
// that only the operating system can cause, produced from the outside on
// Linux: a system clock before 1970 through a library preloaded into a
// dynamically linked copy of the program, a temporary
// directory in which nothing can be created (/proc), a file size limit of
// zero with its signal ignored, so the manifest write fails with EFBIG, and
// an address-space limit too small for the tool's output, so collecting it
// fails. Each is compared with its exact failure report at its location in
// tests/lint.cpp. Also the reports that show POSIX exit statuses: a status
// taken modulo 256, a tool ended by a signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/golden_mask.hpp"
#include "testing/lint_checks.hpp"
#include "testing/lint_program.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

TEST_F(LintChecks, PosixExitStatuses) {
  expect_reports({
      {"clean exit code -1 read as 255", kClean, fake_output(kGoodText, "4294967295"),
       lint_where(kCleanExit, kClean), equality("Some(255)", "Some(0)")},
      {"findings ended by a signal",
       kFindings,
       {{"FAKE_ZELVANE_STDOUT", kGoodFindings}, {"FAKE_ZELVANE_SIGNAL", "9"}},
       lint_where(kFindingsExit, kFindings),
       equality("None", "Some(1)", "deterministic findings should fail lint")},
  });
}

TEST_F(LintChecks, ScratchDirectoryBelowAFile) {
  const std::string file = platform::join_path(temp_, "plain-file");
  ASSERT_TRUE(platform::write_file_nofollow(file, "x").ok());
  const std::string below = platform::join_path(file, "sub");
  const ProgramResult r =
      run_program(build_path("zelvane-lint-checks-fake"), {kFindings, "--exact"},
                  {{"TMPDIR", below}, {"CHECK_BACKTRACE", std::nullopt}});
  EXPECT_THAT(mask_thread_ids(r.stdout_bytes),
              HasSubstr(expected_report(kFindings, lint_where(kCreateTemp),
                                        "unwrapped a result that holds an error: Os { code: 20, "
                                        "kind: NotADirectory, message: \"Not a directory\" }")));
}

struct OsFailureCase {
  const char* label;
  const char* temp_dir;  // nullptr: a fresh directory of the test
  const char* limits;    // shell commands that set limits before the program starts
  EnvChanges env;
  const std::string* code;  // the failing expectation in tests/lint.cpp
  const char* message;      // the whole message
  // The program under test. The programs are linked static and so ignore
  // LD_PRELOAD; the preloaded clock needs the dynamically linked copy.
  const char* program = "zelvane-lint-checks-fake";
};

// Sanitizer runtimes insist on being loaded first; the preloaded clock comes
// before them, which is harmless here.
const EnvChanges kPreloadClock = {{"LD_PRELOAD", ZL_CLOCK_BEFORE_1970},
                                  {"ASAN_OPTIONS", "verify_asan_link_order=0"}};

// A disposition of "ignore" survives exec, so the write fails with EFBIG
// instead of the signal ending the program.
constexpr const char* kNoFileSize = "trap '' XFSZ; ulimit -f 0";

// 256 MiB of address space holds the program but not 1 GiB of output.
constexpr const char* kSmallAddressSpace = "ulimit -v 262144";
const EnvChanges kGiantOutput = {{"FAKE_ZELVANE_STDOUT_BYTES", "1073741824"}};

// The sanitizers reserve far more address space than any such limit allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class LintChecksOs : public ::testing::TestWithParam<OsFailureCase> {};

TEST_P(LintChecksOs, FailureReportAtItsLocation) {
  const OsFailureCase& c = GetParam();
  if (kSanitized && c.limits == kSmallAddressSpace) {
    GTEST_SKIP() << "an address-space limit cannot hold a sanitized program";
  }
  const std::string temp = c.temp_dir != nullptr ? c.temp_dir : make_temp_dir("zl-lint-os-test-");
  EnvChanges env = c.env;
  env.emplace_back("TMPDIR", temp);
  env.emplace_back("CHECK_BACKTRACE", std::nullopt);

  const std::string program = build_path(c.program);
  std::vector<std::string> args{kClean, "--exact", "--test-threads", "1"};
  std::string exe = program;
  if (c.limits != nullptr) {
    exe = "/bin/sh";
    args.insert(args.begin(), {"-c", std::string(c.limits) + "; exec \"$0\" \"$@\"", program});
  }
  const ProgramResult r = run_program(exe, args, env);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(101)) << r.stderr_bytes;

  const std::string out = mask_varying(r.stdout_bytes, {});
  const std::string report = "\nthread '" + std::string(kClean) +
                             "' (<TID>) panicked at tests/lint.cpp:" + lint_where(*c.code) + ":\n" +
                             c.message +
                             "\nnote: run with `CHECK_BACKTRACE=1` environment variable to "
                             "display a backtrace\n";
  EXPECT_THAT(out, HasSubstr(report)) << out;
  EXPECT_THAT(out, HasSubstr("test " + std::string(kClean) + " ... FAILED\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LintChecksOs,
    ::testing::Values(
        OsFailureCase{"ClockBefore1970", nullptr, nullptr, kPreloadClock, &kClockRead,
                      "unwrapped a result that holds an error: SystemTimeError(500ms)",
                      "zelvane-lint-checks-fake-dynamic"},
        OsFailureCase{"LeafRefused",
                      "/proc",
                      nullptr,
                      {},
                      &kCreateLeaf,
                      "unwrapped a result that holds an error: Os { code: 2, kind: NotFound, "
                      "message: \"No such file or directory\" }"},
        OsFailureCase{"ManifestWriteRefused",
                      nullptr,
                      kNoFileSize,
                      {},
                      &kWriteManifest,
                      "unwrapped a result that holds an error: Os { code: 27, kind: "
                      "FileTooLarge, message: \"File too large\" }"},
        OsFailureCase{"OutputTooLargeToHold", nullptr, kSmallAddressSpace, kGiantOutput,
                      &kReadOutput,
                      "unwrapped a result that holds an error: Os { code: 12, kind: "
                      "OutOfMemory, message: \"Cannot allocate memory\" }"}),
    [](const ::testing::TestParamInfo<OsFailureCase>& info) { return info.param.label; });

}  // namespace
}  // namespace zl_testing
