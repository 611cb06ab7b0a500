/*
 * Judges a requirement title by five independent rules, each a pure function that returns a
 * message or nullopt. Most rules work on title_words, which cuts the title at white space, strips
 * outer punctuation and lowers the case, so the word lists can be compared exactly. The sentence
 * rule reads the raw tokens instead, because it needs the punctuation that title_words removes.
 * all_rules puts the rules in a fixed order together with the names that reports show as the
 * criterion.
 */
#include "tool/rules.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace tool {
namespace {

// Explicit ranges do not depend on the locale and are defined for negative char values, on which
// std::isalpha has undefined behaviour.
bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The four ranges are the printable ASCII characters left over once letters, digits and the space
// are taken out.
bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// A letter or digit: ASCII ones, and any byte of a non-ASCII character (the
// rules make no claims about other scripts beyond counting them as text).
bool is_wordish(char c) {
  // The cast matters where char is signed: bytes from 0x80 up are negative there, and the
  // comparison would never hold.
  return is_ascii_alpha(c) || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
}

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass through untouched and
// the length stays the same.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The tokens are views into the title, so the title's storage must outlive them. An empty or blank
// title gives no tokens.
std::vector<std::string_view> raw_tokens(std::string_view title) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < title.size()) {
    while (i < title.size() && text::is_ascii_space(title[i])) ++i;
    std::size_t start = i;
    while (i < title.size() && !text::is_ascii_space(title[i])) ++i;
    // After trailing white space start equals i; the check keeps an empty token out.
    if (i > start) out.push_back(title.substr(start, i - start));
  }
  return out;
}

// Strips the ends only: "(user-friendly)," becomes "user-friendly" with its hyphen kept, and "--"
// becomes empty.
std::string_view strip_punct(std::string_view token) {
  while (!token.empty() && is_ascii_punct(token.front())) token.remove_prefix(1);
  while (!token.empty() && is_ascii_punct(token.back())) token.remove_suffix(1);
  return token;
}

bool has_wordish(std::string_view s) {
  return std::any_of(s.begin(), s.end(), is_wordish);
}

// Accepts hyphens, so "re-used" passes, while a digit, an apostrophe or a non-ASCII byte makes the
// answer false.
bool letters_only(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_alpha(c) || c == '-'; });
}

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size is compared first, since the subtraction would wrap around for a word shorter than
  // the suffix and substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Compares exactly against lists kept in lower case, so the caller must pass a lowered word. N is
// deduced, which lets lists of different lengths share this function.
template <std::size_t N>
bool one_of(std::string_view word, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// Joins the half-open range from `from` up to but not including `to`.
std::string join(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out.push_back(' ');
    out += words[i];
  }
  return out;
}

// --- length ---------------------------------------------------------------

constexpr std::size_t kMinWords = 3;
// Both minimums must be met: "Log me in" has three words but only 9 characters and is reported,
// while "Log all users" has three words and 13 characters and passes.
constexpr std::size_t kMinCharacters = 12;

// Counts the bytes that begin a UTF-8 character, so a two-byte letter such as "é" counts once and
// accented titles get no advantage in length.
std::size_t code_points(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return !text::is_continuation_byte(static_cast<unsigned char>(c));
  }));
}

// --- contains-and ---------------------------------------------------------

// Words that start a noun phrase: after "and" they join two objects of one
// clause ("the name and the address"), not two clauses.
constexpr std::string_view kDeterminers[] = {
    "a",    "an",    "the",   "its",  "their", "his", "her", "our",  "your", "my",   "this",
    "that", "these", "those", "each", "every", "all", "any", "some", "no",   "both", "either"};

// --- multiple-sentences ---------------------------------------------------

constexpr std::string_view kAbbreviations[] = {
    "etc", "vs", "approx", "incl", "cf", "eg",  "ie",   "no",  "nr",  "fig", "mr",  "mrs",
    "ms",  "dr", "st",     "jr",   "sr", "esp", "resp", "min", "max", "ca",  "ver", "vol"};

