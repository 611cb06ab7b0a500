/*
 * Runs sample titles through the title rules and checks both whether a finding comes back and what
 * its message says. Each RuleCase row carries a criterion, a title and the expected outcome; one
 * parameterised test body finds the rule by name in all_rules() and calls its function pointer, so
 * the table of rules is exercised along with the checks. The rule names with their order, and
 * title_words, have tests of their own.
 */
#include "tool/rules.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tool {
namespace {

using ::testing::HasSubstr;

// The reference is to the element the span views, not to the local span, so it lasts as long as
// the array behind all_rules(). A misspelt criterion throws with its name, which fails that test
// instead of dereferencing the end iterator.
const Rule& rule_named(std::string_view criterion) {
  std::span<const Rule> rules = all_rules();
  auto it = std::find_if(rules.begin(), rules.end(),
                         [&](const Rule& r) { return r.criterion == criterion; });
  if (it == rules.end()) throw std::runtime_error("no rule " + std::string(criterion));
  return *it;
}

// ElementsAre compares count, order and spelling, so adding, renaming or moving a rule needs a
// matching change here.
TEST(Rules, StableNamesInReportOrder) {
  std::vector<std::string_view> names;
  for (const Rule& rule : all_rules()) names.push_back(rule.criterion);
  EXPECT_THAT(names, ::testing::ElementsAre("length", "contains-and", "multiple-sentences",
                                            "vague-term", "passive-voice"));
}

// The views point at string literals, which outlive the run; a row built from a temporary
// std::string would dangle by the time its test starts.
struct RuleCase {
  std::string_view criterion;
  std::string_view title;
  bool finding;
  std::string_view message_part;  // checked when a finding is expected
};

class RuleCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleCases, FlagsExactlyTheTitlesThatBreakTheRule) {
  const RuleCase& c = GetParam();
  std::optional<std::string> message = rule_named(c.criterion).check(c.title);
  // Generated test names end in a row index, so the criterion and title are streamed to identify
  // the failing row.
  EXPECT_EQ(message.has_value(), c.finding) << c.criterion << " on \"" << c.title << "\"";
  // EXPECT_EQ does not stop the test, so an absent message must be ruled out before it is
  // dereferenced.
  if (message && c.finding) {
    EXPECT_THAT(*message, HasSubstr(std::string(c.message_part)));
  }
}

// "Do it now" has three words but 9 characters, and "- - - go - -" has 12 characters but one word,
// so each limit is tested alone. "Log all errors" passes with exactly three words.
INSTANTIATE_TEST_SUITE_P(
    Length, RuleCases,
    ::testing::Values(RuleCase{"length", "go", true, "title is too short to state a promise"},
                      RuleCase{"length", "", true, "too short"},
                      RuleCase{"length", "Log all errors", false, ""},
                      RuleCase{"length", "Log errors", true, "too short"},  // two words
                      RuleCase{"length", "Do it now", true, "too short"},   // 9 characters
                      RuleCase{"length", "- - - go - -", true,
                               "too short"},  // punctuation is no word
                      RuleCase{"length", "  Reject  empty ids  ", false, ""},
                      RuleCase{"length", "Authenticate the user via password", false, ""}));

// "Show the name and the address" has three words before "and" and two after, yet expects no
// finding, so a bare count of two words a side does not satisfy this table. "brand", "andesite"
// and "command-and-control" check that only a separate word counts.
INSTANTIATE_TEST_SUITE_P(
    ContainsAnd, RuleCases,
    ::testing::Values(
        RuleCase{"contains-and", "Load the manifest and emit the report", true, "\"and\""},
        RuleCase{"contains-and", "Load the manifest AND emit the report", true, "\"and\""},
        RuleCase{"contains-and", "Load the manifest, and emit the report", true, "\"and\""},
        RuleCase{"contains-and", "Read and write manifest files", false, ""},  // a list
        RuleCase{"contains-and", "Show the name and the address", false, ""},  // two objects
        RuleCase{"contains-and", "Parse the manifest and report", false, ""},
        RuleCase{"contains-and", "Store the brand name of the andesite", false, ""},
        RuleCase{"contains-and", "Close the command-and-control channel on exit", false, ""},
        RuleCase{"contains-and", "Authenticate the user via password", false, ""}));

