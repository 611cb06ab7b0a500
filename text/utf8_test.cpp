/*
 * Checks UTF-8 decoding, encoding and validation against fixed cases and against a second
 * implementation written here. The reference derives its answers from bit patterns and the
 * intervals of scalar values, not from per-lead byte ranges, so that a mistake in one is unlikely
 * to be repeated in the other. It is first checked on known sequences, then compared with
 * decode_one over large sets of short inputs and with encode_utf8 over every code point. Lossy
 * decoding has its own table, a sweep of bad byte positions, and a comparison with step-by-step
 * decoding.
 */
#include "text/utf8.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

struct LossyCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Builds the expected run of replacements, so r(2) is EF BF BD EF BF BD.
std::string r(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kFffd;
  return out;
}

// The expected counts follow from where a sequence stops fitting. E2 82 at the end is a prefix of
// a valid sequence and gives one replacement. In E0 80 80 the second byte is already out of range
// after E0, so the lead is replaced alone and each stray 80 after it again, three in all.
TEST(Utf8, DecodeLossyReplacesEachMaximalIllFormedSubsequenceOnce) {
  const LossyCase cases[] = {
      {"empty", "", ""},
      {"ascii", "plain text\n", "plain text\n"},
      {"valid two three four", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"edges of the ranges",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"41 FF 42",
       "A\xFF"
       "B",
       "A" + r(1) + "B"},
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
      {"truncated three-byte before ASCII",
       "\xE2\x82"
       "A",
       r(1) + "A"},
      {"truncated four-byte before valid", "\xF0\x9F\xC3\xA9", r(1) + "\xC3\xA9"},
      {"truncated then new lead", "\xE2\xE2\x82\xAC", r(1) + "\xE2\x82\xAC"},
      {"E0 then bad second byte", "\xE0\x9F\x80", r(3)},
      {"F4 then bad second byte",
       "\xF4\x90"
       "A",
       r(2) + "A"},
      {"Unicode sample 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + r(1) + r(1) + r(1) + "b" + r(1) + "c" + r(2) + "d"},
      {"invalid after a long ASCII run", std::string(37, 'a') + "\xFF" + std::string(20, 'b'),
       std::string(37, 'a') + r(1) + std::string(20, 'b')},
      {"NUL is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::decode_lossy(c.input), c.expected) << c.name;
    // A replacement always alters ill-formed bytes, because EF BF BD is itself valid. Output equal
    // to the input therefore means that the input was valid.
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
      // A lone continuation byte has its high bit set and can't start a sequence, so exactly one
      // replacement is expected in its place.
      input[bad] = '\x80';
      std::string expected = std::string(bad, 'x') + kFffd + std::string(length - bad - 1, 'x');
      ASSERT_EQ(text::decode_lossy(input), expected) << length << " " << bad;
      ASSERT_FALSE(text::is_valid_utf8(input)) << length << " " << bad;
    }
  }
}

// --- An independent reference, from the definition of the encoding ---------
//
// A lead byte with n leading one bits (n = 0 for ASCII) announces an n-byte
// sequence; each later byte is 10xxxxxx. Bytes are a prefix of a well-formed
// sequence when the bit patterns fit and some Unicode scalar value whose
// shortest form has exactly that length starts with those bits.

int leading_ones(unsigned char b) {
  // 0xE2 is 11100010 and gives 3. 0xFF gives 8, where the bound on n ends the loop.
  int n = 0;
  while (n < 8 && (b & (0x80 >> n)) != 0) ++n;
  return n;
}

// The scalar values written with exactly `length` bytes, as closed intervals
// (an empty interval pads the rows).
struct Interval {
  std::uint32_t low;
  std::uint32_t high;
};
// Indexed by sequence length; row 0 only fills the place, as lengths start at 1. Three bytes need
// two intervals because the surrogates D800..DFFF are not scalar values.
constexpr Interval kScalarsOfLength[5][2] = {
    {{1, 0}, {1, 0}},
    {{0, 0x7F}, {1, 0}},
    {{0x80, 0x7FF}, {1, 0}},
    {{0x800, 0xD7FF}, {0xE000, 0xFFFF}},
    {{0x10000, 0x10FFFF}, {1, 0}},
};

// ref_is_prefix: whether the first `k` bytes of `s` begin a well-formed sequence.
bool ref_is_prefix(std::string_view s, std::size_t k) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const int ones = leading_ones(lead);
  const int length = ones == 0 ? 1 : ones;
  if (length == 1 && ones == 1) return false;  // 10xxxxxx cannot lead
  if (length > 4) return false;                // no scalar value needs more
  if (k > static_cast<std::size_t>(length)) return false;
  // Drops the length marker and the zero bit after it: for E2, `ones` is 3, the mask is 0xFF >> 4
  // = 0x0F, and 2 remains.
  std::uint32_t bits = ones == 0 ? lead : (lead & (0xFFu >> (ones + 1)));
  for (std::size_t i = 1; i < k; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return false;
    bits = (bits << 6) | (b & 0x3Fu);
  }
  const int missing = length - static_cast<int>(k);
  // The bytes still to come can hold any bits, so the prefix stands for all values from `low` to
  // `high`. E0 9F gives bits 0x1F with one byte missing, hence 0x7C0..0x7FF, which lies below
  // 0x800 and is rejected as overlong. E0 A0 gives 0x800..0x83F and is accepted.
  const std::uint32_t low = bits << (6 * missing);
  const std::uint32_t high = low + ((1u << (6 * missing)) - 1);
  for (const Interval& range : kScalarsOfLength[length]) {
    if (range.low <= range.high && low <= range.high && high >= range.low) return true;
  }
  return false;
}