// Closing quotes and brackets are peeled off first, so that the mark beneath them decides:
// `done.")` is judged as "done." and ends a sentence. A semicolon, "!" or "?" is enough alone; a
// full stop must also pass the checks on the word before it.
bool ends_sentence(std::string_view token) {
  while (!token.empty() && (token.back() == '"' || token.back() == '\'' || token.back() == ')' ||
                            token.back() == ']')) {
    token.remove_suffix(1);
  }
  if (token.empty()) return false;
  char last = token.back();
  if (last == ';' || last == '!' || last == '?') return true;
  if (last != '.') return false;
  // Leading punctuation goes as well, so "(approx." leaves "approx", which the abbreviation list
  // then recognises.
  std::string_view stem = token.substr(0, token.size() - 1);
  while (!stem.empty() && is_ascii_punct(stem.front())) stem.remove_prefix(1);
  if (stem.empty() || !has_wordish(stem)) return false;        // "...", "-."
  if (stem.find('.') != std::string_view::npos) return false;  // "e.g.", "U.S.", "1.2."
  if (stem.size() == 1) return false;                          // initials: "A."
  return !one_of(lower(stem), kAbbreviations);
}

// --- vague-term -----------------------------------------------------------

constexpr std::string_view kVagueWords[] = {"fast",
                                            "faster",
                                            "quick",
                                            "quickly",
                                            "easy",
                                            "easily",
                                            "simple",
                                            "intuitive",
                                            "user-friendly",
                                            "appropriate",
                                            "appropriately",
                                            "adequate",
                                            "adequately",
                                            "efficient",
                                            "efficiently",
                                            "robust",
                                            "flexible",
                                            "seamless",
                                            "seamlessly",
                                            "reasonable",
                                            "reasonably",
                                            "sufficient",
                                            "sufficiently",
                                            "etc",
                                            "optimal",
                                            "optimally",
                                            "nice",
                                            "good",
                                            "better",
                                            "normally",
                                            "usually",
                                            "various",
                                            "several",
                                            "many",
                                            "and/or",
                                            "state-of-the-art",
                                            "user-friendliness"};

// Matched word by word after title_words has split them, so case, spacing and punctuation between
// the words make no difference.
constexpr std::string_view kVaguePhrases[] = {"as needed",   "as appropriate",     "as required",
                                              "if possible", "if necessary",       "where possible",
                                              "and so on",   "as soon as possible"};

// --- passive-voice --------------------------------------------------------

constexpr std::string_view kBeForms[] = {"is", "are", "was", "were", "be", "been", "being"};

// Words that end in "-ed" without being past participles.
constexpr std::string_view kNotParticiples[] = {
    "need",  "speed", "exceed", "succeed", "proceed", "embed", "feed",   "seed",    "bleed",
    "breed", "weed",  "shred",  "hundred", "sacred",  "naked", "wicked", "kindred", "indeed"};

// Mostly forms that the "-ed" test cannot recognise. "led" and "fed" do have the ending, but are
// too short for the four-letter minimum in is_participle.
constexpr std::string_view kIrregularParticiples[] = {
    "sent",   "spent",  "built",     "kept",      "held",       "sold",      "told",    "found",
    "made",   "done",   "given",     "taken",     "written",    "shown",     "known",   "seen",
    "chosen", "hidden", "driven",    "broken",    "spoken",     "frozen",    "stolen",  "thrown",
    "drawn",  "begun",  "run",       "read",      "set",        "put",       "left",    "lost",
    "paid",   "said",   "bought",    "caught",    "taught",     "thought",   "brought", "sought",
    "got",    "gotten", "forbidden", "forgotten", "overridden", "rewritten", "undone",  "withheld",
    "bound",  "led",    "fed",       "met",       "meant",      "dealt",     "felt",    "struck",
    "stuck",  "shut"};

// Expects a lowered word. The irregular list is asked first; after it, "used" passes by its ending
// and "need" is turned away by kNotParticiples.
bool is_participle(std::string_view word) {
  if (!letters_only(word)) return false;
  if (one_of(word, kIrregularParticiples)) return true;
  return word.size() >= 4 && ends_with(word, "ed") && !one_of(word, kNotParticiples);
}

}  // namespace

// "Load (the) file -- NOW!" gives load, the, file, now. The words are lowered copies, so unlike
// raw tokens they do not depend on the title's storage.
std::vector<std::string> title_words(std::string_view title) {
  std::vector<std::string> out;
  for (std::string_view token : raw_tokens(title)) {
    std::string_view word = strip_punct(token);
    // Drops tokens that were nothing but punctuation, so a free-standing dash neither counts
    // towards the length nor separates neighbouring words in the other rules.
    if (has_wordish(word)) out.push_back(lower(word));
  }
  return out;
}