// The negative rows hold stops that end no sentence: one with nothing after it, abbreviations, an
// ellipsis and the dots inside "1.2.3".
INSTANTIATE_TEST_SUITE_P(
    MultipleSentences, RuleCases,
    ::testing::Values(
        RuleCase{"multiple-sentences", "Load the manifest. Emit the report.", true,
                 "more than one sentence"},
        RuleCase{"multiple-sentences", "Load the manifest; emit the report", true, "sentence"},
        RuleCase{"multiple-sentences", "Reject the request! Log the reason", true, "sentence"},
        RuleCase{"multiple-sentences", "Is the id unique? Reject duplicates", true, "sentence"},
        RuleCase{"multiple-sentences", "Emit the report.", false, ""},
        RuleCase{"multiple-sentences", "Use a default, e.g. the user name", false, ""},
        RuleCase{"multiple-sentences", "Accept TOML, JSON etc. as input", false, ""},
        RuleCase{"multiple-sentences", "Wait... then retry the request", false, ""},
        RuleCase{"multiple-sentences", "Read version 1.2.3 of the schema", false, ""}));

// Two vague terms in one title give a single message quoting both in lower case. "breakfast"
// contains "fast" but must not match, as terms are compared as whole words.
INSTANTIATE_TEST_SUITE_P(
    VagueTerm, RuleCases,
    ::testing::Values(RuleCase{"vague-term", "Respond fast to every request", true, "\"fast\""},
                      RuleCase{"vague-term", "Provide a user-friendly login page", true,
                               "\"user-friendly\""},
                      RuleCase{"vague-term", "Retry the request as needed", true, "\"as needed\""},
                      RuleCase{"vague-term", "Accept TOML, JSON, etc.", true, "\"etc\""},
                      RuleCase{"vague-term", "Log Appropriate details, quickly", true,
                               "\"appropriate\", \"quickly\""},
                      RuleCase{"vague-term", "Respond within 200 ms to every request", false, ""},
                      RuleCase{"vague-term", "Store the breakfast menu", false, ""},
                      RuleCase{"vague-term", "Authenticate the user via password", false, ""}));

// The message quotes the phrase from the form of "be" through the participle, including an adverb
// between them. "is speed" guards the exceptions to the "-ed" ending.
INSTANTIATE_TEST_SUITE_P(
    PassiveVoice, RuleCases,
    ::testing::Values(
        RuleCase{"passive-voice", "The report is generated on exit", true, "(\"is generated\")"},
        RuleCase{"passive-voice", "Passwords are stored hashed", true, "\"are stored\""},
        RuleCase{"passive-voice", "Every error must be logged", true, "\"be logged\""},
        RuleCase{"passive-voice", "The file is automatically removed", true,
                 "\"is automatically removed\""},
        RuleCase{"passive-voice", "The report was sent to the user", true, "\"was sent\""},
        RuleCase{"passive-voice", "The tool generates the report", false, ""},
        RuleCase{"passive-voice", "The report is ready before exit", false, ""},
        RuleCase{"passive-voice", "The first goal is speed for large files", false, ""},
        RuleCase{"passive-voice", "Authenticate the user via password", false, ""}));

// "--" and "..." hold no letter or digit, so they vanish instead of leaving empty words.
TEST(TitleWords, DropsPunctuationAndLowersCase) {
  EXPECT_THAT(title_words("  Load, the \"Manifest\" -- and ... emit!  "),
              ::testing::ElementsAre("load", "the", "manifest", "and", "emit"));
}

}  // namespace
}  // namespace tool
