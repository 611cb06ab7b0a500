// The check author's macros: each expectation reports the message of its
// kind at the line and column where the macro is written, in the file the
// compiler was given or the one the file's defaults name; markers without
// defaults register unit checks at their own position.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "check/capture.hpp"
#include "check/internal/failure_state.hpp"
#include "check/internal/registry.hpp"
#include "check/public_names.hpp"
#include "platform/fs.hpp"

namespace {

// Reads this test's own source under ZL_SOURCE_DIR at run time and returns the given line, counted
// from 1, without its newline. A line past the end gives an empty string, and so does an
// unreadable file, which also records a test failure.
std::string source_line(std::uint32_t line) {
  const std::string path =
      platform::join_path(platform::join_path(ZL_SOURCE_DIR, "check"), "macros_test.cpp");
  auto text = platform::read_file(path);
  EXPECT_TRUE(text.ok()) << path;
  if (!text.ok()) return {};
  std::size_t at = 0;
  for (std::uint32_t i = 1; i < line && at != std::string::npos; ++i) {
    at = text.value().find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  // On a last line without a newline the inner find gives npos; the count then exceeds what
  // remains and substr stops at the end of the text.
  return text.value().substr(at, text.value().find('\n', at) - at);
}

// column_of: the column (from 1) where `macro` is written on `line`.
std::uint32_t column_of(const char* macro, std::uint32_t line) {
  // The parenthesis keeps CHECK_ASSERT from matching CHECK_ASSERT_EQ and skips the quoted macro
  // name that stands earlier on the same line in some table rows.
  const std::size_t at = source_line(line).find(std::string(macro) + "(");
  EXPECT_NE(at, std::string::npos) << macro << " on line " << line;
  return static_cast<std::uint32_t>(at + 1);
}

// Runs the expectation with a fresh capture buffer current and returns the CheckFailure it raised,
// or nullopt when it held. The previous capture is put back in both cases.
std::optional<check::CheckFailure> failure_of(const std::function<void()>& expectation) {
  auto buffer = std::make_shared<check::CaptureBuffer>();
  check::CaptureTarget previous = check::set_current_capture(buffer);
  std::optional<check::CheckFailure> failure;
  try {
    expectation();
  } catch (const check::CheckFailure& f) {
    failure = f;
  }
  check::set_current_capture(previous);
  return failure;
}

struct MacroCase {
  const char* macro;
  std::function<void()> expectation;
  std::string message;
  // The line of the macro call, not of the row's start. In the CHECK_ASSERT_EQ_MSG row the call
  // stands two lines above its __LINE__, hence the - 2.
  std::uint32_t line;
};

platform::Result<int, std::string> broken() {
  return platform::err(std::string("gone"));
}

TEST(CheckMacros, ReportTheirMessageWhereTheyAreWritten) {
  check::internal::reset_failure_state_for_testing(check::BacktraceMode::Off);
  const std::optional<int> none;
  // The layout below is part of the test: each case's line and column are
  // where its macro is written (one case is indented on purpose).
  // clang-format off
  const MacroCase cases[] = {
      {"CHECK_ASSERT", [] { CHECK_ASSERT(1 + 1 == 3); }, "assertion failed: 1 + 1 == 3",
       __LINE__ - 1},
      {"CHECK_ASSERT_MSG", [] { CHECK_ASSERT_MSG(false, "a message"); }, "a message", __LINE__},
      {"CHECK_ASSERT_EQ", [] {   CHECK_ASSERT_EQ(1 + 1, 3); },
       "assertion `left == right` failed\n  left: 2\n right: 3", __LINE__ - 1},
      {"CHECK_ASSERT_EQ_MSG",
       [] { CHECK_ASSERT_EQ_MSG(std::string("a"), "b", "texts differ"); },
       "assertion `left == right` failed: texts differ\n  left: \"a\"\n right: \"b\"",
       __LINE__ - 2},
      {"CHECK_UNWRAP", [] { std::ignore = CHECK_UNWRAP(broken()); },
       std::string(check::kUnwrapText) + ": \"gone\"", __LINE__ - 1},
      {"CHECK_EXPECT", [&] { std::ignore = CHECK_EXPECT(none, "a value"); }, "a value",
       __LINE__ - 1},
  };
  // clang-format on
  for (const MacroCase& c : cases) {
    const std::optional<check::CheckFailure> failure = failure_of(c.expectation);
    // Fatal, because the lines below dereference the optional; the remaining cases are then not
    // run.
    ASSERT_TRUE(failure.has_value()) << c.macro;
    EXPECT_EQ(failure->message, c.message) << c.macro;
    EXPECT_EQ(failure->location.file, __FILE__) << c.macro;
    EXPECT_EQ(failure->location.line, c.line) << c.macro;
    EXPECT_EQ(failure->location.column, column_of(c.macro, c.line)) << c.macro;
  }
}

// CHECK_EXPECT yields the held value, here 4, so it can stand as an operand of CHECK_ASSERT_EQ.
TEST(CheckMacros, HeldExpectationsPassValuesThrough) {
  const auto held = [] {
    CHECK_ASSERT(true);
    CHECK_ASSERT_EQ(std::string("x"), "x");
    CHECK_ASSERT_EQ(CHECK_EXPECT(std::optional<int>(4), "four"), 4);
  };
  EXPECT_FALSE(failure_of(held).has_value());
}

CHECK_TEST(macro_check_without_defaults) {}
constexpr std::uint32_t kWithoutDefaultsLine = __LINE__ - 1;

}  // namespace

namespace with_defaults {

// Reaches the marker and the assertion below, but not the earlier marker in the anonymous
// namespace, which keeps the compiler's file and the Unit kind.
constexpr check::FileDefaults kCheckFileDefaults{"shown/as.cpp", check::CheckKind::DocExample};

// Indented on purpose: the span's columns are asserted below.
// clang-format off
  CHECK_TEST(macro_check_with_defaults) { CHECK_ASSERT(false); }
constexpr std::uint32_t kWithDefaultsLine = __LINE__ - 1;
// clang-format on

TEST(CheckMacros, FileDefaultsNameTheFileAndKind) {
  constexpr check::CheckDescriptor d = CHECK_DESCRIPTOR(macro_check_with_defaults);
  EXPECT_EQ(d.span.file, "shown/as.cpp");
  EXPECT_EQ(d.kind, check::CheckKind::DocExample);
  EXPECT_EQ(d.span.start_line, kWithDefaultsLine);
  // Two spaces put the marker at column 3 and `CHECK_TEST(` is 11 characters, so the name starts
  // at 14. It is 25 characters long, and the end column is one past its last: 39.
  EXPECT_EQ(d.span.start_column, 3u + 11u);
  EXPECT_EQ(d.span.end_column, 3u + 11u + 25u);
  // The body's failure leaves run() as an exception, which failure_of catches, so the value run()
  // returns is not needed.
  const std::optional<check::CheckFailure> failure = failure_of([&] { std::ignore = d.run(); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->location.file, "shown/as.cpp");
  EXPECT_EQ(failure->location.line, kWithDefaultsLine);
  EXPECT_EQ(failure->location.column, column_of("CHECK_ASSERT", kWithDefaultsLine));
}

}  // namespace with_defaults

namespace {

TEST(CheckMacros, MarkersWithoutDefaultsDeclareUnitChecksInTheCompilersFile) {
  constexpr check::CheckDescriptor d = CHECK_DESCRIPTOR(macro_check_without_defaults);
  EXPECT_EQ(d.span.file, __FILE__);
  EXPECT_EQ(d.kind, check::CheckKind::Unit);
  EXPECT_EQ(d.span.start_line, kWithoutDefaultsLine);
  EXPECT_EQ(d.span.start_column, 12u);
}

// The markers of this test program (here and in declare_test.cpp) register
// themselves, sorted by name.
TEST(Registry, HoldsEveryMarkerOfTheProgramSortedByName) {
  auto registered = check::registered_checks();
  ASSERT_TRUE(registered.ok()) << registered.error();
  std::vector<std::string> names;
  for (const check::CheckDescriptor& d : registered.value()) names.emplace_back(d.name);
  // Compares the whole list in order, so adding, removing or renaming a marker in a source linked
  // into this program means changing it here. bench_named, spaced_name and title_case are declared
  // in public_api_test.cpp.
  EXPECT_THAT(names,
              ::testing::ElementsAre("bench_check", "bench_named", "failing_check", "ignored_check",
                                     "ignored_without_reason", "macro_check_with_defaults",
                                     "macro_check_without_defaults", "plain_check", "spaced_name",
                                     "title_case"));
  EXPECT_TRUE(registered.value()[0].is_benchmark());
}

// Builds a descriptor as if `CHECK_TEST(name)` began its line; column 12 is the `:12` in the
// messages expected below.
check::CheckDescriptor named(std::string_view name, std::string_view file, std::uint32_t line) {
  check::CheckDescriptor d;
  d.name = name;
  d.span = check::SourceSpan{file, line, 12, line, 12 + static_cast<std::uint32_t>(name.size())};
  return d;
}

// Bytes compare as unsigned, so a first byte of 195 sorts after `b` (98). Equal names keep their
// registration order, which decides the place named first in the error. The list ends up sorted
// even when an error is returned, and of several duplicated names only the first in sorted order
// is reported: m, not z.
TEST(Registry, SortsByBytesAndRefusesANameTakenTwice) {
  struct Case {
    const char* label;
    std::vector<check::CheckDescriptor> checks;
    std::vector<std::string> order;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"empty", {}, {}, std::nullopt},
      {"bytes, upper case first, non-ASCII last",
       {named("b", "f", 1), named("\xc3\xa9", "f", 2), named("B", "f", 3), named("a::b", "f", 4),
        named("a", "f", 5)},
       {"B", "a", "a::b", "b", "\xc3\xa9"},
       std::nullopt},
      {"the same name twice, in registration order",
       {named("x", "two.cpp", 7), named("dup", "one.cpp", 3), named("dup", "two.cpp", 9)},
       {"dup", "dup", "x"},
       "the check name `dup` is declared more than once: at one.cpp:3:12 and at two.cpp:9:12"},
      {"the first of two taken names",
       {named("m", "f", 1), named("z", "f", 2), named("m", "g", 3), named("z", "g", 4)},
       {"m", "m", "z", "z"},
       "the check name `m` is declared more than once: at f:1:12 and at g:3:12"},
  };
  // Each case is copied because sort_checks reorders the vector it is given and the table is
  // const.
  for (Case c : cases) {
    const std::optional<std::string> error = check::internal::sort_checks(c.checks);
    EXPECT_EQ(error, c.error) << c.label;
    std::vector<std::string> order;
    for (const check::CheckDescriptor& d : c.checks) order.emplace_back(d.name);
    EXPECT_EQ(order, c.order) << c.label;
  }
}

// The name's place in the source, whatever the spacing around it; text that
// is not the marker with that name leaves the place unknown.
TEST(Registry, FindsTheNameWhereItStands) {
  // The line and column given are the marker's start, and place is the name's, all counted from 1.
  // In the second row the marker is at column 3, `CHECK_TEST(` ends at 13 and a space fills 14, so
  // abc stands at 15. A tab counts as one column, and a line break restarts the column on the next
  // line.
  struct Case {
    const char* source;
    std::uint32_t line;
    std::uint32_t column;
    const char* name;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> place;
  };
  const Case cases[] = {
      {"CHECK_TEST(abc) {}", 1, 1, "abc", std::pair{1u, 12u}},
      {"x\n  CHECK_TEST( abc ) {}", 2, 3, "abc", std::pair{2u, 15u}},
      {"ZELVANE_CHECK_TEST(\tabc, CHECK_IGNORE())", 1, 1, "abc", std::pair{1u, 21u}},
      {"CHECK_TEST(\n    abc)", 1, 1, "abc", std::pair{2u, 5u}},
      {"CHECK_TEST (abc)", 1, 1, "abc", std::pair{1u, 13u}},
      {"CHECK_TEST(abcd)", 1, 1, "abc", std::nullopt},
      {"CHECK_TEST(ab)", 1, 1, "abc", std::nullopt},
      {"CHECK_TEST abc", 1, 1, "abc", std::nullopt},
      {"CHECK_TEST(abc)", 2, 1, "abc", std::nullopt},
      {"CHECK_TEST(abc)", 1, 40, "abc", std::nullopt},
      {"ab\nCHECK_TEST(abc)", 1, 5, "abc", std::nullopt},  // the column is past its line
      {"", 1, 1, "abc", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check::internal::name_place(c.source, c.line, c.column, c.name), c.place) << c.source;
  }
}

}  // namespace
