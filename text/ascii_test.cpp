/*
 * Checks the ASCII helpers exhaustively where the input is a single byte, and with tables, edge
 * values or a reference elsewhere. Character classes and digit lookups are compared with plain
 * lookup strings over all 256 bytes, `append_hex` with snprintf, and `parse_decimal` with listed
 * results and a sweep around several maxima. The tests share only the small byte conversion helper
 * and can run in any order.
 */
#include "text/ascii.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Every byte value as a char, so the class functions see the negative chars
// of a signed-char platform as well.
char byte_char(int b) {
  return static_cast<char>(static_cast<unsigned char>(b));
}

TEST(Ascii, SpaceAndDigitClassesOverAllByteValues) {
  // The view ends before the literal's terminator, so byte 0 is not found in it and is expected
  // not to be a space.
  constexpr std::string_view kSpaces(" \t\n\v\f\r");
  for (int b = 0; b < 256; ++b) {
    const char c = byte_char(b);
    EXPECT_EQ(text::is_ascii_space(c), kSpaces.find(c) != std::string_view::npos) << b;
    EXPECT_EQ(text::is_ascii_digit(c), b >= 0x30 && b <= 0x39) << b;
  }
}

// Each byte is placed twice in front, once in the middle and three times at the end. For a space
// byte the expected view starts at offset 2 and has length 3: "x", the byte, "y". The inner one
// must survive, and the unequal ends would expose a mix-up of the two sides.
TEST(Ascii, TrimRemovesExactlyTheSpaceBytesAtBothEnds) {
  for (int b = 0; b < 256; ++b) {
    const char c = byte_char(b);
    const std::string padded = std::string(2, c) + "x" + c + "y" + std::string(3, c);
    const std::string_view expected =
        text::is_ascii_space(c) ? std::string_view(padded).substr(2, 3) : std::string_view(padded);
    EXPECT_EQ(text::trim_ascii_space(padded), expected) << b;
  }
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {" ", ""},
      {" \t\n\v\f\r", ""},
      {"a", "a"},
      {"  a b  ", "a b"},
      {"\r\na\r\n", "a"},
      {"a\n\nb", "a\n\nb"},
      {"\xC2\xA0"
       "a\xC2\xA0",
       "\xC2\xA0"
       "a\xC2\xA0"},  // NO-BREAK SPACE is not ASCII space
      {std::string_view("\0a\0", 3), std::string_view("\0a\0", 3)},
  };
  for (const Case& c : cases) {
    const std::string_view trimmed = text::trim_ascii_space(c.input);
    EXPECT_EQ(trimmed, c.expected) << '"' << c.input << '"';
    // The result is a view into the input, not a copy.
    if (!trimmed.empty()) {
      // Comparing addresses catches a result that points at other storage with equal text. Empty
      // results are left out, as their position does not matter.
      EXPECT_GE(trimmed.data(), c.input.data());
      EXPECT_LE(trimmed.data() + trimmed.size(), c.input.data() + c.input.size());
    }
  }
}

TEST(Ascii, HexValueOverAllByteValues) {
  constexpr std::string_view kLower = "0123456789abcdef";
  constexpr std::string_view kUpper = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    const char c = byte_char(b);
    int expected = -1;
    // The digits 0 to 9 stand at the same index in both strings, so the second lookup agrees with
    // the first; bytes in neither string keep -1.
    if (kLower.find(c) != std::string_view::npos) expected = static_cast<int>(kLower.find(c));
    if (kUpper.find(c) != std::string_view::npos) expected = static_cast<int>(kUpper.find(c));
    EXPECT_EQ(text::hex_value(c), expected) << b;
  }
}

TEST(Ascii, HexDigitUsesTheLowFourBitsInEitherCase) {
  constexpr std::string_view kLower = "0123456789abcdef";
  constexpr std::string_view kUpper = "0123456789ABCDEF";
  // Going past 15 shows that higher bits are ignored: 0x1A gives 'a', just as 0x0A does.
  for (unsigned v = 0; v < 256; ++v) {
    EXPECT_EQ(text::hex_digit(v), kLower[v % 16]) << v;
    EXPECT_EQ(text::hex_digit(v, true), kUpper[v % 16]) << v;
    EXPECT_EQ(text::hex_value(text::hex_digit(v)), static_cast<int>(v % 16)) << v;
  }
  EXPECT_EQ(text::hex_digit(0xFFFFFFFAu), 'a');
}

TEST(Ascii, AppendHexMatchesPrintfForEdgeValuesAndWidths) {
  // Room for zero and the maximum plus three values around each of the 64 powers of two, where the
  // number of hex digits changes. Some repeat, such as 0 from bit 0, which does no harm.
  std::uint64_t values[3 * 64 + 2];
  std::size_t count = 0;
  values[count++] = 0;
  values[count++] = UINT64_MAX;
  for (int bit = 0; bit < 64; ++bit) {
    const std::uint64_t p = std::uint64_t{1} << bit;
    values[count++] = p - 1;
    values[count++] = p;
    values[count++] = p + 1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Widths run past 16, the most digits a 64-bit value has, so even the largest value gets
    // padded. The longest result, 20 digits and a terminator, fits in `expected`.
    for (int width = 0; width <= 20; ++width) {
      for (const bool upper : {false, true}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, upper ? "%0*" PRIX64 : "%0*" PRIx64, width,
                      values[i]);
        // The text already in `out` must stay in front, which shows that the function appends and
        // does not overwrite.
        std::string out = "<";
        text::append_hex(out, values[i], width, upper);
        EXPECT_EQ(out, std::string("<") + expected) << values[i] << " width " << width;
      }
    }
  }
  std::string out;
  text::append_hex(out, 0xBEEF);
  EXPECT_EQ(out, "beef");
  // A negative minimum must mean no padding. It is tested apart from the loop because printf reads
  // a negative width as left alignment and could not serve as the reference.
  text::append_hex(out, 0, -3);
  EXPECT_EQ(out, "beef0");
}

