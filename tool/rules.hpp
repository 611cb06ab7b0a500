// The requirement-quality rules: each is a small pure function over one
// requirement title that returns a finding message when the title breaks the
// rule. Every rule has a stable criterion name (the `criterion` of a finding)
// and serves one criterion of the review rubric:
//
//   length              a title too short to state a promise: fewer than
//                       3 words (tokens holding a letter or digit) or fewer
//                       than 12 characters (code points, surrounding white
//                       space not counted). Serves "singular": a title that
//                       short names a topic, not a promise.
//   contains-and        the word "and" (any case, as a word of its own)
//                       with at least two words on each side, so that both
//                       sides can hold a clause of their own ("Load the
//                       manifest and emit the report"). Serves "atomic".
//                       "read and write files" is not flagged: one side is a
//                       single word, a list rather than two clauses.
//   multiple-sentences  a sentence end ('.', '!', '?') or a semicolon that is
//                       followed by more words; abbreviations ("e.g.", "etc.",
//                       "U.S.", single letters) do not end a sentence.
//                       Serves "singular".
//   vague-term          a word or phrase from a fixed list that no test can
//                       decide ("fast", "user-friendly", "appropriate",
//                       "etc", "as needed", ...). Serves "verifiable".
//   passive-voice       a form of "be" (is, are, was, were, be, been, being)
//                       followed, optionally after one "-ly" adverb, by a
//                       past participle: a word ending in "-ed" (not one of
//                       the few common words that only look like one, such as
//                       "need" or "speed") or a common irregular participle
//                       ("sent", "written", "shown", ...). Serves
//                       "active-voice".
//
// Words are the title's white-space separated tokens with surrounding
// punctuation removed, compared in ASCII lower case.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

using RuleCheck = std::optional<std::string> (*)(std::string_view title);

struct Rule {
  std::string_view criterion;
  RuleCheck check;
};

// all_rules: every rule, in the order findings are reported.
std::span<const Rule> all_rules();

std::optional<std::string> check_length(std::string_view title);
std::optional<std::string> check_contains_and(std::string_view title);
std::optional<std::string> check_multiple_sentences(std::string_view title);
std::optional<std::string> check_vague_term(std::string_view title);
std::optional<std::string> check_passive_voice(std::string_view title);

// title_words splits a title into its words: white-space separated tokens,
// leading and trailing punctuation removed, ASCII lower case; tokens with no
// letter or digit are dropped.
std::vector<std::string> title_words(std::string_view title);

}  // namespace tool
