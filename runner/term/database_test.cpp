/*
 * Tests the search for a terminal description from the outside in: first the directory list built
 * from the environment, then the path chosen within those directories, then the description loaded
 * from it. Settings come from map_env or a hand-written reader, so the real environment plays no
 * part. The tests that touch files write them into a ScratchDir and enter it through InDirectory,
 * which lets TERMINFO_DIRS name them by short relative paths.
 */
#include "runner/term/database.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "runner/term/term_test_support.hpp"

namespace runner {
namespace {

using test::DescriptionFile;
using test::map_env;
using test::ScratchDir;
using ::testing::ElementsAre;

// InDirectory makes `dir` the current directory for the lifetime of the
// object. Relative database directories keep the tests free of drive letters,
// which the ":"-separated TERMINFO_DIRS could not carry.
class InDirectory {
 public:
  // The current directory belongs to the whole process, so tests using this class must not run in
  // parallel threads. The old path is saved before the change; if the change fails, the throwing
  // overload ends the test.
  explicit InDirectory(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(std::filesystem::u8path(dir));
  }
  ~InDirectory() {
    std::error_code ignored;
    // The overload with an error code keeps the destructor from throwing.
    std::filesystem::current_path(saved_, ignored);
  }

 private:
  std::filesystem::path saved_;
};

// Gives the bytes of a description file that differs from the helper's defaults in its names
// alone, so the names tell which file was loaded.
std::string description_named(std::string names) {
  DescriptionFile file;
  file.names = std::move(names);
  return file.bytes();
}

TEST(TerminfoDirectories, DefaultList) {
  EXPECT_THAT(terminfo_directories(map_env({{"HOME", "/home/u"}})),
              ElementsAre(platform::join_path("/home/u", ".terminfo"), "/etc/terminfo",
                          "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"));
  // Without a home directory the per-user entry is left out; USERPROFILE
  // stands in for HOME.
  EXPECT_THAT(terminfo_directories(map_env({})),
              ElementsAre("/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                          "/boot/system/data/terminfo"));
  // The expected path is built with join_path as in the code under test, so the separator does not
  // matter here.
  EXPECT_EQ(terminfo_directories(map_env({{"USERPROFILE", "C:\\Users\\u"}}))[0],
            platform::join_path("C:\\Users\\u", ".terminfo"));
  // A TERMINFO_DIRS that is not text counts as absent.
  EXPECT_EQ(terminfo_directories(map_env({{"TERMINFO_DIRS", std::nullopt}})).size(), 4u);
}

TEST(TerminfoDirectories, TerminfoThenTerminfoDirs) {
  // "a::b:" has four parts: "a", an empty one, "b" and an empty one after the last colon. HOME is
  // set to show that a present TERMINFO_DIRS keeps the home entry out.
  EXPECT_THAT(terminfo_directories(
                  map_env({{"TERMINFO", "/t"}, {"TERMINFO_DIRS", "a::b:"}, {"HOME", "/home/u"}})),
              ElementsAre("/t", "a", "/usr/share/terminfo", "b", "/usr/share/terminfo"));
  // An empty but present list still has one part, the empty one, and so gives one directory
  // instead of the default list.
  EXPECT_THAT(terminfo_directories(map_env({{"TERMINFO_DIRS", ""}, {"HOME", "/home/u"}})),
              ElementsAre("/usr/share/terminfo"));
  // TERMINFO alone is put in front of the default list and does not replace it.
  EXPECT_THAT(terminfo_directories(map_env({{"TERMINFO", "/t"}, {"HOME", "/h"}})),
              ElementsAre("/t", platform::join_path("/h", ".terminfo"), "/etc/terminfo",
                          "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"));
}

TEST(TerminfoDirectories, TerminfoIsTakenEvenWhenNotText) {
  // Written by hand so that the NotText state comes together with chosen raw bytes. TERMINFO_DIRS
  // is set too, which keeps the expected list down to two entries.
  EnvReader env = [](std::string_view name) {
    platform::EnvValue value;
    if (name == "TERMINFO") {
      value.state = platform::EnvValue::State::NotText;
      value.value = "/raw\xFF";
    } else if (name == "TERMINFO_DIRS") {
      value.state = platform::EnvValue::State::Value;
      value.value = "d";
    }
    return value;
  };
  EXPECT_THAT(terminfo_directories(env), ElementsAre("/raw\xFF", "d"));
}

TEST(FindDescriptionFile, SearchOrder) {
  ScratchDir scratch;
  // Declared after scratch and therefore destroyed first: the old directory is current again
  // before scratch goes away.
  InDirectory here(scratch.path());
  // "one" does not exist; "two" has only the hexadecimal form; "three" has
  // both forms.
  scratch.write({"two", "78"}, "xt", description_named("two"));
  scratch.write({"three", "x"}, "xt", description_named("three"));
  const std::string three_letter = platform::join_path(platform::join_path("three", "x"), "xt");
  // 78 is the hexadecimal code point of "x", so both subdirectories of "three" match the name
  // "xt".
  scratch.write({"three", "78"}, "xt", description_named("three-hex"));

  auto find = [](std::string dirs, std::string name) {
    return find_description_file(name, map_env({{"TERMINFO_DIRS", dirs}}));
  };
  // Directory order decides before the letter/hex order.
  EXPECT_EQ(find("one:two:three", "xt"),
            platform::join_path(platform::join_path("two", "78"), "xt"));
  // Within one directory the letter form comes first.
  EXPECT_EQ(find("three:two", "xt"), three_letter);
  EXPECT_EQ(find("one", "xt"), std::nullopt);
  // "yt" would need a subdirectory "y" or "79", and neither was written.
  EXPECT_EQ(find("two:three", "yt"), std::nullopt);
  EXPECT_EQ(find("two:three", ""), std::nullopt);
  // TERMINFO comes before TERMINFO_DIRS.
  EXPECT_EQ(find_description_file("xt", map_env({{"TERMINFO", "three"}, {"TERMINFO_DIRS", "two"}})),
            three_letter);
}

TEST(FindDescriptionFile, HexDirectoryOfANonAsciiFirstCharacter) {
  ScratchDir scratch;
  InDirectory here(scratch.path());
  // The bytes C3 A9 encode U+00E9, hence "e9". No subdirectory named by the character itself
  // exists, so the match must come from the hexadecimal form.
  scratch.write({"db", "e9"}, "\xC3\xA9term", description_named("e"));
  EXPECT_EQ(find_description_file("\xC3\xA9term", map_env({{"TERMINFO_DIRS", "db"}})),
            platform::join_path(platform::join_path("db", "e9"), "\xC3\xA9term"));
}

TEST(LoadDescription, ReadsTheFileFound) {
  ScratchDir scratch;
  InDirectory here(scratch.path());
  scratch.write({"db", "x"}, "xt", description_named("xt|the test terminal"));
  // MSYSCON is not set, so the built-in description cannot stand in for the file.
  auto d = load_description(map_env({{"TERM", "xt"}, {"TERMINFO_DIRS", "db"}}));
  ASSERT_TRUE(d.has_value());
  EXPECT_THAT(d->names, ElementsAre("xt", "the test terminal"));
}

TEST(LoadDescription, FirstCandidateWinsEvenWhenItFailsToRead) {
  ScratchDir scratch;
  InDirectory here(scratch.path());
  // Long enough for the twelve header bytes, but its first two, "no", are read as 0x6F6E and match
  // neither magic number.
  scratch.write({"bad", "x"}, "xt", "not a description");
  scratch.write({"good", "x"}, "xt", description_named("xt"));
  // A directory at the candidate's path exists too, and cannot be read.
  scratch.write({"dir", "x", "xt"}, "inner", "");
  EXPECT_FALSE(load_description(map_env({{"TERM", "xt"}, {"TERMINFO_DIRS", "bad:good"}})));
  EXPECT_FALSE(load_description(map_env({{"TERM", "xt"}, {"TERMINFO_DIRS", "dir:good"}})));
  // The same two directories in the other order succeed, so the failures above come from the order
  // and not from the good file.
  EXPECT_TRUE(load_description(map_env({{"TERM", "xt"}, {"TERMINFO_DIRS", "good:bad"}})));
}

TEST(LoadDescription, BuiltInDescriptionOnlyForMinttyWhenTermIsNotFound) {
  ScratchDir scratch;
  InDirectory here(scratch.path());
  scratch.write({"bad", "x"}, "xt", "not a description");
  struct Case {
    const char* what;
    std::map<std::string, std::optional<std::string>> env;
    bool builtin;
  };
  // "db" is never created here, so a search in it finds nothing. An empty TERM counts as present
  // and reaches the MSYSCON check, while an absent TERM or one that is not text returns before it.
  const std::vector<Case> cases = {
      {"not found, mintty",
       {{"TERM", "none"}, {"TERMINFO_DIRS", "db"}, {"MSYSCON", "mintty.exe"}},
       true},
      {"unreadable, mintty",
       {{"TERM", "xt"}, {"TERMINFO_DIRS", "bad"}, {"MSYSCON", "mintty.exe"}},
       true},
      {"empty TERM, mintty",
       {{"TERM", ""}, {"TERMINFO_DIRS", "db"}, {"MSYSCON", "mintty.exe"}},
       true},
      {"letter case counts",
       {{"TERM", "none"}, {"TERMINFO_DIRS", "db"}, {"MSYSCON", "Mintty.exe"}},
       false},
      {"no MSYSCON", {{"TERM", "none"}, {"TERMINFO_DIRS", "db"}}, false},
      {"TERM absent", {{"TERMINFO_DIRS", "db"}, {"MSYSCON", "mintty.exe"}}, false},
      {"TERM not text", {{"TERM", std::nullopt}, {"MSYSCON", "mintty.exe"}}, false},
  };
  for (const Case& c : cases) {
    auto d = load_description(map_env(c.env));
    EXPECT_EQ(d.has_value(), c.builtin) << c.what;
    if (d) {
      // "cygwin" is the name in the built-in description and in no file written here, so it shows
      // where the result came from.
      EXPECT_THAT(d->names, ElementsAre("cygwin")) << c.what;
    }
  }
}

}  // namespace
}  // namespace runner
