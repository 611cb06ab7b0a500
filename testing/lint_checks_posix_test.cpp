// The failures of the scratch directory, the manifest and the tool's output
// that only the operating system can cause, produced from the outside on
// Linux: a system clock before 1970 through a library preloaded into a
// dynamically linked copy of the program, a temporary
// directory in which nothing can be created (/proc), a file size limit of
// zero with its signal ignored, so the manifest write fails with EFBIG, and
// an address-space limit too small for the tool's output, so collecting it
// fails. Each is compared with its exact failure report at its location in
// tests/lint.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/golden_mask.hpp"
#include "testing/run_program.hpp"

namespace {

using ::testing::EnvChanges;
using ::testing::HasSubstr;

constexpr const char* kClean = "lint_clean_manifest_exits_zero_and_emits_prompt";

struct OsFailureCase {
  const char* label;
  const char* temp_dir;  // nullptr: a fresh directory of the test
  const char* limits;    // shell commands that set limits before the program starts
  EnvChanges env;
  const char* where;    // line:column in tests/lint.cpp
  const char* message;  // the whole message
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
  const std::string temp =
      c.temp_dir != nullptr ? c.temp_dir : testing::make_temp_dir("zl-lint-os-test-");
  EnvChanges env = c.env;
  env.emplace_back("TMPDIR", temp);
  env.emplace_back("CHECK_BACKTRACE", std::nullopt);

  const std::string program = testing::build_path(c.program);
  std::vector<std::string> args{kClean, "--exact", "--test-threads", "1"};
  std::string exe = program;
  if (c.limits != nullptr) {
    exe = "/bin/sh";
    args.insert(args.begin(), {"-c", std::string(c.limits) + "; exec \"$0\" \"$@\"", program});
  }
  const testing::ProgramResult r = testing::run_program(exe, args, env);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(101)) << r.stderr_bytes;

  const std::string out = testing::mask_varying(r.stdout_bytes, {});
  const std::string report = "\nthread '" + std::string(kClean) +
                             "' (<TID>) panicked at tests/lint.cpp:" + c.where + ":\n" + c.message +
                             "\nnote: run with `CHECK_BACKTRACE=1` environment variable to "
                             "display a backtrace\n";
  EXPECT_THAT(out, HasSubstr(report)) << out;
  EXPECT_THAT(out, HasSubstr("test " + std::string(kClean) + " ... FAILED\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LintChecksOs,
    ::testing::Values(
        OsFailureCase{"ClockBefore1970", nullptr, nullptr, kPreloadClock, "52:38",
                      "unwrapped a result that holds an error: SystemTimeError(500ms)",
                      "zelvane-lint-checks-fake-dynamic"},
        OsFailureCase{"LeafRefused", "/proc", nullptr, {}, "60:9",
                      "unwrapped a result that holds an error: Os { code: 2, kind: NotFound, "
                      "message: \"No such file or directory\" }"},
        OsFailureCase{"ManifestWriteRefused", nullptr, kNoFileSize, {}, "69:5",
                      "unwrapped a result that holds an error: Os { code: 27, kind: "
                      "FileTooLarge, message: \"File too large\" }"},
        OsFailureCase{"OutputTooLargeToHold", nullptr, kSmallAddressSpace, kGiantOutput, "100:9",
                      "unwrapped a result that holds an error: Os { code: 12, kind: "
                      "OutOfMemory, message: \"Cannot allocate memory\" }"}),
    [](const ::testing::TestParamInfo<OsFailureCase>& info) { return info.param.label; });

}  // namespace
