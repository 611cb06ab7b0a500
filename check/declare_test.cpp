/*
 * Tests the check markers from both sides: what their descriptors record and what happens when
 * their run functions are called. The checks declared at the top are the data, and the tests reach
 * them through CHECK_DESCRIPTOR. Their positions in the source are part of the expected results,
 * and the bodies count their runs in g_runs.
 */
#include "zelvane/check/declare.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "check/capture.hpp"
#include "check/public_names.hpp"

namespace {

// The assertions below expect this path in the span, and this kind wherever a marker has no
// CHECK_KIND of its own.
constexpr check::FileDefaults kCheckFileDefaults{"check/declare_test.cpp", check::CheckKind::Unit};

int g_runs = 0;

// The markers' lines and columns are asserted below: keep them as written.
// clang-format off
CHECK_TEST(plain_check) { ++g_runs; }
// Must directly follow its marker, as the offset counts back to the marker's line.
constexpr std::uint32_t kPlainLine = __LINE__ - 1;

CHECK_TEST(failing_check, CHECK_SHOULD_FAIL("boom"), CHECK_KIND(Integration)) {
  check::raise_failure("boom here", {"check/declare_test.cpp", 1, 1});
}
// The offset of 3 spans the marker, its body and the closing brace; adding a line to the body
// means changing it.
constexpr std::uint32_t kFailingLine = __LINE__ - 3;

CHECK_TEST(ignored_check, CHECK_IGNORE("slow"), CHECK_SHOULD_FAIL()) {}

CHECK_TEST(ignored_without_reason, CHECK_IGNORE()) {}

CHECK_BENCH(bench_check)(zelvane::Bencher&) { ++g_runs; }
constexpr std::uint32_t kBenchLine = __LINE__ - 1;
// clang-format on

TEST(Declare, DescriptorsCarryNameSpanKindAndModifiers) {
  constexpr check::CheckDescriptor plain = CHECK_DESCRIPTOR(plain_check);
  static_assert(plain.name == "plain_check");
  EXPECT_EQ(plain.span.file, "check/declare_test.cpp");
  EXPECT_EQ(plain.span.start_line, kPlainLine);
  EXPECT_EQ(plain.span.end_line, kPlainLine);
  // "CHECK_TEST(" fills columns 1 to 11, so the name starts at 12. It has 11 characters, and the
  // end column, 23, lies just past it.
  EXPECT_EQ(plain.span.start_column, 12u);
  EXPECT_EQ(plain.span.end_column, 12u + 11u);
  EXPECT_EQ(plain.kind, check::CheckKind::Unit);
  EXPECT_FALSE(plain.ignore);
  EXPECT_EQ(plain.expected_failure.mode, check::ExpectedFailure::Mode::No);
  EXPECT_FALSE(plain.is_benchmark());

  constexpr check::CheckDescriptor failing = CHECK_DESCRIPTOR(failing_check);
  EXPECT_EQ(failing.span.start_line, kFailingLine);
  EXPECT_EQ(failing.kind, check::CheckKind::Integration);
  // A text given to CHECK_SHOULD_FAIL selects YesWithMessage; the empty form on ignored_check
  // gives Yes.
  EXPECT_EQ(failing.expected_failure.mode, check::ExpectedFailure::Mode::YesWithMessage);
  EXPECT_EQ(failing.expected_failure.message, "boom");

  constexpr check::CheckDescriptor ignored = CHECK_DESCRIPTOR(ignored_check);
  EXPECT_TRUE(ignored.ignore);
  EXPECT_EQ(ignored.ignore_message, std::optional<std::string_view>("slow"));
  EXPECT_EQ(ignored.expected_failure.mode, check::ExpectedFailure::Mode::Yes);
  constexpr check::CheckDescriptor bare = CHECK_DESCRIPTOR(ignored_without_reason);
  EXPECT_TRUE(bare.ignore);
  EXPECT_FALSE(bare.ignore_message.has_value());

  constexpr check::CheckDescriptor bench = CHECK_DESCRIPTOR(bench_check);
  EXPECT_TRUE(bench.is_benchmark());
  // A benchmark's body needs a Bencher argument, so run stays null and callers must test
  // is_benchmark before calling it.
  EXPECT_EQ(bench.run, nullptr);
  EXPECT_EQ(bench.span.start_line, kBenchLine);
  EXPECT_EQ(bench.span.start_column, 13u);
  EXPECT_EQ(bench.span.end_column, 13u + 11u);
}

TEST(Declare, RunFunctionReportsSuccessAndPassesFailuresThrough) {
  // The counter is shared by the bodies above, so it starts from zero here.
  g_runs = 0;
  EXPECT_EQ(CHECK_DESCRIPTOR(plain_check).run(), std::nullopt);
  EXPECT_EQ(g_runs, 1);

  auto buffer = std::make_shared<check::CaptureBuffer>();
  // Captures what the thread prints while the failure is raised, keeping it off the console.
  check::CaptureTarget previous = check::set_current_capture(buffer);
  bool passed_through = false;
  try {
    std::ignore = CHECK_DESCRIPTOR(failing_check).run();
  } catch (const check::CheckFailure& failure) {
    // Compares the full message, not just the expected "boom": run lets the exception out without
    // judging it against the modifier.
    passed_through = failure.message == "boom here";
  }
  check::set_current_capture(previous);
  EXPECT_TRUE(passed_through);
}

}  // namespace