std::optional<std::string> check_length(std::string_view title) {
  // Only the outer white space is trimmed; spaces between words count as characters.
  if (title_words(title).size() < kMinWords ||
      code_points(text::trim_ascii_space(title)) < kMinCharacters) {
    return std::string("title is too short to state a promise");
  }
  return std::nullopt;
}

std::optional<std::string> check_contains_and(std::string_view title) {
  std::vector<std::string> words = title_words(title);
  // The bounds demand two words on each side of "and", so "Save and load files" is not reported.
  // They also keep words[i + 1] in range, and adding to i avoids the wrap-around that size() - 2
  // would have on short titles.
  for (std::size_t i = 2; i + 2 < words.size(); ++i) {
    // In "Store the name and the address" the determiner after "and" marks a second object, so the
    // search moves on to any later "and".
    if (words[i] == "and" && !one_of(std::string_view(words[i + 1]), kDeterminers)) {
      return std::string("title joins two promises with \"and\"; each can pass or fail alone");
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_multiple_sentences(std::string_view title) {
  std::vector<std::string_view> tokens = raw_tokens(title);
  // The last token is left out because a mark at the very end closes the title without starting
  // another sentence.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!ends_sentence(tokens[i])) continue;
    // A mark counts only if a letter, digit or non-ASCII character follows somewhere: "Save the
    // file. Close it" is reported, "Stop the job! --" is not.
    bool more_text =
        std::any_of(tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, tokens.end(), has_wordish);
    if (more_text) return std::string("title holds more than one sentence");
  }
  return std::nullopt;
}

std::optional<std::string> check_vague_term(std::string_view title) {
  std::vector<std::string> words = title_words(title);
  // Holds views into the constant tables, not into words, so they stay valid while the message is
  // built. Terms stand in the order of their first appearance, phrases ahead of single words at
  // the same position.
  std::vector<std::string_view> found;
  auto add = [&](std::string_view term) {
    if (std::find(found.begin(), found.end(), term) == found.end()) found.push_back(term);
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (std::string_view phrase : kVaguePhrases) {
      std::vector<std::string> parts = title_words(phrase);
      // The length check must come first, since std::equal reads as many words as the phrase has
      // parts.
      if (i + parts.size() <= words.size() &&
          std::equal(parts.begin(), parts.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) {
        add(phrase);
      }
    }
    for (std::string_view word : kVagueWords) {
      // Whole words only, so "breakfast" does not match "fast".
      if (words[i] == word) add(word);
    }
  }
  if (found.empty()) return std::nullopt;
  // "Respond fast, if possible, and fast" ends its message with "fast", "if possible": the
  // repeated word is listed once.
  std::string message = "title uses vague wording that no test can decide:";
  for (std::size_t i = 0; i < found.size(); ++i) {
    message += i == 0 ? " \"" : ", \"";
    message += found[i];
    message += '"';
  }
  return message;
}

// Reports the first form of "be" that is followed by a participle, with at most one "-ly" word
// between them. Any other word in between, as in "is not saved", prevents a match.
std::optional<std::string> check_passive_voice(std::string_view title) {
  std::vector<std::string> words = title_words(title);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (!one_of(std::string_view(words[i]), kBeForms)) continue;
    std::size_t j = i + 1;
    // For "is automatically saved" j moves on to "saved". Requiring j + 1 to be in range keeps
    // words[j] valid after the step.
    if (j + 1 < words.size() && letters_only(words[j]) && ends_with(words[j], "ly") &&
        !is_participle(words[j])) {
      ++j;
    }
    if (is_participle(words[j])) {
      // join excludes its end, so j + 1 brings the participle into the quotation along with a
      // skipped adverb.
      return "title is in the passive voice (\"" + join(words, i, j + 1) + "\"); name who acts";
    }
  }
  return std::nullopt;
}

std::span<const Rule> all_rules() {
  // Static storage keeps the returned span valid after the call. The order here is the order of
  // findings within one requirement, and the array size must grow with each added rule.
  static constexpr std::array<Rule, 5> kRules = {{
      {"length", check_length},
      {"contains-and", check_contains_and},
      {"multiple-sentences", check_multiple_sentences},
      {"vague-term", check_vague_term},
      {"passive-voice", check_passive_voice},
  }};
  return kRules;
}

}  // namespace tool
