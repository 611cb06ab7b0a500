/*
 * Checks the two quoting functions against a table of inputs and the writer against one nested
 * document. A second JSON library, nlohmann, confirms that the results parse, so the expected
 * texts are not the sole measure.
 */
#include "tool/json_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tool {
namespace {

// Both expected texts include the surrounding quotes. They differ just where the input holds a
// character that can hide or reorder text.
struct QuoteCase {
  std::string_view input;
  std::string_view json;     // json_quote
  std::string_view display;  // data_quote
};

class QuoteCases : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteCases, EscapesWhatMustBeEscaped) {
  const QuoteCase& c = GetParam();
  EXPECT_EQ(json_quote(c.input), c.json);
  EXPECT_EQ(data_quote(c.input), c.display);
  // Whatever went in, both forms are valid JSON strings.
  EXPECT_TRUE(nlohmann::json::accept(json_quote(c.input)));
  EXPECT_TRUE(nlohmann::json::accept(data_quote(c.input)));
}

// The input with the zero byte needs its explicit length 4, or the view would end before the first
// byte. Some literals are split before a b or B, because a hex escape would otherwise take that
// letter as another digit. The truncated E2 82 gives one U+FFFD, while in ED A0 80 no byte can
// join the one before it, which gives three.
INSTANTIATE_TEST_SUITE_P(
    All, QuoteCases,
    ::testing::Values(
        QuoteCase{"plain", "\"plain\"", "\"plain\""}, QuoteCase{"", "\"\"", "\"\""},
        QuoteCase{"a\"b\\c/", R"("a\"b\\c/")", R"("a\"b\\c/")"},
        QuoteCase{"\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
        QuoteCase{std::string_view("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")",
                  R"("\u0000\u0001\u001f\u007f")"},
        QuoteCase{"\xC2\x85", R"("\u0085")", R"("\u0085")"},  // C1 next line
        QuoteCase{"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
                  "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        // Line separator, right-to-left override, byte-order mark: shown by data_quote.
        QuoteCase{"a\xE2\x80\xA8"
                  "b",
                  "\"a\xE2\x80\xA8"
                  "b\"",
                  R"("a\u2028b")"},
        QuoteCase{"\xE2\x80\xAEtxt", "\"\xE2\x80\xAEtxt\"", R"("\u202etxt")"},
        QuoteCase{"\xEF\xBB\xBFx", "\"\xEF\xBB\xBFx\"", R"("\ufeffx")"},
        // Ill-formed input: one U+FFFD per maximal ill-formed subsequence.
        QuoteCase{"A\xFF"
                  "B",
                  "\"A\xEF\xBF\xBD"
                  "B\"",
                  "\"A\xEF\xBF\xBD"
                  "B\""},
        QuoteCase{"\xE2\x82", "\"\xEF\xBF\xBD\"", "\"\xEF\xBF\xBD\""},
        QuoteCase{"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
                  "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}));  // surrogate

TEST(JsonWriter, NestedContainersGetCommasAndKeys) {
  JsonWriter json;
  json.begin_object();
  json.key("n").integer(-7);
  json.key("list").begin_array();
  json.begin_object().key("a").string("x").end_object();
  // An empty array still counts as an element: begin_array marks the outer list before it opens
  // its own level, so the string that follows gets a comma.
  json.begin_array().end_array();
  json.string("q\"");
  json.integer(1);
  json.end_array();
  json.key("empty").begin_object().end_object();
  json.end_object();
  EXPECT_EQ(json.str(), R"({"n":-7,"list":[{"a":"x"},[],"q\"",1],"empty":{}})");
  nlohmann::json parsed = nlohmann::json::parse(json.str());
  // Index 2 is the string after the object and the empty array; parsing must give back the bare
  // quote.
  EXPECT_EQ(parsed["list"][2], "q\"");
}

}  // namespace
}  // namespace tool
