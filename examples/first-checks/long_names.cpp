// Checks beside another library that has its own CHECK_* macros: with
// ZELVANE_NO_SHORT_MACROS only the ZELVANE_ spellings are defined.
#define ZELVANE_NO_SHORT_MACROS
#include <zelvane/check.hpp>

#include <string>

// Another library's macro of the same short name stays usable.
#define CHECK_EQ(a, b) ((a) == (b))

namespace words {

std::string shout(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The check's function gets a generated name: `shout` above is untouched.
ZELVANE_CHECK_TEST(shout) {
  ZELVANE_CHECK_ASSERT_EQ(shout("hey"), "HEY");
  ZELVANE_CHECK_ASSERT(CHECK_EQ(shout("").size(), 0u));
}

// A benchmark names its own parameter.
ZELVANE_CHECK_BENCH(shout_a_line)(zelvane::Bencher& timer) {
  timer.iter([] { static_cast<void>(shout("a line of text")); });
}

}  // namespace words
