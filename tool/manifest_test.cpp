#include "tool/manifest.hpp"

#include <gtest/gtest.h>

namespace tool {
namespace {

TEST(ParseManifest, ReadsRequirementsInOrderIgnoringOtherKeys) {
  auto parsed = parse_manifest(
      "name = \"demo\"\n"
      "[[requirements]]\n"
      "id = \"REQ-1\"\n"
      "title = \"First \\\"quoted\\\" title\\nsecond line\"\n"
      "priority = 3\n"
      "[[requirements]]\n"
      "title = 'Literal \\ title'\n"
      "id = \"REQ-2\"\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[0].id, "REQ-1");
  EXPECT_EQ((*parsed)[0].title, "First \"quoted\" title\nsecond line");
  EXPECT_EQ((*parsed)[1].id, "REQ-2");
  EXPECT_EQ((*parsed)[1].title, "Literal \\ title");
}

TEST(ParseManifest, AcceptsAnEmptyList) {
  auto parsed = parse_manifest("requirements = []\n");
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed->empty());
}

struct BadManifest {
  std::string_view text;
  std::string_view message;
};

class BadManifests : public ::testing::TestWithParam<BadManifest> {};

TEST_P(BadManifests, AreRejectedWithThePlaceAndTheProblem) {
  auto parsed = parse_manifest(GetParam().text);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    All, BadManifests,
    ::testing::Values(
        BadManifest{"[[requirements]\n",
                    "zelvane.toml:1:16: invalid TOML: Error while parsing table header: "
                    "expected ']', saw '\\n'"},
        BadManifest{"[[requirements]]\nid = \"A\"\ntitle = \"\xff\"\n",
                    "zelvane.toml:3:9: invalid TOML: Encountered invalid utf-8 sequence"},
        BadManifest{"", "zelvane.toml: missing the array of tables `requirements`"},
        BadManifest{"[other]\nrequirements = 1\n",
                    "zelvane.toml: missing the array of tables `requirements`"},
        BadManifest{"requirements = 5\n",
                    "zelvane.toml:1:16: `requirements` must be an array of tables"},
        BadManifest{"[requirements]\nid = \"A\"\n",
                    "zelvane.toml:1:1: `requirements` must be an array of tables"},
        BadManifest{"requirements = [1]\n", "zelvane.toml:1:17: requirement 1 must be a table"},
        BadManifest{"[[requirements]]\ntitle = \"x\"\n",
                    "zelvane.toml:1:1: requirement 1: missing string `id`"},
        BadManifest{"[[requirements]]\nid = 7\ntitle = \"x\"\n",
                    "zelvane.toml:2:6: requirement 1: `id` must be a string"},
        BadManifest{"[[requirements]]\nid = \"\"\ntitle = \"x\"\n",
                    "zelvane.toml:2:6: requirement 1: `id` must not be empty"},
        BadManifest{"[[requirements]]\nid = \"A\"\n",
                    "zelvane.toml:1:1: requirement 1: missing string `title`"},
        BadManifest{"[[requirements]]\nid = \"A\"\ntitle = [\"x\"]\n",
                    "zelvane.toml:3:9: requirement 1: `title` must be a string"},
        BadManifest{"[[requirements]]\nid = \"A\"\ntitle = \"ok\"\n[[requirements]]\nid = \"B\"\n",
                    "zelvane.toml:4:1: requirement 2: missing string `title`"}));

// Inputs on which the TOML parser has undefined behaviour or fails an
// assertion of its own: each is refused at its place with one line, the same
// in every build.
INSTANTIATE_TEST_SUITE_P(
    ParserDefects, BadManifests,
    ::testing::Values(
        // Non-ASCII outside strings and comments: in a key, a table header,
        // at the start of a line, after a value; the first and last code
        // points of the three ranges the parser cannot test for white space.
        BadManifest{
            "\xC2\xA1",
            "zelvane.toml:1:1: invalid TOML: non-ASCII character U+00A1 outside a string or "
            "comment"},
        BadManifest{
            "[[requirements]]\nid\xD2\x99 = \"A\"\n",
            "zelvane.toml:2:3: invalid TOML: non-ASCII character U+0499 outside a string or "
            "comment"},
        BadManifest{
            "[re\xE2\xB2\x8E]\n",
            "zelvane.toml:1:4: invalid TOML: non-ASCII character U+2C8E outside a string or "
            "comment"},
        BadManifest{
            "a = 1\xE3\x82\x87\n",
            "zelvane.toml:1:6: invalid TOML: non-ASCII character U+3087 outside a string or "
            "comment"},
        BadManifest{
            "a = [\"x\", \xEF\xBB\xBE]\n",
            "zelvane.toml:1:11: invalid TOML: non-ASCII character U+FEFE outside a string or "
            "comment"},
        BadManifest{
            "# caf\xC3\xA9\na = \"\xC3\xA9\"\n\xC3\xA9",
            "zelvane.toml:3:1: invalid TOML: non-ASCII character U+00E9 outside a string or "
            "comment"},
        // An error before the place is the one reported.
        BadManifest{"a = \n\xC2\xA1",
                    "zelvane.toml:1:5: invalid TOML: Error while parsing key-value pair: expected "
                    "value, saw '\\n'"},
        // A backslash before such a character in a multi-line string; the
        // same after the white space of a line-ending backslash.
        BadManifest{"a = \"\"\"\\\xC2\xA1\"\"\"\n",
                    "zelvane.toml:1:9: invalid TOML: Error while parsing string: unknown escape "
                    "sequence '\\\xC2\xA1'"},
        BadManifest{"a = \"\"\"\\ \xC2\xA1\n\"\"\"\n",
                    "zelvane.toml:1:10: invalid TOML: Error while parsing string: line-ending "
                    "backslashes must be the last non-whitespace character on the line"},
        // The parser's assertions: a table header without a key, an array
        // element that starts with "}".
        BadManifest{"''=\"\"\n[\n",
                    "zelvane.toml:2:2: invalid TOML: Error while parsing key: expected bare key "
                    "starting character or string delimiter, saw '\\n'"},
        BadManifest{"[[ =",
                    "zelvane.toml:1:4: invalid TOML: Error while parsing key: expected bare key "
                    "starting character or string delimiter, saw '='"},
        BadManifest{"S={d={d=[}",
                    "zelvane.toml:1:10: invalid TOML: Error while parsing value: could not "
                    "determine value type"},
        BadManifest{
            "a = [1,\n # note\n }]",
            "zelvane.toml:3:2: invalid TOML: Error while parsing value: could not determine "
            "value type"},
        BadManifest{"a = 1979-05-27te7:32:00Z\n",
                    "zelvane.toml:1:16: invalid TOML: Error while parsing time: expected 2-digit "
                    "hour, saw 'e'"},
        // Inside a value that is not a string, a quote does not start one:
        // the parser reads the whole value before it sees the error there.
        BadManifest{"a = 1\"\xC2\xA1\"\n",
                    "zelvane.toml:1:6: invalid TOML: Error while parsing decimal integer: expected "
                    "digit, saw '\"'"},
        // Whatever the parser quotes, the message stays on one line.
        BadManifest{"a = n\n",
                    "zelvane.toml:1:6: invalid TOML: Error while parsing floating-point: expected "
                    "'nan', saw 'n\\n'"},
        BadManifest{"a = n\r\n",
                    "zelvane.toml:1:6: invalid TOML: Error while parsing floating-point: expected "
                    "'nan', saw 'n\\r'"}));

// A line-ending backslash followed by a character the parser cannot test for
// white space is valid TOML: the text is read unchanged, and the places of
// what follows on that line are those of the manifest as written.
TEST(ParseManifest, ReadsALineEndingBackslashBeforeAnyCharacter) {
  auto parsed = parse_manifest(
      "[[requirements]]\nid = \"A\"\ntitle = \"\"\"The \\\n  \xC2\xA1report\xE3\x80\x80 \\\n"
      "\xF0\x9F\x98\x80 is \\\n \xE2\x80\x83\xEF\xBB\xBFshown\"\"\"\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ((*parsed)[0].title, "The \xC2\xA1report\xE3\x80\x80 \xF0\x9F\x98\x80 is shown");

  auto misplaced = parse_manifest(
      "requirements = [{id = \"A\", title = \"\"\"x\\\n\xC2\xA1\xC2\xA2\"\"\"}, 7]\n");
  ASSERT_FALSE(misplaced.ok());
  EXPECT_EQ(misplaced.error().message, "zelvane.toml:2:9: requirement 2 must be a table");
}

}  // namespace
}  // namespace tool
