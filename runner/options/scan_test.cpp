#include "runner/options/scan.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runner {
namespace {

using Args = std::vector<std::string>;

// A small table with every kind and every name shape.
constexpr OptionSpec kSampleOptions[] = {
    {"a", "alpha", "Alpha flag", "", OptionKind::Flag},
    {"b", "beta", "Beta value", "B", OptionKind::Value},
    {"", "gamma", "Gamma values", "G", OptionKind::RepeatableValue},
    {"", "delta", "Delta flag", "", OptionKind::Flag},
    {"Z", "", "Z value", "Z", OptionKind::Value},
};
constexpr OptionTable kSampleTable{kSampleOptions};

OptionTable sample_table() {
  return kSampleTable;
}

OptionMatches scan_ok(const Args& args) {
  auto result = scan_options(sample_table(), args);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
  if (!result.ok()) return scan_options(sample_table(), {}).value();
  return std::move(result).value();
}

TEST(ScanOptions, FreeArgumentsAndTheEndOfOptions) {
  const OptionMatches m = scan_ok({"x", "-a", "", "-", "y", "--", "-b", "--alpha", "--"});
  EXPECT_TRUE(m.occurred("alpha"));
  EXPECT_FALSE(m.occurred("beta"));
  EXPECT_EQ(m.free_args(), (Args{"x", "", "-", "y", "-b", "--alpha", "--"}));
}

TEST(ScanOptions, ShortAndLongNamesReachTheSameEntry) {
  const OptionMatches m = scan_ok({"--beta", "v"});
  EXPECT_TRUE(m.occurred("b"));
  EXPECT_TRUE(m.occurred("beta"));
  EXPECT_EQ(m.value("b"), "v");
  EXPECT_EQ(m.value("beta"), "v");
  EXPECT_EQ(m.count("alpha"), 0u);
  EXPECT_EQ(m.value("alpha"), std::nullopt);
  EXPECT_EQ(m.value("gamma"), std::nullopt);
  EXPECT_TRUE(m.values("gamma").empty());
}

TEST(ScanOptions, ValuesInEveryForm) {
  struct Case {
    Args args;
    std::string option;
    std::vector<std::string> values;
  };
  const std::vector<Case> cases = {
      {{"-b", "v"}, "beta", {"v"}},
      {{"-bv"}, "beta", {"v"}},
      {{"-abv"}, "beta", {"v"}},
      {{"-ba"}, "beta", {"a"}},  // the rest of a group is the value
      {{"-ab", "--alpha"}, "beta", {"--alpha"}},
      {{"--beta=x=y"}, "beta", {"x=y"}},
      {{"--beta="}, "beta", {""}},
      {{"--beta", "--alpha"}, "beta", {"--alpha"}},
      {{"--beta", ""}, "beta", {""}},
      {{"--b=v"}, "beta", {"v"}},  // a one-byte long name is the short option
      {{"--Z=v"}, "Z", {"v"}},
      {{"--Z", "v"}, "Z", {"v"}},
      {{"-Zv"}, "Z", {"v"}},
      {{"--gamma", "1", "x", "--gamma=2", "--gamma", "-a"}, "gamma", {"1", "2", "-a"}},
  };
  for (const auto& c : cases) {
    auto result = scan_options(sample_table(), c.args);
    ASSERT_TRUE(result.ok()) << c.args[0] << ": " << result.error().message();
    EXPECT_EQ(result.value().values(c.option), c.values) << c.args[0];
  }
}

TEST(ScanOptions, GroupedFlagsAndOneByteLongNames) {
  const OptionMatches grouped = scan_ok({"-a", "--delta"});
  EXPECT_TRUE(grouped.occurred("a"));
  EXPECT_TRUE(grouped.occurred("delta"));
  const OptionMatches dashed = scan_ok({"--a"});
  EXPECT_TRUE(dashed.occurred("alpha"));
  EXPECT_TRUE(dashed.free_args().empty());
  // "-ab v": a flag and a value option in one group.
  const OptionMatches both = scan_ok({"-ab", "v", "w"});
  EXPECT_TRUE(both.occurred("alpha"));
  EXPECT_EQ(both.value("beta"), "v");
  EXPECT_EQ(both.free_args(), Args{"w"});
}

TEST(ScanOptions, Errors) {
  struct Case {
    Args args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "Unrecognized option: 'bogus'"},
      {{"-ax"}, "Unrecognized option: 'x'"},
      {{"-xa"}, "Unrecognized option: 'x'"},
      {{"--Alpha"}, "Unrecognized option: 'Alpha'"},  // letter case counts
      {{"--alph"}, "Unrecognized option: 'alph'"},    // no abbreviations
      {{"--x"}, "Unrecognized option: 'x'"},
      {{"--=v"}, "Unrecognized option: ''"},
      {{"--bogus=1"}, "Unrecognized option: 'bogus'"},
      {{"-\xC3\xA9"}, "Unrecognized option: '\xC3\xA9'"},  // one character, two bytes
      {{"-A"}, "Unrecognized option: 'A'"},
      {{"-b"}, "Argument to option 'b' missing"},
      {{"-ab"}, "Argument to option 'b' missing"},
      {{"--beta"}, "Argument to option 'beta' missing"},
      {{"--b"}, "Argument to option 'b' missing"},
      {{"--gamma"}, "Argument to option 'gamma' missing"},
      {{"x", "-Z"}, "Argument to option 'Z' missing"},
      {{"--alpha=1"}, "Option 'alpha' does not take an argument"},
      {{"--a=1"}, "Option 'a' does not take an argument"},
      {{"--delta="}, "Option 'delta' does not take an argument"},
      {{"-a", "--alpha"}, "Option 'alpha' given more than once"},
      {{"-aa"}, "Option 'alpha' given more than once"},
      {{"-Z1", "-Z", "2"}, "Option 'Z' given more than once"},
      {{"--beta=1", "-b2"}, "Option 'beta' given more than once"},
      // Duplicates are found after the scan, in table order.
      {{"--delta", "--delta", "-a", "-a"}, "Option 'alpha' given more than once"},
      {{"-a", "-a", "--bogus"}, "Unrecognized option: 'bogus'"},
      {{"-a", "-a", "-b"}, "Argument to option 'b' missing"},
  };
  for (const auto& c : cases) {
    auto result = scan_options(sample_table(), c.args);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
  }
}

