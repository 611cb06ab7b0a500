#include "runner/term/database.hpp"

#include <gtest/gtest.h>

#include "runner/term/term_test_support.hpp"

namespace runner {
namespace {

using test::DescriptionFile;
using test::map_env;
using test::ScratchDir;

// A name that is not UTF-8 reaches the lookup only through a direct call (TERM
// is read as text); POSIX file names carry such bytes, so the directories it
// maps to can be shown here.
TEST(FindDescriptionFile, NameWithAnIllFormedStart) {
  ScratchDir scratch;
  DescriptionFile file;
  file.names = "odd";
  // E2 82 starts a three-byte character that "x" cuts off: both bytes are
  // the first character, U+FFFD its code point.
  const std::string name = "\xE2\x82xt";
  const std::string letter = scratch.write({"letter", "\xE2\x82"}, name, file.bytes());
  const std::string hex = scratch.write({"hex", "fffd"}, name, file.bytes());
  ASSERT_FALSE(letter.empty());
  ASSERT_FALSE(hex.empty());
  EXPECT_EQ(find_description_file(name, map_env({{"TERMINFO_DIRS", scratch.at("letter")}})),
            letter);
  EXPECT_EQ(find_description_file(name, map_env({{"TERMINFO_DIRS", scratch.at("hex")}})), hex);
  // A byte that cannot start a character is split off alone.
  const std::string lone = scratch.write({"lone", "fffd"}, "\xFF\xFF", file.bytes());
  ASSERT_FALSE(lone.empty());
  EXPECT_EQ(find_description_file("\xFF\xFF", map_env({{"TERMINFO_DIRS", scratch.at("lone")}})),
            lone);
  EXPECT_EQ(find_description_file("\xFF\xFF", map_env({{"TERMINFO_DIRS", scratch.at("letter")}})),
            std::nullopt);
}

}  // namespace
}  // namespace runner
