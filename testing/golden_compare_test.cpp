// The golden comparison's message: the first differing place by line and
// column, with the bytes around it on that line.
#include "testing/golden_compare.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/fs.hpp"
#include "testing/run_program.hpp"

namespace zl_testing {
namespace {

// Feeds first_difference pairs of texts and checks the whole message, then runs expect_golden
// against files in a temporary directory. The first test only calls a function on strings; the
// second follows one golden file through a match, a difference and a match again, so its steps
// depend on each other's files. Equal texts must give an empty message.
TEST(GoldenCompare, FirstDifferenceNamesLineColumnAndContext) {
  const std::string junit_a =
      "<testsuites><testsuite name=\"test\" failures=\"0\" tests=\"3\"><testcase "
      "name=\"a\"/></testsuite></testsuites>";
  std::string junit_b = junit_a;
  // find gives the index of the attribute name, 48, and `tests="` is 7 bytes long, so index 55 is
  // the digit. That is column 56 counted from 1, and with 40 bytes of context the shown text
  // starts at index 15, inside "testsuite".
  junit_b[junit_a.find("tests=\"3\"") + 7] = '2';
  struct Case {
    const char* label;
    std::string expected;
    std::string actual;
    std::string message;
  };
  const Case cases[] = {
      {"equal", "a\nb\n", "a\nb\n", ""},
      {"second line", "one\ntwo\n", "one\ntwX\n",
       "first difference in line 2, column 3\n  golden: two\\x0a\n  actual: twX\\x0a"},
      {"actual shorter", "one\ntwo\n", "one\n",
       "first difference in line 2, column 1\n  golden: two\\x0a\n  actual: <end of file>"},
      {"actual longer", "one", "one\n",
       "first difference in line 1, column 4\n  golden: <end of file>\n  actual: one\\x0a"},
      {"one long line", junit_a, junit_b,
       "first difference in line 1, column 56\n"
       "  golden: ...stsuite name=\"test\" failures=\"0\" tests=\"3\"><testcase "
       "name=\"a\"/></testsuite></tes...\n"
       "  actual: ...stsuite name=\"test\" failures=\"0\" tests=\"2\"><testcase "
       "name=\"a\"/></testsuite></tes..."},
      {"backslash and tab", "a\\b\tc", "a\\b\td",
       "first difference in line 1, column 5\n"
       "  golden: a\\\\b\\x09c\n  actual: a\\\\b\\x09d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_difference(c.expected, c.actual), c.message) << c.label;
  }
}

TEST(GoldenCompare, WritesTheActualOutputBesideADifferingGoldenFile) {
  const std::string dir = make_temp_dir("zl-golden-compare-");
  const std::string path = platform::join_path(dir, "x.stdout");
  ASSERT_TRUE(platform::write_file_nofollow(path, "same\n").ok());
  expect_golden(path, "x.stdout", "same\n");
  EXPECT_FALSE(platform::read_file(path + ".actual").ok());
  // The failure is expected here, so the macro catches it and this test still passes; it matches
  // on a part of the message.
  EXPECT_NONFATAL_FAILURE(expect_golden(path, "x.stdout", "other\n"),
                          "output differs from x.stdout; first difference in line 1, column 1");
  auto written = platform::read_file(path + ".actual");
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), "other\n");
  // This step needs the .actual file left by the mismatch above.
  expect_golden(path, "x.stdout", "same\n");  // a stale .actual goes
  EXPECT_FALSE(platform::read_file(path + ".actual").ok());
  EXPECT_NONFATAL_FAILURE(expect_golden(platform::join_path(dir, "none"), "none", "x"),
                          "no golden file none");
}

}  // namespace
}  // namespace zl_testing
