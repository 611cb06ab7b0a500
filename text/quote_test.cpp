#include "text/quote.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "text/unicode_tables.hpp"

namespace text {
namespace {

struct QuoteCase {
  const char* label;
  // A std::string rather than a C string, so that an input can contain a NUL byte; such a case
  // must pass its length, as in std::string("x\0y", 3).
  std::string input;
  std::string expected;
};

class QuoteDebugTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteDebugTest, WritesTheQuotedForm) {
  EXPECT_EQ(quote_debug(GetParam().input), GetParam().expected);
}

// Some literals are split, as in "A\xFF" "B", because a hex escape takes every hex digit that
// follows: "\xFFB" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteDebugTest,
    ::testing::Values(QuoteCase{"empty", "", "\"\""},
                      QuoteCase{"plain", "requirement_quality", "\"requirement_quality\""},
                      QuoteCase{"escapes", "a\"b\\c\td\re\nf", "\"a\\\"b\\\\c\\td\\re\\nf\""},
                      QuoteCase{"nul", std::string("x\0y", 3), "\"x\\0y\""},
                      QuoteCase{"apostrophe stays", "it's", "\"it's\""},
                      QuoteCase{"other C0 control", "\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
                      QuoteCase{"combining acute alone", "\xCC\x81", "\"\\u{301}\""},
                      QuoteCase{"decomposed e acute", "e\xCC\x81", "\"e\\u{301}\""},
                      QuoteCase{"precomposed e acute stays", "\xC3\xA9", "\"\xC3\xA9\""},
                      QuoteCase{"next line U+0085", "\xC2\x85", "\"\\u{85}\""},
                      QuoteCase{"zero width space", "\xE2\x80\x8B", "\"\\u{200b}\""},
                      QuoteCase{"byte order mark", "\xEF\xBB\xBF", "\"\\u{feff}\""},
                      QuoteCase{"right-to-left override", "\xE2\x80\xAE", "\"\\u{202e}\""},
                      QuoteCase{"no-break space", "\xC2\xA0", "\"\\u{a0}\""},
                      QuoteCase{"line separator", "\xE2\x80\xA8", "\"\\u{2028}\""},
                      QuoteCase{"private use", "\xEE\x80\x80", "\"\\u{e000}\""},
                      QuoteCase{"unassigned", "\xF3\xA0\x80\x80", "\"\\u{e0000}\""},
                      QuoteCase{"space stays", "a b", "\"a b\""},
                      QuoteCase{"emoji stays", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
                      QuoteCase{"CJK stays", "\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
                      QuoteCase{"replacement char stays", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
                      QuoteCase{"invalid byte replaced",
                                "A\xFF"
                                "B",
                                "\"A\xEF\xBF\xBD"
                                "B\""},
                      QuoteCase{"truncated sequence is one replacement",
                                "\xE2\x80"
                                "A",
                                "\"\xEF\xBF\xBD"
                                "A\""},
                      QuoteCase{"surrogate encoding is three replacements", "\xED\xA0\x80",
                                "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
                      QuoteCase{"truncated at end", "a\xF0\x9F\x98", "\"a\xEF\xBF\xBD\""}),
    [](const ::testing::TestParamInfo<QuoteCase>& info) {
      // Test names may hold only letters, digits and underscores, so "next line U+0085" becomes
      // "next_line_U_0085". Names must also be unique, so two labels may not differ in punctuation
      // alone.
      std::string name;
      for (char c : std::string(info.param.label))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(UnicodeTables, AreSortedAndDisjoint) {
  for (auto ranges : {unicode::grapheme_extend_ranges(), unicode::printable_ranges()}) {
    ASSERT_FALSE(ranges.empty());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_LE(ranges[i].first, ranges[i].last);
      if (i > 0) {
        // Demands a gap between neighbours, not just order: after a range ending at 5, one
        // starting at 6 fails because 6 > 6 is false. Touching ranges therefore have to be merged
        // into one.
        EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1);
      }
    }
  }
}

TEST(UnicodeTables, LookupAtRangeEdges) {
  EXPECT_TRUE(unicode::is_printable(U' '));
  EXPECT_TRUE(unicode::is_printable(U'~'));
  EXPECT_FALSE(unicode::is_printable(0x7F));
  EXPECT_FALSE(unicode::is_printable(0x1F));
  EXPECT_FALSE(unicode::is_printable(0x10FFFF));
  EXPECT_TRUE(unicode::is_grapheme_extend(0x300));
  EXPECT_TRUE(unicode::is_grapheme_extend(0x36F));
  // U+036F is the last combining mark of its block, so this pair catches a lookup that is off by
  // one at the upper edge.
  EXPECT_FALSE(unicode::is_grapheme_extend(0x370));
  EXPECT_FALSE(unicode::is_grapheme_extend(U'a'));
}

}  // namespace
}  // namespace text
