/*
 * Runs expand_capability over tables of capability strings, one for results and one for errors,
 * and then over pseudo-random strings. The tables pair an input with its exact output or with its
 * code and message, so a new rule is usually covered by adding a row. The remaining tests check
 * that the messages are distinct and that variables start afresh in each call.
 */
#include "runner/term/expansion.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace runner {
namespace {

// The expected text is compared byte for byte, and std::string allows bytes such as 0x80 in it.
struct ExpansionCase {
  std::string capability;
  std::vector<std::int32_t> params;
  std::string expected;
};

// The rows read best when traced by hand. "%i%p1%d;%p2%d;%p3%d" with 0, 9 and 5 raises only the
// first two parameters and gives "1;10;5". The row with "%Pa" and "%PA" stores 40 and 2, prints
// their sum 42 and then the sum 0 of two unset variables, hence "420".
TEST(ExpandCapability, Results) {
  // The two ends of the range make the wrapping visible: the largest value plus 1 gives the
  // smallest, and the smallest divided by -1 gives itself.
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // Several rows put a "|" after a number to make trailing spaces visible. The expected text for
  // "%c" is split into two literals because an A right after \x80 would be read as a further
  // hexadecimal digit.
  const std::vector<ExpansionCase> cases = {
      {"plain text", {}, "plain text"},
      {"100%%", {}, "100%"},
      {"\x1b[3%p1%dm", {5}, "\x1b[35m"},
      {"%p1%d;%p2%d;%p9%d", {1, 2}, "1;2;0"},              // missing parameters are 0
      {"%p1%d", {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "7"},  // extra parameters are ignored
      {"%p9%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "9"},
      // Conditionals, including else-if chains and nesting.
      {"%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m", {3}, "33m"},
      {"%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m", {12}, "94m"},
      {"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;", {1}, "a"},
      {"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;", {2}, "b"},
      {"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;", {3}, "c"},
      {"%?%p1%t<%?%p2%tA%eB%;>%e-%;.", {1, 0}, "<B>."},
      {"%?%p1%t<%?%p2%tA%eB%;>%e-%;.", {0, 1}, "-."},
      {"%?%p1%t%'%'%e%'?'%;%c", {0}, "?"},  // quotes are skipped as a whole
      {"%?%p1%tyes%;!", {0}, "!"},
      // Arithmetic, wrapping around; division by zero gives 0.
      {"%p1%p2%+%d", {kMax, 1}, std::to_string(kMin)},
      {"%p1%p2%-%d", {kMin, 1}, std::to_string(kMax)},
      {"%p1%p2%*%d", {65536, 65536}, "0"},
      {"%p1%p2%/%d", {-7, 2}, "-3"},
      {"%p1%p2%m%d", {-7, 2}, "-1"},
      {"%p1%p2%/%d", {5, 0}, "0"},
      {"%p1%p2%m%d", {5, 0}, "0"},
      {"%p1%p2%/%d", {kMin, -1}, std::to_string(kMin)},
      {"%p1%p2%m%d", {kMin, -1}, "0"},
      {"%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d", {12, 10}, "8 14 6"},
      {"%p1%p2%=%d%p1%p2%>%d%p1%p2%<%d", {3, 2}, "010"},
      {"%p1%p2%A%d%p1%p2%O%d%p2%!%d%p1%~%d", {3, 0}, "011-4"},
      {"%{2147483647}%d", {}, "2147483647"},
      {"%{}%d", {}, "0"},
      {"%'A'%d", {}, "65"},
      {"%i%p1%d;%p2%d;%p3%d", {0, 9, 5}, "1;10;5"},
      // Variables: lower case dynamic, upper case static, all start at 0.
      {"%p1%Pa%p2%PA%ga%gA%+%d%gz%gZ%+%d", {40, 2}, "420"},
      // %c writes the low byte; 0 becomes 0x80.
      {"%p1%c%p2%c%p3%c",
       {65, 0, 0x141},
       "A\x80"
       "A"},
      // Number formats.
      {"%p1%o %p1%x %p1%X", {255}, "377 ff FF"},
      {"%p1%x", {-1}, "ffffffff"},
      {"%p1%5d|%p1%{40}%-%d|", {42}, "   42|2|"},  // "%-" subtracts; "%:-" is the flag
      {"%p1%:-5d|%p1%:+d|%p1% d|%p1%05d", {42}, "42   |+42| 42|00042"},
      {"%p1%:+d|%p1% d", {-42}, "-42|-42"},
      {"%p1%.3d|%p1%8.3d|%p1%08.3d", {7}, "007|     007|     007"},
      {"%p1%.0d|%p1%.d|%p1%3.0d|", {0}, "||   |"},
      {"%p1%#o %p1%#x %p1%#X %p2%#x %p2%#o", {8, 0}, "010 0x8 0X8 0 0"},
      {"%p1%#5x|%p1%:-#6x|%p1%#07x", {255}, " 0xff|0xff  |0x000ff"},
      {"%p1%65535d", {1}, std::string(65534, ' ') + "1"},
      {"%p1%.65535x", {1}, std::string(65534, '0') + "1"},
      // A sequence cut off by the end of the string is dropped.
      {"ab%", {}, "ab"},
      {"ab%p", {}, "ab"},
      {"ab%{12", {}, "ab"},
      {"ab%p1%:-5", {}, "ab"},
  };
  for (const ExpansionCase& c : cases) {
    auto expanded = expand_capability(c.capability, c.params);
    // This assertion ends the test at the first string that fails to expand, since there is then
    // no value to compare. The message is built only on failure, when an error exists.
    ASSERT_TRUE(expanded.ok()) << c.capability << ": " << expanded.error().message();
    EXPECT_EQ(expanded.value(), c.expected) << c.capability;
  }
}

// The code and the text are checked separately, so a message moved to the wrong place in the table
// is noticed even when the code is right.
struct ErrorCase {
  std::string capability;
  ExpansionErrorCode code;
  std::string message;
};

// The one parameter is 1, so rows starting with "%p1" have a value on the stack and get as far as
// the fault they are about. Rows without it, such as "%d", show the empty stack instead; "%{1}%+"
// has one value where two are needed.
TEST(ExpandCapability, Errors) {
  // The numeric rows sit just past the limits, 2147483648 for a constant and 65536 for a width or
  // precision, and the much longer numbers show that reading stops before the arithmetic can
  // overflow. In the last rows, bytes that do not form a valid UTF-8 character, whether cut short,
  // overlong or a surrogate, are reported as U+FFFD.
  const std::vector<ErrorCase> cases = {
      {"%p0", ExpansionErrorCode::BadParamNumber, "bad param number"},
      {"%pa", ExpansionErrorCode::BadParamNumber, "bad param number"},
      {"%p%d", ExpansionErrorCode::BadParamNumber, "bad param number"},
      {"%{1}%P1", ExpansionErrorCode::BadVariableNameSet, "bad variable name in %P"},
      {"%{1}%P_", ExpansionErrorCode::BadVariableNameSet, "bad variable name in %P"},
      {"%g!", ExpansionErrorCode::BadVariableNameGet, "bad variable name in %g"},
      {"%{1a}", ExpansionErrorCode::BadIntConstant, "bad int constant"},
      {"%{-1}", ExpansionErrorCode::BadIntConstant, "bad int constant"},
      {"%{2147483648}", ExpansionErrorCode::IntConstantTooLarge, "int constant too large"},
      {"%{99999999999999999999}", ExpansionErrorCode::IntConstantTooLarge,
       "int constant too large"},
      {"%'a", ExpansionErrorCode::MalformedCharConstant, "malformed character constant"},
      {"%'ab'", ExpansionErrorCode::MalformedCharConstant, "malformed character constant"},
      {"%'", ExpansionErrorCode::MalformedCharConstant, "malformed character constant"},
      {"%p1%65536d", ExpansionErrorCode::WidthOverflow, "format width overflow"},
      {"%p1%:-99999999999999999999d", ExpansionErrorCode::WidthOverflow, "format width overflow"},
      {"%p1%.65536d", ExpansionErrorCode::PrecisionOverflow, "format precision overflow"},
      {"%p1%5.5q", ExpansionErrorCode::InvalidFormatSpecifier, "invalid format specifier"},
      {"%p1%:-5c", ExpansionErrorCode::InvalidFormatSpecifier, "invalid format specifier"},
      {"%p1%:#z", ExpansionErrorCode::InvalidFormatSpecifier, "invalid format specifier"},
      {"%p1%s", ExpansionErrorCode::StringWithS, "non-number on stack with %s"},
      {"%p1%:-5s", ExpansionErrorCode::StringWithS, "non-number on stack with %s"},
      {"%p1%l", ExpansionErrorCode::StringWithL, "a non-str was used with %l"},
      {"%d", ExpansionErrorCode::StackEmpty, "stack is empty"},
      {"%c", ExpansionErrorCode::StackEmpty, "stack is empty"},
      {"%s", ExpansionErrorCode::StackEmpty, "stack is empty"},
      {"%l", ExpansionErrorCode::StackEmpty, "stack is empty"},
      {"%Pa", ExpansionErrorCode::StackEmpty, "stack is empty"},
      {"%{1}%+", ExpansionErrorCode::StackEmpty, "stack is empty"},
      {"%!", ExpansionErrorCode::StackEmpty, "stack is empty"},
      {"%?%tx%;", ExpansionErrorCode::StackEmpty, "stack is empty"},
      {"%5d", ExpansionErrorCode::StackEmpty, "stack is empty"},
      {"%z", ExpansionErrorCode::UnrecognizedOption, "unrecognized format option z"},
      {"%E", ExpansionErrorCode::UnrecognizedOption, "unrecognized format option E"},
      {"%\xC3\xA9", ExpansionErrorCode::UnrecognizedOption, "unrecognized format option \xC3\xA9"},
      {"%\xFF", ExpansionErrorCode::UnrecognizedOption, "unrecognized format option \xEF\xBF\xBD"},
      {"%\xE2\x82\xAC", ExpansionErrorCode::UnrecognizedOption,
       "unrecognized format option \xE2\x82\xAC"},
      {"%\xF0\x9F\x98\x80x", ExpansionErrorCode::UnrecognizedOption,
       "unrecognized format option \xF0\x9F\x98\x80"},
      {"%\xE2\x82", ExpansionErrorCode::UnrecognizedOption,
       "unrecognized format option \xEF\xBF\xBD"},
      {"%\xE2\x82x", ExpansionErrorCode::UnrecognizedOption,
       "unrecognized format option \xEF\xBF\xBD"},
      {"%\xC0\x80", ExpansionErrorCode::UnrecognizedOption,
       "unrecognized format option \xEF\xBF\xBD"},
      {"%\xED\xA0\x80", ExpansionErrorCode::UnrecognizedOption,
       "unrecognized format option \xEF\xBF\xBD"},
      {"%\x80", ExpansionErrorCode::UnrecognizedOption, "unrecognized format option \xEF\xBF\xBD"},
  };
  for (const ErrorCase& c : cases) {
    // The temporary vector lives until the end of the statement, which is long enough because the
    // call does its work before returning and the result holds its own strings.
    auto expanded = expand_capability(c.capability, std::vector<std::int32_t>{1});
    // The value is read only when the assertion fails, which is exactly when there is one.
    ASSERT_FALSE(expanded.ok()) << c.capability << " gave " << expanded.value();
    EXPECT_EQ(expanded.error().code, c.code) << c.capability;
    EXPECT_EQ(expanded.error().message(), c.message) << c.capability;
  }
}

// Goes through the codes by number up to kExpansionErrorCodeCount, so a code added together with
// its count is covered here without a change.
TEST(ExpandCapability, EveryErrorCodeHasItsOwnMessage) {
  std::set<std::string_view> texts;
  for (std::size_t i = 0; i < kExpansionErrorCodeCount; ++i) {
    const std::string_view text = expansion_error_text(static_cast<ExpansionErrorCode>(i));
    EXPECT_FALSE(text.empty()) << i;
    // insert reports false when the text is already in the set, so two codes with the same message
    // fail here.
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  // The option follows its message; other codes carry none.
  EXPECT_EQ((ExpansionError{ExpansionErrorCode::UnrecognizedOption, "q"}).message(),
            "unrecognized format option q");
  // The exact comparison also shows that no space is added after a message without an option.
  EXPECT_EQ((ExpansionError{ExpansionErrorCode::StackEmpty, {}}).message(), "stack is empty");
}

// The strings are mostly malformed. What counts is that the call returns and that a failure
// carries one of the listed messages.
TEST(ExpandCapability, ArbitraryStringsEndInAResultOrAKnownError) {
  // Strings made of the language's own characters reach every state of the
  // expansion; the sanitizer builds check that none reads out of bounds.
  const std::set<std::string> known = {"bad param number",           "bad variable name in %P",
                                       "bad variable name in %g",    "bad int constant",
                                       "int constant too large",     "malformed character constant",
                                       "format width overflow",      "format precision overflow",
                                       "invalid format specifier",   "non-number on stack with %s",
                                       "a non-str was used with %l", "stack is empty"};
  // "%" appears several times so that sequences are common among the random characters. The last
  // byte, 0xFF, is not valid UTF-8 and exercises the replacement character.
  const std::string alphabet = "%%%%%pPg{}'0123456789:#. -+dxoXcsl?te;i!~AO=<>/m*&|^aZ\xff";
  // A fixed seed gives the same strings on each run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::size_t expanded_ok = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string capability;
    // Lengths run from 0 to 23, so the empty string is among the inputs.
    const std::size_t length = next() % 24;
    for (std::size_t i = 0; i < length; ++i) capability += alphabet[next() % alphabet.size()];
    // The first parameter varies from -32768 to 32767. The fixed ones supply the difficult
    // operands: the smallest integer and -1 for division, and 0 as a divisor.
    const std::vector<std::int32_t> params = {static_cast<std::int32_t>(next()) - 32768,
                                              std::numeric_limits<std::int32_t>::min(), -1, 0};
    auto expanded = expand_capability(capability, params);
    if (expanded.ok()) {
      ++expanded_ok;
    } else if (!expanded.error().message().starts_with("unrecognized format option ")) {
      EXPECT_TRUE(known.contains(expanded.error().message()))
          << capability << ": " << expanded.error().message();
    }
  }
  // Guards against a run in which each string failed, which would leave successful expansion
  // untried.
  EXPECT_GT(expanded_ok, 0u);
}

// The first call sets an upper-case and a lower-case variable, and the second reads both as 0.
// This holds for upper-case names as well, although they are kept in a separate array, because
// each call builds a new Expander.
TEST(ExpandCapability, VariablesDoNotCarryOverBetweenExpansions) {
  ASSERT_TRUE(expand_capability("%{5}%PA%{6}%Pa").ok());
  auto again = expand_capability("%gA%d%ga%d");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), "00");
}

}  // namespace
}  // namespace runner
