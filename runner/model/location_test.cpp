/*
 * Tests relative_source_path on fixed strings, then runner_location on a real call in this file,
 * whose expected path is built with the platform's separator.
 */
#include "runner/model/location.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/system.hpp"

namespace runner {
namespace {

TEST(RelativeSourcePath, StripsTheRootAndUsesTheSeparator) {
  EXPECT_EQ(relative_source_path("/work/main/runner/options/parse.cpp", "/work/main/", '/'),
            "runner/options/parse.cpp");
  EXPECT_EQ(relative_source_path("/work/main/runner/options/parse.cpp", "/work/main/", '\\'),
            "runner\\options\\parse.cpp");
  // Either separator matches either separator.
  EXPECT_EQ(relative_source_path("C:\\src\\runner/options\\parse.cpp", "C:/src/", '\\'),
            "runner\\options\\parse.cpp");
  // A file outside the root keeps its whole path.
  EXPECT_EQ(relative_source_path("/elsewhere/x.cpp", "/work/main/", '\\'), "\\elsewhere\\x.cpp");
  // The root's closing separator is compared too: at index 10 the `x` meets a `/`, so a sibling
  // directory with the same beginning is not stripped.
  EXPECT_EQ(relative_source_path("/work/mainx/a.cpp", "/work/main/", '/'), "/work/mainx/a.cpp");
  // An empty root matches no path, so the file is kept whole.
  EXPECT_EQ(relative_source_path("/work/main/a.cpp", "", '/'), "/work/main/a.cpp");
}

TEST(RunnerLocation, NamesTheCallSiteRelativeToTheProjectRoot) {
  // __LINE__ + 1 is the line of the call below, so the two statements must stay next to each
  // other.
  const int line = __LINE__ + 1;
  const check::SourceLocation where = runner_location();
  std::string expected = "runner/model/location_test.cpp";
  for (char& c : expected) {
    if (c == '/') c = platform::path_separator();
  }
  EXPECT_EQ(where.file, expected);
  EXPECT_EQ(where.line, static_cast<std::uint32_t>(line));
  EXPECT_GT(where.column, 0u);
  // The text stays valid: the same path is kept once.
  EXPECT_EQ(runner_location().file.data(), where.file.data());
}

}  // namespace
}  // namespace runner
