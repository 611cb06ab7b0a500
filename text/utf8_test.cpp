#include "text/utf8.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

struct LossyCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::string r(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kFffd;
  return out;
}

TEST(Utf8, DecodeLossyReplacesEachMaximalIllFormedSubsequenceOnce) {
  const LossyCase cases[] = {
      {"empty", "", ""},
      {"ascii", "plain text\n", "plain text\n"},
      {"valid two three four", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"edges of the ranges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"41 FF 42", "A\xFF" "B", "A" + r(1) + "B"},
      {"lone continuation", "\x80", r(1)},
      {"two continuations", "\x80\xBF", r(2)},
      {"overlong C0 80", "\xC0\x80", r(2)},
      {"overlong C1 BF", "\xC1\xBF", r(2)},
      {"overlong E0 80 80", "\xE0\x80\x80", r(3)},
      {"overlong F0 80 80 80", "\xF0\x80\x80\x80", r(4)},
      {"surrogate ED A0 80", "\xED\xA0\x80", r(3)},
      {"surrogate pair", "\xED\xA0\x80\xED\xB0\x80", r(6)},
      {"above U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80", r(4)},
      {"F5", "\xF5\x80\x80\x80", r(4)},
      {"F8..FF", "\xF8\xFC\xFE\xFF", r(4)},
      {"truncated two-byte at end", "x\xC3", "x" + r(1)},
      {"truncated three-byte at end", "x\xE2\x82", "x" + r(1)},
      {"truncated four-byte at end", "x\xF0\x9F\x98", "x" + r(1)},
      {"truncated three-byte before ASCII", "\xE2\x82" "A", r(1) + "A"},
      {"truncated four-byte before valid", "\xF0\x9F\xC3\xA9", r(1) + "\xC3\xA9"},
      {"truncated then new lead", "\xE2\xE2\x82\xAC", r(1) + "\xE2\x82\xAC"},
      {"E0 then bad second byte", "\xE0\x9F\x80", r(3)},
      {"F4 then bad second byte", "\xF4\x90" "A", r(2) + "A"},
      {"Unicode sample 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + r(1) + r(1) + r(1) + "b" + r(1) + "c" + r(2) + "d"},
      {"invalid after a long ASCII run", std::string(37, 'a') + "\xFF" + std::string(20, 'b'),
       std::string(37, 'a') + r(1) + std::string(20, 'b')},
      {"NUL is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::decode_lossy(c.input), c.expected) << c.name;
    EXPECT_EQ(text::is_valid_utf8(c.input), c.input == c.expected) << c.name;
    EXPECT_TRUE(text::is_valid_utf8(text::decode_lossy(c.input))) << c.name;
  }
}

TEST(Utf8, InvalidByteAtEveryOffsetOfAWordIsFound) {
  // The ASCII fast path reads 32 and 8 bytes at a time; a bad byte in any lane,
  // and in the tail, must still be seen.
  for (std::size_t length = 1; length <= 72; ++length) {
    for (std::size_t bad = 0; bad < length; ++bad) {
      std::string input(length, 'x');
      input[bad] = '\x80';
      std::string expected = std::string(bad, 'x') + kFffd + std::string(length - bad - 1, 'x');
      ASSERT_EQ(text::decode_lossy(input), expected) << length << " " << bad;
      ASSERT_FALSE(text::is_valid_utf8(input)) << length << " " << bad;
    }
  }
}

}  // namespace