text::Decoded ref_decode_one(std::string_view s) {
  const int ones = leading_ones(static_cast<unsigned char>(s[0]));
  const std::size_t length = ones == 0 ? 1 : static_cast<std::size_t>(ones);
  // Grows the prefix one byte at a time and stops at the first byte that no well-formed sequence
  // could have there, or at the end of the input.
  std::size_t matched = 0;
  while (matched < length && matched < s.size() && ref_is_prefix(s, matched + 1)) ++matched;
  // Reports at least one byte even if the lead itself is wrong, so a decoder can move on. F1 80 80
  // matches three of its four bytes and gives length 3.
  if (matched < length) return {0xFFFD, matched == 0 ? 1 : matched, false};
  std::uint32_t cp = ones == 0 ? static_cast<unsigned char>(s[0])
                               : (static_cast<unsigned char>(s[0]) & (0xFFu >> (ones + 1)));
  // No range check is needed here: with the full length matched, nothing is missing and
  // ref_is_prefix has already tested this exact value.
  for (std::size_t i = 1; i < length; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
  return {cp, length, true};
}

std::string ref_encode(std::uint32_t cp) {
  const int length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  // Handled apart because the lead formula below would give 0x80 for length 1 and set the high
  // bit.
  if (length == 1) return std::string(1, static_cast<char>(cp));
  std::string out(static_cast<std::size_t>(length), '\0');
  // Fills from the last byte, six bits at a time. 0x20AC yields AC, then 82, and leaves 2; the
  // lead is then 0xE0 | 2 = E2.
  for (int i = length - 1; i > 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<char>(((0xFF00u >> length) & 0xFF) | cp);
  return out;
}

std::string hex_bytes(std::string_view s) {
  std::string hex;
  for (const char c : s) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Without the cast, a byte from 80 up could be a negative char and index before the array.
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    hex += ' ';
  }
  return hex;
}

bool same(const text::Decoded& a, const text::Decoded& b) {
  return a.valid == b.valid && a.length == b.length && a.code_point == b.code_point;
}

void expect_decodes_like_reference(std::string_view s) {
  const text::Decoded got = text::decode_one(s);
  const text::Decoded want = ref_decode_one(s);
  // Returns before any message is built, since the largest test calls this about 16.6 million
  // times. A mismatch is recorded without ending the test.
  if (same(got, want)) return;
  ADD_FAILURE() << hex_bytes(s) << ": got U+" << std::hex
                << static_cast<std::uint32_t>(got.code_point) << " length " << got.length
                << " valid " << got.valid << ", want U+"
                << static_cast<std::uint32_t>(want.code_point) << " length " << want.length
                << " valid " << want.valid;
}

TEST(Utf8, ReferenceAgreesWithKnownSequences) {
  // The reference itself, checked on the table of well-formed sequences.
  EXPECT_TRUE(ref_decode_one("\xE0\xA0\x80").valid);
  EXPECT_FALSE(ref_decode_one("\xE0\x9F\xBF").valid);
  // 9F can't follow E0, so only the lead belongs to the ill-formed part; the truncated F1 80 80
  // below keeps all three bytes.
  EXPECT_EQ(ref_decode_one("\xE0\x9F\xBF").length, 1u);
  EXPECT_FALSE(ref_decode_one("\xED\xA0\x80").valid);
  EXPECT_EQ(ref_decode_one("\xED\x9F\xBF").code_point, char32_t{0xD7FF});
  EXPECT_EQ(ref_decode_one("\xF4\x8F\xBF\xBF").code_point, char32_t{0x10FFFF});
  EXPECT_EQ(ref_decode_one("\xF4\x90\x80\x80").length, 1u);
  EXPECT_EQ(ref_decode_one("\xF1\x80\x80").length, 3u);
  EXPECT_EQ(ref_encode(0x20AC), "\xE2\x82\xAC");
  EXPECT_EQ(ref_encode(0x10FFFF), "\xF4\x8F\xBF\xBF");
}

TEST(Utf8, SequenceLengthAndContinuationOverEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string one(1, static_cast<char>(byte));
    const int ones = leading_ones(byte);
    // A single byte counts as a lead when some scalar value can start with it. C1 would cover only
    // 0x40..0x7F, which is overlong for two bytes, so 0 is expected; C2 starts at 0x80 and gives
    // 2.
    const int expected = ref_is_prefix(one, 1) ? (ones == 0 ? 1 : ones) : 0;
    EXPECT_EQ(text::sequence_length(byte), expected) << b;
    EXPECT_EQ(text::is_continuation_byte(byte), b >= 0x80 && b <= 0xBF) << b;
  }
}

