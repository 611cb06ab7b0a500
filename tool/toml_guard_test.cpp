/*
 * Feeds small TOML fragments to guard_toml and compares the text, column shifts and hazard it
 * returns, then tests the position and escape helpers directly. Non-ASCII characters are spelled
 * as UTF-8 bytes, so expected offsets count bytes while columns count code points.
 */
#include "tool/toml_guard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tool {
namespace {

TEST(GuardToml, LeavesOrdinaryTextAlone) {
  const std::string text =
      "# caf\xC3\xA9\n[[requirements]]\nid = \"\xC2\xA1\"\ntitle = '''\xC2\xA1'''\n"
      "a = \"\"\"\\\n  x\xC2\xA1\"\"\"\nb = [1, {c = 2}]\n";
  const GuardedToml guarded = guard_toml(text);
  EXPECT_EQ(guarded.text, text);
  EXPECT_TRUE(guarded.shifts.empty());
  EXPECT_FALSE(guarded.hazard.has_value());
}

// Only the first character after the removed line break is escaped; U+00A2 behind it stays. The
// shift starts at column 7 and is 5 wide, so column 7 maps back to 2.
TEST(GuardToml, EscapesTheCharacterAfterALineEndingBackslashAndMapsColumnsBack) {
  const GuardedToml guarded =
      guard_toml("a = \"\"\"\\\n\xC2\xA1\xC2\xA2\"\"\", \"\"\"\\\n\xEF\xBB\x80\"\"\"");
  EXPECT_EQ(guarded.text, "a = \"\"\"\\\n\\u00A1\xC2\xA2\"\"\", \"\"\"\\\n\\uFEC0\"\"\"");
  ASSERT_FALSE(guarded.hazard.has_value());
  // Line 2: "¡" (column 1) became six columns.
  const std::vector<ColumnShift>& shifts = guarded.shifts;
  EXPECT_EQ(original_position(shifts, {2, 7}), (TextPosition{2, 2}));
  EXPECT_EQ(original_position(shifts, {2, 1}), (TextPosition{2, 1}));
  EXPECT_EQ(original_position(shifts, {1, 9}), (TextPosition{1, 9}));
  EXPECT_EQ(original_position(shifts, {3, 7}), (TextPosition{3, 2}));
}

TEST(GuardToml, StopsTheTextAtTheFirstHazard) {
  const GuardedToml guarded = guard_toml("a = 1\nb = [ 2\xC2\xA1 ]\n\xC2\xA2");
  ASSERT_TRUE(guarded.hazard.has_value());
  EXPECT_EQ(guarded.hazard->offset, 13u);
  EXPECT_EQ(guarded.hazard->position, (TextPosition{2, 8}));
  EXPECT_EQ(guarded.hazard->description, "non-ASCII character U+00A1 outside a string or comment");
  EXPECT_EQ(guarded.text, "a = 1\nb = [ 2");
}

TEST(GuardToml, TellsStringsFromQuotesInsideOtherValues) {
  // Quotes open strings where a key or a value starts, not inside a number.
  EXPECT_FALSE(guard_toml("\"k\xC2\xA1\".'x\xC2\xA1' = [\"\xC2\xA1\", {a = '\xC2\xA1'}]\n").hazard);
  // The 2 starts a scalar, so the quote after it opens no string and U+00A1 counts as outside one.
  const auto hazard = guard_toml("a = [1, 2\"\xC2\xA1\"]\n").hazard;
  ASSERT_TRUE(hazard.has_value());
  EXPECT_EQ(hazard->offset, 10u);
}

TEST(EscapeControls, WritesEachControlCharacterAsAnEscape) {
  // The literal is split after \x01 because the following "e" would otherwise be read as another
  // hex digit.
  EXPECT_EQ(escape_controls("a\nb\rc\td\x01"
                            "e\x7F\x1B\b\f\xC2\xA1"),
            "a\\nb\\rc\\td\\u0001e\\u007F\\u001B\\b\\f\xC2\xA1");
}

TEST(PositionAt, CountsLinesAndCodePoints) {
  EXPECT_EQ(position_at("ab\n\xC2\xA1x", 5), (TextPosition{2, 2}));
  // An offset equal to the text's size is allowed and gives the position just past the end.
  EXPECT_EQ(position_at("ab\n", 3), (TextPosition{2, 1}));
  EXPECT_EQ(position_at("", 0), (TextPosition{1, 1}));
}

}  // namespace
}  // namespace tool
