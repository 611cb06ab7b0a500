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

}  // namespace
}  // namespace tool