// A group of short options is split into characters, not bytes: the unknown
// name in the message is one whole character of one to four bytes. A byte
// that cannot start a character (only possible in input the program rejects
// before scanning, as it is not valid text) counts as one character.
TEST(ScanOptions, ShortGroupsSplitAtCharacters) {
  struct Case {
    Args args;
    std::string name;
  };
  const std::vector<Case> cases = {
      {{"-a\xC3\xA9"
        "a"},
       "\xC3\xA9"},
      {{"-\xE2\x82\xAC"}, "\xE2\x82\xAC"},
      {{"-\xF0\x9F\x98\x80"
        "a"},
       "\xF0\x9F\x98\x80"},
      {{"-\xE2\x82"}, "\xE2\x82"},  // cut short by the end of the argument
      {{"-\x80\x80"}, "\x80"},
      {{"-\xC0\x80"}, "\xC0"},
      {{"-\xF8\x80\x80\x80"}, "\xF8"},
      {{"-\xFF"
        "a"},
       "\xFF"},
  };
  for (const auto& c : cases) {
    auto result = scan_options(sample_table(), c.args);
    ASSERT_FALSE(result.ok()) << c.args[0];
    EXPECT_EQ(result.error().code, ScanError::Code::UnrecognizedOption) << c.args[0];
    EXPECT_EQ(result.error().name, c.name) << c.args[0];
  }
  // The value of an option in a group starts after a whole character.
  const OptionMatches m = scan_ok({"-b\xE2\x82\xAC"});
  EXPECT_EQ(m.value("beta"), "\xE2\x82\xAC");
}

TEST(ScanOptions, RepeatableValuesAreNoDuplicates) {
  const OptionMatches m = scan_ok({"--gamma", "a", "--gamma", "a"});
  EXPECT_EQ(m.count("gamma"), 2u);
  EXPECT_EQ(m.value("gamma"), "a");
}

// --- layout ----------------------------------------------------------------

// flag: an entry that views its texts; the texts must outlive its use.
OptionSpec flag(std::string_view long_name, std::string_view description) {
  return {"", long_name, description, "", OptionKind::Flag};
}

std::string block_of(const OptionSpec& entry) {
  return format_option_block(OptionTable(std::span(&entry, 1)), 0);
}

const std::string kIndent(24, ' ');
// "    --ff " padded to the description column.
const std::string kFF = "    --ff" + std::string(16, ' ');

