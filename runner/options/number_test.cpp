/*
 * Drives parse_u64 through two tables, one of accepted texts with their values and one of refused
 * texts with the wording number_error_text gives for the reason, which pins both the syntax and
 * the messages.
 */
#include "runner/options/number.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace runner {
namespace {

TEST(ParseU64, AcceptsDigitsWithOneOptionalPlus) {
  struct Case {
    std::string text;
    std::uint64_t value;
  };
  // 18446744073709551615 is 2^64 - 1, the largest value that fits. With a leading zero it has 21
  // digits and must still pass, so overflow depends on the value and not on the length of the
  // text.
  const std::vector<Case> cases = {
      {"0", 0},
      {"+0", 0},
      {"007", 7},
      {"+4", 4},
      {"18446744073709551615", 18446744073709551615u},
      {"+018446744073709551615", 18446744073709551615u},
  };
  for (const auto& c : cases) {
    auto parsed = parse_u64(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.value(), c.value) << c.text;
  }
}

TEST(ParseU64, ReasonsForRejection) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const std::string empty = "cannot parse integer from empty string";
  const std::string digit = "invalid digit found in string";
  const std::string large = "number too large to fit in target type";
  const std::vector<Case> cases = {
      {"", empty},
      {"+", digit},
      {"-", digit},
      {"-1", digit},
      {"-0", digit},
      {"++1", digit},
      {" 1", digit},
      {"1 ", digit},
      {"1_000", digit},
      {"0x10", digit},
      {"\xD9\xA1", digit},  // ARABIC-INDIC DIGIT ONE is not a decimal digit here
      {"18446744073709551616", large},
      {"99999999999999999999999999", large},
      // Any character that is not a digit makes the text no number at all.
      {"99999999999999999999999999x", digit},
  };
  for (const auto& c : cases) {
    auto parsed = parse_u64(c.text);
    // A successful result has no error to ask for, so the test stops here before the next line
    // calls error().
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(number_error_text(parsed.error()), c.reason) << c.text;
  }
}

}  // namespace
}  // namespace runner