TEST(Utf8, DecodeOneOfEveryOneAndTwoByteInput) {
  for (int a = 0; a < 256; ++a) {
    const char one[1] = {static_cast<char>(a)};
    // The length is passed explicitly, since the array has no terminator and the byte may be NUL.
    expect_decodes_like_reference(std::string_view(one, 1));
    for (int b = 0; b < 256; ++b) {
      const char two[2] = {static_cast<char>(a), static_cast<char>(b)};
      expect_decodes_like_reference(std::string_view(two, 2));
    }
  }
}

TEST(Utf8, DecodeOneOfEveryLeadAndSecondByteWithLaterBytes) {
  // Every lead and second byte, followed by the bytes at the edges of the
  // continuation range and just outside it, truncated at every length.
  const unsigned char later[] = {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xF4, 0xFF};
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (const unsigned char c : later) {
        const char three[3] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        expect_decodes_like_reference(std::string_view(three, 3));
        for (const unsigned char d : later) {
          // The trailing 'z' makes a fifth byte, so the second call below shows that a complete
          // four-byte sequence ignores what follows it.
          const char four[5] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                static_cast<char>(d), 'z'};
          expect_decodes_like_reference(std::string_view(four, 4));
          expect_decodes_like_reference(std::string_view(four, 5));
        }
      }
    }
  }
}

TEST(Utf8, EncodeDecodeRoundTripOfEveryCodePoint) {
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    char buffer[4] = {};
    const std::size_t length = text::encode_utf8(cp, buffer);
    const std::string_view encoded(buffer, length);
    ASSERT_EQ(encoded, ref_encode(cp)) << std::hex << cp;
    ASSERT_EQ(text::encoded_length(cp), length) << std::hex << cp;
    // Starts with a character already in place, to show that append_utf8 keeps it.
    std::string appended = "x";
    text::append_utf8(appended, cp);
    ASSERT_EQ(std::string_view(appended).substr(1), encoded) << std::hex << cp;

    const text::Decoded decoded = text::decode_one(encoded);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (surrogate) {
      // Written in their three-byte form, which no decoder accepts.
      ASSERT_FALSE(decoded.valid) << std::hex << cp;
      // Surrogates encode as ED followed by A0..BF, and after ED only 80..9F is allowed, so the
      // ill-formed part is the lead alone.
      ASSERT_EQ(decoded.length, 1u) << std::hex << cp;
      ASSERT_FALSE(text::is_valid_utf8(encoded)) << std::hex << cp;
    } else {
      ASSERT_TRUE(decoded.valid) << std::hex << cp;
      ASSERT_EQ(decoded.length, length) << std::hex << cp;
      ASSERT_EQ(static_cast<std::uint32_t>(decoded.code_point), cp);
      ASSERT_TRUE(text::is_valid_utf8(encoded)) << std::hex << cp;
    }
  }
}

TEST(Utf8, DecodeOneReadsOnlyItsOwnSequence) {
  // Bytes after the sequence never change what is decoded.
  EXPECT_EQ(text::decode_one("\xC3\xA9\xFF").length, 2u);
  // Built with a length because the literal starts with NUL: taken as a C string it would be
  // empty, which decode_one does not allow.
  EXPECT_EQ(text::decode_one(std::string_view("\0\x80", 2)).length, 1u);
  EXPECT_TRUE(text::decode_one(std::string_view("\0\x80", 2)).valid);
  // Decoding step by step replaces like decode_lossy.
  const std::string input = "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64\xF0\x9F\x98\x80";
  std::string rebuilt;
  // `length` is at least 1, so the loop ends. For ill-formed bytes the code point is U+FFFD, and
  // appending it writes the same EF BF BD that decode_lossy inserts: F1 80 80, E1 80 and C2 become
  // one each. The two functions find the valid stretches by different code, which makes their
  // agreement worth testing.
  for (std::size_t pos = 0; pos < input.size();) {
    const text::Decoded d = text::decode_one(std::string_view(input).substr(pos));
    text::append_utf8(rebuilt, d.code_point);
    pos += d.length;
  }
  EXPECT_EQ(rebuilt, text::decode_lossy(input));
}

}  // namespace
