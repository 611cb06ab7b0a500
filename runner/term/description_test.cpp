/*
 * Checks the reader of compiled terminal descriptions against files built in memory. A test
 * changes fields of a DescriptionFile, turns it into bytes with bytes() and compares what
 * parse_description returns; parse_ok does this for files that must be accepted. Later tests move
 * from single malformed fields to truncations and pseudo-random corruption, where input has to be
 * rejected or read within its bounds. The last two tests need no file: they cover the built-in
 * description and the rule for counting colours.
 */
#include "runner/term/description.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/term/term_test_support.hpp"
#include "runner/term/terminfo_names.hpp"

namespace runner {
namespace {

using test::DescriptionFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A rejected file is recorded as a non-fatal failure and an empty description is returned, so the
// calling test runs on with nothing found instead of reading the value of a failed result.
TerminalDescription parse_ok(const DescriptionFile& file) {
  auto parsed = parse_description(file.bytes());
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? parsed.value() : TerminalDescription{};
}

// The compiled format identifies a standard capability by its position, not by a stored name, so
// one entry missing from a table would give the ones after it the wrong name. Indexes near the
// start and far into the tables reveal such a shift.
TEST(CapabilityNames, StandardPositionsOfTheCompiledFormat) {
  EXPECT_EQ(terminfo::kBooleanNames[0], "bw");
  EXPECT_EQ(terminfo::kBooleanNames[1], "am");
  EXPECT_EQ(terminfo::kNumberNames[0], "cols");
  EXPECT_EQ(terminfo::kNumberNames[13], "colors");
  EXPECT_EQ(terminfo::kStringNames[0], "cbt");
  EXPECT_EQ(terminfo::kStringNames[1], "bel");
  EXPECT_EQ(terminfo::kStringNames[39], "sgr0");
  EXPECT_EQ(terminfo::kStringNames[131], "sgr");
  EXPECT_EQ(terminfo::kStringNames[297], "op");
  EXPECT_EQ(terminfo::kStringNames[359], "setaf");
  EXPECT_EQ(terminfo::kStringNames[360], "setab");
  // Obsolete strings without a short name are known by their long name.
  EXPECT_EQ(terminfo::kStringNames[413], "box_chars_1");
  // A set drops duplicates, so equal sizes mean that no two positions share a name. Two positions
  // with one name would compete for the same key in the strings map.
  std::set<std::string_view> unique(terminfo::kStringNames.begin(), terminfo::kStringNames.end());
  EXPECT_EQ(unique.size(), terminfo::kStringNames.size());
  EXPECT_FALSE(unique.contains("_"));
}

TEST(ParseDescription, ReadsNamesAndEveryKindOfCapability) {
  DescriptionFile file;
  file.names = "xt|xterm-like|X terminal";
  file.boolean("am").number("cols", 80).number("colors", 8);
  // Index 0 exists here because setting "am", which is position 1, has already made the list at
  // least two long.
  file.booleans[0] = 2;  // "bw": only the byte 1 sets a boolean
  // In 16 bits -1 is 0xFFFF, which marks the number as absent, while 0xFFFE below is an ordinary
  // value, 65534.
  file.number("lines", -1);
  file.number("it", 0xFFFE);  // stored as unsigned
  file.string("setaf", "\x1b[3%p1%dm").string("sgr0", "\x1b[m");
  file.offset("setab", 0xFFFE);  // present and empty
  file.offset("op", 0xFFFF);     // absent
  const TerminalDescription d = parse_ok(file);

  EXPECT_THAT(d.names, ElementsAre("xt", "xterm-like", "X terminal"));
  EXPECT_THAT(d.booleans, ElementsAre("am"));
  EXPECT_EQ(d.number("cols"), 80u);
  EXPECT_EQ(d.number("colors"), 8u);
  EXPECT_EQ(d.number("it"), 0xFFFEu);
  EXPECT_FALSE(d.number("lines").has_value());
  // string() gives a null pointer for an absent capability, so the pointer is asserted before it
  // is dereferenced.
  ASSERT_NE(d.string("setaf"), nullptr);
  EXPECT_EQ(*d.string("setaf"), "\x1b[3%p1%dm");
  EXPECT_EQ(*d.string("sgr0"), "\x1b[m");
  ASSERT_NE(d.string("setab"), nullptr);
  EXPECT_EQ(*d.string("setab"), "");
  EXPECT_FALSE(d.has_string("op"));
  // "setab" is present though empty, and presence is what color_count asks for, so the result is 8
  // and not 0.
  EXPECT_EQ(color_count(d), 8u);
}

// Magic 01036 selects 32-bit numbers. 0x12345 would not fit in 16 bits, and 0xFFFFFFFE shows that
// a value with the top bit set is kept as unsigned, with only -1 meaning absent.
TEST(ParseDescription, ThirtyTwoBitNumbers) {
  DescriptionFile file;
  file.magic = 01036;
  file.number("cols", 0x12345).number("lines", 0xFFFFFFFE).number("colors", -1);
  file.string("setaf", "a").string("setab", "b");
  const TerminalDescription d = parse_ok(file);
  EXPECT_EQ(d.number("cols"), 0x12345u);
  EXPECT_EQ(d.number("lines"), 0xFFFFFFFEu);
  EXPECT_FALSE(d.number("colors").has_value());
  EXPECT_EQ(color_count(d), 0u);  // -1 as a 32-bit value: absent
}

// With "ab" the names take 3 bytes, so 0, 1 and 2 booleans give totals of 3, 4 and 5, and the
// first and last need the padding byte. With "abc" the totals are 4, 5 and 6, and only the middle
// one does.
TEST(ParseDescription, AlignmentByteOnlyWhenNamesAndBooleansAreOdd) {
  for (std::string names : {"ab", "abc"}) {  // 3 or 4 bytes with the NUL
    for (int bools : {0, 1, 2}) {
      DescriptionFile file;
      file.names = names;
      file.booleans.assign(static_cast<std::size_t>(bools), 1);
      // The two bytes of 0x0102 differ, so a reader that is off by one byte gets another number.
      file.number("cols", 0x0102);
      const TerminalDescription d = parse_ok(file);
      EXPECT_EQ(d.number("cols"), 0x0102u) << names << " " << bools;
      EXPECT_EQ(d.booleans.size(), static_cast<std::size_t>(bools));
    }
  }
}

// A size of -1 is accepted for these four sections but not for the names, which
// RejectsMalformedFiles checks. The trailer must not leak into the result.
TEST(ParseDescription, SizesOfMinusOneCountAsZeroAndTrailingSectionsAreIgnored) {
  DescriptionFile file;
  file.bool_count = -1;
  file.num_count = -1;
  file.str_count = -1;
  file.table_size = -1;
  file.trailer = "\x01\x02garbage of an extended section";
  const TerminalDescription d = parse_ok(file);
  EXPECT_THAT(d.names, ElementsAre("test", "Test terminal"));
  EXPECT_THAT(d.booleans, IsEmpty());
  EXPECT_THAT(d.numbers, IsEmpty());
  EXPECT_THAT(d.strings, IsEmpty());
}

// 44, 39 and 414 are the limits themselves; one more of each is rejected in RejectsMalformedFiles.
// Offsets of 0xFFFE make the strings present without needing any table bytes.
TEST(ParseDescription, AcceptsTheLargestStandardSections) {
  DescriptionFile file;
  file.names = "";  // one NUL byte: a single empty name
  file.booleans.assign(44, 1);
  file.numbers.assign(39, 7);
  file.offsets.assign(414, 0xFFFE);
  const TerminalDescription d = parse_ok(file);
  EXPECT_THAT(d.names, ElementsAre(""));
  EXPECT_TRUE(d.booleans.contains("bw"));
  EXPECT_EQ(d.number("colors"), 7u);
  EXPECT_EQ(d.strings.size(), 414u);
  EXPECT_TRUE(d.has_string("box_chars_1"));
}

TEST(ParseDescription, AcceptsUtf8Names) {
  DescriptionFile file;
  file.names = "t\xC3\xA9rm|\xE2\x9C\x93";
  EXPECT_THAT(parse_ok(file).names, ElementsAre("t\xC3\xA9rm", "\xE2\x9C\x93"));
}

TEST(ParseDescription, RejectsMalformedFiles) {
  struct Case {
    const char* what;
    DescriptionFile file;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh file holding one string and applies a single kind of damage, so
  // the rejection can be put down to that change.
  auto add = [&](const char* what, auto change) {
    DescriptionFile file;
    file.string("setaf", "x");
    change(file);
    cases.push_back({what, file});
  };
  add("magic 0431", [](DescriptionFile& f) { f.magic = 0431; });
  add("magic 01037", [](DescriptionFile& f) { f.magic = 01037; });
  add("byte-swapped magic", [](DescriptionFile& f) { f.magic = 0x1A01; });
  add("names size -2", [](DescriptionFile& f) { f.names_size = -2; });
  add("boolean count -2", [](DescriptionFile& f) { f.bool_count = -2; });
  add("number count -2", [](DescriptionFile& f) { f.num_count = -2; });
  add("offset count -2", [](DescriptionFile& f) { f.str_count = -32768; });
  add("table size -2", [](DescriptionFile& f) { f.table_size = -2; });
  add("names size 0", [](DescriptionFile& f) { f.names_size = 0; });
  add("names size -1", [](DescriptionFile& f) { f.names_size = -1; });
  add("45 booleans", [](DescriptionFile& f) { f.booleans.assign(45, 0); });
  add("40 numbers", [](DescriptionFile& f) { f.numbers.assign(40, -1); });
  add("415 strings", [](DescriptionFile& f) { f.offsets.assign(415, 0xFFFF); });
  add("names not UTF-8", [](DescriptionFile& f) { f.names = "bad\xFF|name"; });
  add("names cut inside a character", [](DescriptionFile& f) { f.names = "t\xC3"; });
  add("names without NUL", [](DescriptionFile& f) {
    f.names = "test|";
    f.terminate_names = false;
  });
  add("offset past the table", [](DescriptionFile& f) { f.offset("sgr0", 200); });
  add("offset at the table end",
      [](DescriptionFile& f) { f.offset("sgr0", static_cast<std::uint16_t>(f.table.size())); });
  // The offset is taken before the table grows, so it points at the first appended byte. The
  // string thus starts inside the table and runs to its end without a NUL.
  add("string without NUL", [](DescriptionFile& f) {
    f.offset("sgr0", static_cast<std::uint16_t>(f.table.size()));
    f.table += "\x1b[m";
  });
  add("table shorter than its size", [](DescriptionFile& f) { f.table_size = 100; });
  // 400 is below the limit of 414, so the count itself is allowed and the lack of bytes has to be
  // noticed.
  add("offsets promised but missing", [](DescriptionFile& f) { f.str_count = 400; });
  // The later sections are emptied so that their bytes cannot be taken for the promised numbers.
  add("numbers promised but missing", [](DescriptionFile& f) {
    f.num_count = 39;
    f.offsets.clear();
    f.table.clear();
  });
  for (const Case& c : cases) {
    auto parsed = parse_description(c.file.bytes());
    EXPECT_FALSE(parsed.ok()) << c.what;
  }
  EXPECT_FALSE(parse_description("").ok());
  // The explicit length keeps the NUL in the string. The input ends inside the header, after the
  // magic and one size.
  EXPECT_FALSE(parse_description(std::string("\x1a\x01\x02\x00", 4)).ok());
}

TEST(ParseDescription, EveryTruncationIsAnError) {
  DescriptionFile file;
  file.magic = 01036;
  file.names = "trunc|truncated terminal";
  file.boolean("am").number("colors", 256);
  file.string("setaf", "\x1b[38;5;%p1%dm").string("op", "\x1b[39;49m");
  const std::string full = file.bytes();
  // The whole file must parse first, or the rejections in the loop would prove nothing. It has no
  // trailer, so each shorter prefix lacks something the reader needs.
  ASSERT_TRUE(parse_description(full).ok());
  for (std::size_t length = 0; length < full.size(); ++length) {
    // A copy of exactly `length` bytes, so that a read past the end is seen
    // by the address sanitizer.
    const std::string prefix = full.substr(0, length);
    EXPECT_FALSE(parse_description(prefix).ok()) << "length " << length;
  }
}

TEST(ParseDescription, CorruptedFilesAreReadOrRejectedWithinBounds) {
  DescriptionFile file;
  file.names = "fuzz|corrupted terminal";
  file.boolean("am").number("colors", 8).number("cols", 80);
  file.string("setaf", "\x1b[3%p1%dm").string("sgr0", "\x1b[m").string("op", "\x1b[39m");
  file.trailer = std::string("\x01\x00\x02\x00\x03\x00", 6);
  const std::string original = file.bytes();
  // The fixed seed makes the sequence repeatable, so a failing round can be run again. The
  // generator returns the upper 16 bits of its state because the low bits of such a generator
  // repeat after short cycles.
  std::uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::size_t accepted = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string bytes = original;
    // One to three positions are overwritten; a position may be hit twice or receive the byte it
    // already had.
    for (int flips = 1 + static_cast<int>(next() % 3); flips > 0; --flips) {
      bytes[next() % bytes.size()] = static_cast<char>(next() & 0xFF);
    }
    auto parsed = parse_description(bytes);
    // Rejection is a valid outcome here. Only accepted files have strings to check.
    if (!parsed.ok()) continue;
    ++accepted;
    for (const auto& [name, value] : parsed->strings) {
      // Every string lies inside the file.
      EXPECT_EQ(value.find('\0'), std::string::npos) << name;
      EXPECT_LE(value.size(), bytes.size()) << name;
    }
  }
  // If no round were accepted, the checks on the strings would have passed without running.
  EXPECT_GT(accepted, 0u);
}

TEST(BuiltinDescription, MinttyConsoleFallback) {
  const TerminalDescription d = builtin_description();
  EXPECT_THAT(d.names, ElementsAre("cygwin"));
  EXPECT_EQ(color_count(d), 8u);
  EXPECT_EQ(*d.string("sgr0"), "\x1b[0m");
  EXPECT_EQ(*d.string("bold"), "\x1b[1m");
  EXPECT_EQ(*d.string("setaf"), "\x1b[3%p1%dm");
  EXPECT_EQ(*d.string("setab"), "\x1b[4%p1%dm");
}

// The description is built up step by step: 16 is reported only once both strings exist, and
// clearing the numbers brings the result back to 0.
TEST(ColorCount, NeedsBothForegroundAndBackground) {
  TerminalDescription d;
  d.numbers.emplace("colors", 16);
  EXPECT_EQ(color_count(d), 0u);
  d.strings.emplace("setaf", "f");
  EXPECT_EQ(color_count(d), 0u);
  d.strings.emplace("setab", "b");
  EXPECT_EQ(color_count(d), 16u);
  d.numbers.clear();
  EXPECT_EQ(color_count(d), 0u);
}

}  // namespace
}  // namespace runner
