/*
 * Pins the exact wording of failed expectations and the text forms of the values printed inside
 * them. Rows of lambdas go through failure_of, which points the thread's report at a buffer,
 * catches the CheckFailure and hands back both, so one row covers the thrown message, its location
 * and the written report. A second test runs expectations that hold and wants no failure at all.
 * The printing tests compare debug and format_duration with literal texts, first for scalars,
 * strings, durations and platform errors, then for containers, pointers and user types that differ
 * in the printer they offer.
 */
#include "check/public_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "check/capture.hpp"
#include "check/internal/failure_state.hpp"

namespace check {
namespace {

// The expectation takes its location as a parameter, so that the loop can give each row a
// different one and recognise it in the result.
struct ExpectCase {
  const char* label;
  std::function<void(SourceLocation)> expectation;
  std::string message;
};

// failure_of runs an expectation with capture on and returns its failure.
std::optional<CheckFailure> failure_of(const std::function<void(SourceLocation)>& expectation,
                                       SourceLocation where, std::string* captured = nullptr) {
  // The buffer is shared with the capture target, and this reference keeps it readable after the
  // target has been put back.
  auto buffer = std::make_shared<CaptureBuffer>();
  // The old target has to be restored before returning; otherwise later reports on this thread
  // would end up in this buffer.
  CaptureTarget previous = set_current_capture(buffer);
  std::optional<CheckFailure> failure;
  try {
    expectation(where);
  } catch (const CheckFailure& f) {
    // Copied out because the exception object ends with the handler. An expectation that returns
    // normally leaves the optional empty, which is how callers tell the two outcomes apart.
    failure = f;
  }
  set_current_capture(previous);
  if (captured) *captured = buffer->copy();
  return failure;
}

using platform::ErrorKind;
using platform::IoError;

TEST(Expect, FailureMessagesOfEveryKind) {
  // A fixed mode keeps backtraces out of the captured text, whatever the environment holds. It
  // also makes the backtrace note due again, so the first row's report may carry it.
  internal::reset_failure_state_for_testing(BacktraceMode::Off);
  // Two rows capture this by reference, so it has to outlive the loop that runs them.
  const std::optional<std::int32_t> exit_code = 0;
  const ExpectCase cases[] = {
      {"plain assertion",
       [](SourceLocation w) { assert_true(false, "stdout.contains(\"REQ-A-001\")", w); },
       "assertion failed: stdout.contains(\"REQ-A-001\")"},
      {"assertion with message",
       [](SourceLocation w) { assert_that(false, "expected at least one finding", w); },
       "expected at least one finding"},
      {"assertion with built message",
       [](SourceLocation w) {
         const std::string name = "atomic";
         // The message is given as a callable here; it may refer to name because it is called
         // before assert_that ends.
         assert_that(
             false, [&] { return "rubric should mention " + name + " in lint output"; }, w);
       },
       "rubric should mention atomic in lint output"},
      {"equality without message",
       [&](SourceLocation w) { assert_eq(exit_code, std::optional<std::int32_t>(1), w); },
       "assertion `left == right` failed\n  left: Some(0)\n right: Some(1)"},
      {"equality with message",
       [&](SourceLocation w) {
         assert_eq_msg(exit_code, std::optional<std::int32_t>(1),
                       "deterministic findings should fail lint", w);
       },
       "assertion `left == right` failed: deterministic findings should fail lint\n"
       "  left: Some(0)\n right: Some(1)"},
      {"equality of texts",
       [](SourceLocation w) { assert_eq(std::string("a\nb"), std::string_view("ab"), w); },
       "assertion `left == right` failed\n  left: \"a\\nb\"\n right: \"ab\""},
      {"absent exit code",
       [](SourceLocation w) {
         // An absent value and a present zero must compare unequal and also look different in the
         // report: None against Some(0).
         assert_eq(std::optional<std::int32_t>(), std::optional<std::int32_t>(0), w);
       },
       "assertion `left == right` failed\n  left: None\n right: Some(0)"},
      {"result unwrap",
       [](SourceLocation w) {
         // Without a text from the caller, unwrap starts with a fixed sentence and appends the
         // debug form of the error, here its kind and message.
         platform::Status<> s = platform::err(
             IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer"));
         unwrap(std::move(s), w);
       },
       "unwrapped a result that holds an error: Error { kind: WriteZero, message: \"failed to "
       "write whole buffer\" }"},
      {"result unwrap of the clock error",
       [](SourceLocation w) {
         // The 1500 milliseconds come out as 1.5s: the printer moves up to seconds and keeps the
         // fraction.
         platform::Result<int, platform::ClockBeforeEpoch> r =
             platform::err(platform::ClockBeforeEpoch{std::chrono::milliseconds(1500)});
         std::ignore = unwrap(std::move(r), w);
       },
       "unwrapped a result that holds an error: SystemTimeError(1.5s)"},
      {"result expect",
       [](SourceLocation w) {
         // The caller's text takes the place of the fixed sentence, and the error still follows
         // after a colon. The optional and pointer rows below have no error to show, so there the
         // text stands alone.
         platform::Result<int> r = platform::err(IoError::kind_only(ErrorKind::NotFound));
         std::ignore = unwrap(std::move(r), "run binary", w);
       },
       "run binary: Kind(NotFound)"},
      {"option expect",
       [](SourceLocation w) { std::ignore = unwrap(std::optional<int>(), "findings is array", w); },
       "findings is array"},
      {"pointer expect",
       [](SourceLocation w) {
         const int* p = nullptr;
         std::ignore = unwrap(p, "agentPrompt is string", w);
       },
       "agentPrompt is string"},
  };
  std::uint32_t line = 10;
  for (const ExpectCase& c : cases) {
    SCOPED_TRACE(c.label);
    const SourceLocation where{"tests/lint.cpp", ++line, 5};
    std::string captured;
    const auto failure = failure_of(c.expectation, where, &captured);
    // Has to be fatal, since the lines below dereference the optional.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, c.message);
    EXPECT_EQ(failure->location.line, line);
    EXPECT_EQ(failure->location.column, 5u);
    // Only a part is compared: the thread name and id in front of it vary from run to run, and the
    // note may follow the first report.
    EXPECT_THAT(captured, ::testing::HasSubstr("panicked at tests/lint.cpp:" +
                                               std::to_string(line) + ":5:\n" + c.message + "\n"));
  }
}

TEST(Expect, HeldExpectationsPassValuesThrough) {
  const SourceLocation where{"tests/lint.cpp", 1, 1};
  const auto failure = failure_of(
      [](SourceLocation w) {
        assert_true(true, "x", w);
        assert_that(
            true, [] { return std::string("never built"); }, w);
        assert_eq(std::optional<std::int32_t>(1), std::optional<std::int32_t>(1), w);
        assert_eq_msg(2, 2, "m", w);
        EXPECT_EQ(unwrap(platform::Result<std::string>(std::string("v")), w), "v");
        // A status without an error has no value to compare, so returning without a throw is the
        // whole check.
        unwrap(platform::Status<>(), w);
        EXPECT_EQ(unwrap(platform::Result<int>(7), "m", w), 7);
        EXPECT_EQ(unwrap(std::optional<int>(3), "m", w), 3);
        int target = 5;
        // Comparing addresses shows that unwrap yields the pointed-to object itself; a copy would
        // have another address.
        EXPECT_EQ(&unwrap(&target, "m", w), &target);
      },
      where);
  EXPECT_FALSE(failure.has_value());
}

// Both sides are text because debug has already run when the row is built, which lets values of
// unrelated types share one table.
struct DebugCase {
  std::string actual;
  std::string expected;
};

TEST(Debug, Forms) {
  using std::chrono::nanoseconds;
  // Durations use the largest unit up to seconds that leaves a whole part, and drop trailing
  // zeros: 12500 ns gives 12.5 with the micro sign in UTF-8, 1000000001 ns keeps all nine
  // decimals, and an hour stays 3600s. A negative duration only gains a sign in front.
  const DebugCase cases[] = {
      {debug(std::optional<std::int32_t>(0)), "Some(0)"},
      {debug(std::optional<std::int32_t>(-1073741819)), "Some(-1073741819)"},
      {debug(std::optional<std::int32_t>()), "None"},
      {debug(std::int64_t{-42}), "-42"},
      {debug(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {debug(true), "true"},
      {debug("requirement_quality"), "\"requirement_quality\""},
      {debug(std::string("line\nbreak \"q\" it's")), "\"line\\nbreak \\\"q\\\" it's\""},
      {debug(IoError::os(2, ErrorKind::NotFound, "No such file or directory")),
       "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
      {debug(IoError::kind_only(ErrorKind::WouldBlock)), "Kind(WouldBlock)"},
      {debug(platform::ClockBeforeEpoch{nanoseconds(250'000'000)}), "SystemTimeError(250ms)"},
      {format_duration(nanoseconds(0)), "0ns"},
      {format_duration(nanoseconds(7)), "7ns"},
      {format_duration(nanoseconds(12'500)), "12.5\xC2\xB5s"},
      {format_duration(nanoseconds(1'000'000'001)), "1.000000001s"},
      {format_duration(nanoseconds(3'600'000'000'000)), "3600s"},
      {format_duration(nanoseconds(-1'500'000)), "-1.5ms"},
  };
  for (const DebugCase& c : cases) EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
}  // namespace check

// Types of a user's own, for the printers: one with the customisation point,
// one with only operator<<, one with neither, and an enum with a name.
namespace shop {

enum class Fruit { Apple, Pear };
// Stands in the namespace of its argument so that argument-dependent lookup finds it from the
// library's code.
std::string zelvane_debug(Fruit fruit) {
  return fruit == Fruit::Apple ? "Apple" : "Pear";
}
// With unsigned char underneath, 200 must appear as a number, neither as a character nor as the
// negative value a signed char would give.
enum Size : unsigned char { Small = 1, Large = 200 };

struct Price {
  int cents;
};
// Splits cents into whole and remainder: 1250 gives 12 and 50, hence "12.50 EUR".
std::string zelvane_debug(const Price& price) {
  return std::to_string(price.cents / 100) + "." + std::to_string(price.cents % 100) + " EUR";
}

struct Label {
  std::string text;
};
// The streamed text is expected unchanged, without the quotes that strings get: "x" becomes
// Label<x>.
std::ostream& operator<<(std::ostream& out, const Label& label) {
  return out << "Label<" << label.text << ">";
}

// Printing this must still compile; the result names the type and leaves the value out.
struct Opaque {
  int hidden;
};

}  // namespace shop

namespace {

using zelvane::debug;

struct PrinterCase {
  const char* type;
  std::string actual;
  std::string expected;
};

TEST(Debug, ValuesOfAnyType) {
  int target = 0;
  // Floating-point rows expect the shortest digits that read back as the same value, so 0.1f gives
  // 0.1 and not the longer digits of its double. Containers print their elements by the same
  // rules, which is why text inside them is quoted and escaped and a user's printer still applies.
  const PrinterCase cases[] = {
      {"double", debug(1.5), "1.5"},
      {"double 0.1", debug(0.1), "0.1"},
      {"double 1/3", debug(1.0 / 3), "0.3333333333333333"},
      {"double integral", debug(2.0), "2"},
      {"double large", debug(1e100), "1e+100"},
      {"double negative zero", debug(-0.0), "-0"},
      {"double inf", debug(std::numeric_limits<double>::infinity()), "inf"},
      {"double nan", debug(std::numeric_limits<double>::quiet_NaN()), "nan"},
      {"float", debug(0.1f), "0.1"},
      {"char", debug('a'), "97"},
      {"enum without a name", debug(shop::Large), "200"},
      {"scoped enum with a name", debug(shop::Fruit::Pear), "Pear"},
      {"optional enum", debug(std::optional<shop::Fruit>(shop::Fruit::Apple)), "Some(Apple)"},
      {"vector", debug(std::vector<int>{1, 2, 3}), "[1, 2, 3]"},
      {"empty vector", debug(std::vector<int>{}), "[]"},
      {"array of text", debug(std::array<std::string, 2>{"a", "b\n"}), "[\"a\", \"b\\n\"]"},
      {"nested", debug(std::vector<std::vector<int>>{{1}, {}}), "[[1], []]"},
      {"map", debug(std::map<std::string, int>{{"a", 1}, {"b", 2}}), "[(\"a\", 1), (\"b\", 2)]"},
      {"pair", debug(std::pair<int, std::string>{1, "a"}), "(1, \"a\")"},
      {"tuple", debug(std::tuple<bool, double, std::string_view>{true, 0.5, "x"}),
       "(true, 0.5, \"x\")"},
      {"empty tuple", debug(std::tuple<>{}), "()"},
      {"null pointer", debug(static_cast<int*>(nullptr)), "nullptr"},
      {"nullptr", debug(nullptr), "nullptr"},
      {"C string", debug(static_cast<const char*>("t")), "\"t\""},
      {"null C string", debug(static_cast<const char*>(nullptr)), "nullptr"},
      {"customisation point", debug(shop::Price{1250}), "12.50 EUR"},
      {"in a range", debug(std::vector<shop::Price>{{5}}), "[0.5 EUR]"},
      {"operator<<", debug(shop::Label{"x"}), "Label<x>"},
      {"no printer", debug(shop::Opaque{1}), "<unprintable shop::Opaque>"},
      {"no printer in a vector", debug(std::vector<shop::Opaque>{{1}}),
       "[<unprintable shop::Opaque>]"},
  };
  for (const PrinterCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.type;

  // A pointer prints its address in lower-case hexadecimal after 0x.
  char digits[32];
  // The address differs between runs, so the expected text is computed. to_chars writes no
  // terminator and no prefix, hence the explicit end pointer and the added 0x.
  const auto end =
      std::to_chars(digits, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(&target), 16)
          .ptr;
  EXPECT_EQ(debug(&target), "0x" + std::string(digits, end));
}

// The failure report of an equality shows both sides in these forms.
TEST(Debug, EqualityFailuresPrintTheValues) {
  // Both sides arrive already printed, and with no message the line breaks right after "failed".
  EXPECT_EQ(
      zelvane::equality_message(debug(std::vector<double>{0.25}), debug(std::vector<double>{})),
      "assertion `left == right` failed\n  left: [0.25]\n right: []");
}

}  // namespace