// One row of the table below; `value` is 0 in rows that expect an error.
struct DecimalCase {
  std::string_view input;
  std::uint64_t value;
  std::optional<text::DecimalError> error;
};

TEST(Ascii, ParseDecimalTable) {
  using text::DecimalError;
  // The rows around 18446744073709551615 test the bound at its edge: one more, ending in 6, is
  // refused because 1844674407370955161 is above (max - 6) / 10 = 1844674407370955160. Leading
  // zeros must not count towards the size, however many there are.
  const DecimalCase cases[] = {
      {"", 0, DecimalError::Empty},
      {"+", 0, DecimalError::InvalidDigit},
      {"++1", 0, DecimalError::InvalidDigit},
      {"+0", 0, std::nullopt},
      {"0", 0, std::nullopt},
      {"+17", 17, std::nullopt},
      {"007", 7, std::nullopt},
      {"-1", 0, DecimalError::InvalidDigit},
      {"-0", 0, DecimalError::InvalidDigit},
      {" 1", 0, DecimalError::InvalidDigit},
      {"1 ", 0, DecimalError::InvalidDigit},
      {"1\n", 0, DecimalError::InvalidDigit},
      {"0x10", 0, DecimalError::InvalidDigit},
      {"1e3", 0, DecimalError::InvalidDigit},
      {"1.0", 0, DecimalError::InvalidDigit},
      {"\xEF\xBC\x91", 0, DecimalError::InvalidDigit},  // FULLWIDTH DIGIT ONE
      {std::string_view("1\0", 2), 0, DecimalError::InvalidDigit},
      {"18446744073709551615", UINT64_MAX, std::nullopt},
      {"+18446744073709551615", UINT64_MAX, std::nullopt},
      {"000000000000000000000018446744073709551615", UINT64_MAX, std::nullopt},
      {"18446744073709551616", 0, DecimalError::TooLarge},
      {"18446744073709551620", 0, DecimalError::TooLarge},
      {"99999999999999999999", 0, DecimalError::TooLarge},
      {"184467440737095516150", 0, DecimalError::TooLarge},
      // A bad character anywhere wins over the size.
      {"99999999999999999999999999999999999999x", 0, DecimalError::InvalidDigit},
      {"x99999999999999999999999999999999999999", 0, DecimalError::InvalidDigit},
  };
  for (const DecimalCase& c : cases) {
    // Uses the default arguments: a plus sign is allowed and the maximum is UINT64_MAX.
    const text::DecimalResult result = text::parse_decimal(c.input);
    EXPECT_EQ(result.error, c.error) << '"' << c.input << '"';
    // Checked for errors as well, so a refused text must not leak a partly computed number.
    EXPECT_EQ(result.value, c.value) << '"' << c.input << '"';
  }
}

TEST(Ascii, ParseDecimalWithoutPlusAndWithASmallMaximum) {
  using text::DecimalError;
  // With the plus sign not allowed it is an ordinary bad character, also when it stands alone.
  EXPECT_EQ(text::parse_decimal("+1", false).error, DecimalError::InvalidDigit);
  EXPECT_EQ(text::parse_decimal("+", false).error, DecimalError::InvalidDigit);
  EXPECT_EQ(text::parse_decimal("1", false).value, 1u);
  // Maxima below ten matter: a digit larger than the maximum must not wrap
  // the bound computation.
  for (const std::uint64_t max :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5}, std::uint64_t{9}, std::uint64_t{10},
        std::uint64_t{99}, std::uint64_t{255}, std::uint64_t{65535}, std::uint64_t{4294967295u}}) {
    // Steps by one up to 300, then by about a seventh of the maximum, so that 4294967295 takes
    // some three hundred rounds and not billions. The 11 extra values cover the first ones above a
    // small maximum.
    for (std::uint64_t v = 0; v <= max + 11; v += (v < 300 ? 1 : max / 7 + 1)) {
      const text::DecimalResult result = text::parse_decimal(std::to_string(v), true, max);
      if (v <= max) {
        EXPECT_EQ(result.error, std::nullopt) << v << " max " << max;
        EXPECT_EQ(result.value, v) << v << " max " << max;
      } else {
        EXPECT_EQ(result.error, DecimalError::TooLarge) << v << " max " << max;
      }
    }
    // The long steps can jump over the maximum itself, so it and its successor are tested
    // directly. The successor cannot wrap, as the largest maximum here is far below the 64-bit
    // limit.
    const text::DecimalResult at_max = text::parse_decimal(std::to_string(max), true, max);
    EXPECT_EQ(at_max.value, max);
    EXPECT_EQ(text::parse_decimal(std::to_string(max + 1), true, max).error,
              DecimalError::TooLarge);
  }
}

TEST(Ascii, ParseDecimalOfEverySingleByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = byte_char(b);
    // The explicit length makes byte 0 a text of one character, so it must give InvalidDigit and
    // not Empty. A lone '+' gives InvalidDigit as well, because nothing is left after the sign.
    const text::DecimalResult result = text::parse_decimal(std::string_view(&c, 1));
    if (b >= '0' && b <= '9') {
      EXPECT_EQ(result.error, std::nullopt) << b;
      EXPECT_EQ(result.value, static_cast<std::uint64_t>(b - '0')) << b;
    } else {
      EXPECT_EQ(result.error, text::DecimalError::InvalidDigit) << b;
    }
  }
}

}  // namespace