TEST(FormatOptionHelp, TheDescriptionColumn) {
  // Without short names in the table there is no short-name column: the
  // text before the description is 4 + 2 + name + 1 bytes.
  EXPECT_EQ(block_of(flag("abcdefghijklmno", "Desc")),  // 22 bytes: padded by two
            "    --abcdefghijklmno   Desc");
  EXPECT_EQ(block_of(flag("abcdefghijklmnop", "Desc")),  // 23 bytes: padded by one
            "    --abcdefghijklmnop  Desc");
  EXPECT_EQ(block_of(flag("abcdefghijklmnopq", "Desc")),  // 24 bytes: next line
            "    --abcdefghijklmnopq \n" + kIndent + "Desc");
  EXPECT_EQ(block_of({"", "vv", "Desc", "HINT", OptionKind::Value}),
            "    --vv HINT" + std::string(11, ' ') + "Desc");
  EXPECT_EQ(block_of({"", "long-value", "Desc", "n_threads_hint", OptionKind::Value}),
            "    --long-value n_threads_hint\n" + kIndent + "Desc");
  // A hint is only written for options that take a value.
  EXPECT_EQ(block_of({"", "flag", "Desc", "IGNORED", OptionKind::Flag}),
            "    --flag              Desc");
}

TEST(FormatOptionHelp, ShortNameColumn) {
  const OptionSpec entries[] = {
      {"h", "help", "Help", "", OptionKind::Flag},
      {"", "list", "List", "", OptionKind::Flag},
      {"Z", "", "Zed", "unstable-options", OptionKind::Value},
      {"Q", "", "Queue", "", OptionKind::Flag},
  };
  const OptionTable table(entries);
  EXPECT_EQ(format_option_block(table, 0), "    -h, --help          Help");
  EXPECT_EQ(format_option_block(table, 1), "        --list          List");
  EXPECT_EQ(format_option_block(table, 2), "    -Z unstable-options Zed");  // 23 bytes
  EXPECT_EQ(format_option_block(table, 3), "    -Q                  Queue");
}

TEST(FormatOptionHelp, WrapsAtFiftyFourBytes) {
  const std::string word = "wxyz";
  std::string line54;  // eleven four-byte words: 11 * 4 + 10 = 54 bytes
  for (int i = 0; i < 11; ++i) line54 += (i ? " " : "") + word;
  ASSERT_EQ(line54.size(), 54u);

  EXPECT_EQ(block_of(flag("ff", line54)), kFF + line54);
  EXPECT_EQ(block_of(flag("ff", line54 + " a")), kFF + line54 + "\n" + kIndent + "a");
  // A one-byte word joins a 52-byte row (making 54) but not a 53-byte one.
  const std::string word52(52, 'r');
  const std::string word53(53, 'r');
  EXPECT_EQ(block_of(flag("ff", word52 + " a")), kFF + word52 + " a");
  EXPECT_EQ(block_of(flag("ff", word53 + " a")), kFF + word53 + "\n" + kIndent + "a");
  const std::string word54(54, 'w');
  EXPECT_EQ(block_of(flag("ff", word54)), kFF + word54);
  EXPECT_EQ(block_of(flag("ff", "a " + word54)), kFF + "a\n" + kIndent + word54);
  // A word longer than a row stands alone and is never broken.
  const std::string word60(60, 'l');
  EXPECT_EQ(block_of(flag("ff", "short " + word60 + " end")),
            kFF + "short\n" + kIndent + word60 + "\n" + kIndent + "end");
  EXPECT_EQ(block_of(flag("ff", word60)), kFF + word60);
}

TEST(FormatOptionHelp, DescriptionLinesAndWhiteSpace) {
  // Lines are filled on their own; empty lines vanish; runs of white space
  // shrink to one space; white space around the whole text is dropped.
  EXPECT_EQ(block_of(flag("ff", "\n  First   line,\tone.\n\n\n   second\n   \n")),
            kFF + "First line, one.\n" + kIndent + "second");
  EXPECT_EQ(block_of(flag("ff", "a\nb")), kFF + "a\n" + kIndent + "b");
  // No words at all: the padded header alone.
  EXPECT_EQ(block_of(flag("ff", " \n ")), kFF);
}

TEST(FormatOptionHelp, WholeText) {
  const OptionSpec entries[] = {
      {"q", "quiet", "Quiet", "", OptionKind::Flag},
      {"", "skip", "Skip", "FILTER", OptionKind::RepeatableValue},
  };
  const OptionTable table(entries);
  EXPECT_EQ(format_option_help(table, "Usage: p [OPTIONS]"),
            "Usage: p [OPTIONS]\n"
            "\n"
            "Options:\n"
            "    -q, --quiet         Quiet\n"
            "        --skip FILTER   Skip\n");
  EXPECT_EQ(format_option_help(OptionTable(), "B"), "B\n\nOptions:\n\n");
}

}  // namespace
}  // namespace runner
