// The source search that whole-program tests derive the locations of
// tests/lint.cpp from.
#include "testing/lint_program.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace zl_testing {
namespace {

constexpr std::string_view kSource =
    "int a;\n"
    "  CHECK_ASSERT_MSG(\n"
    "      contains(out, \"x\"),\n"
    "      message);\n"
    "CHECK_TEST(two) {\n"
    "    CHECK_UNWRAP(f());\n"
    "}\n"
    "CHECK_TEST(three) {\n"
    "    CHECK_UNWRAP(f());\n"
    "}\n";

TEST(FindUnique, GivesLineAndColumnWhiteSpaceAside) {
  struct Case {
    std::string_view code;
    std::size_t from;
    std::string where;
  };
  const std::size_t three = kSource.find("CHECK_TEST(three)");
  const Case cases[] = {
      {"int a;", 0, "1:1"},
      {"a;", 0, "1:5"},
      {"CHECK_ASSERT_MSG(contains(out, \"x\")", 0, "2:3"},
      {"CHECK_ASSERT_MSG( contains(out,\"x\"), message)", 0, "2:3"},
      {"CHECK_UNWRAP(f())", three, "9:5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_unique(kSource, c.code, c.from).text(), c.where) << c.code;
  }
  EXPECT_EQ(find_unique(kSource, "CHECK_UNWRAP(f())", 0, three).text(), "6:5");
}

TEST(FindUnique, FailsUnlessWrittenOnce) {
  EXPECT_NONFATAL_FAILURE(find_unique(kSource, "CHECK_UNWRAP(f())"), "more than once");
  EXPECT_NONFATAL_FAILURE(find_unique(kSource, "CHECK_EXPECT("), "not written");
  // Blanks alone leave nothing to search for once white space is set aside, although the text
  // contains them.
  EXPECT_NONFATAL_FAILURE(find_unique(kSource, "  "), "not written");
}

TEST(LintSource, EveryCheckMarkerIsFound) {
  for (const char* check : {kClean, kFindings, kJson}) {
    const std::uint32_t line = marker_line(check);
    EXPECT_GT(line, 0u) << check;
  }
  EXPECT_LT(marker_line(kClean), marker_line(kFindings));
  EXPECT_LT(marker_line(kFindings), marker_line(kJson));
}

}  // namespace
}  // namespace zl_testing
