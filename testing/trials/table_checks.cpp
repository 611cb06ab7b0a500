// A check program with a `main` of its own and checks from tables, written
// the way a user writes one (the public header and ZelvaneCheck::check):
// main sets up a value before the run, one check reads it, and two tables
// (a constexpr array and a std::array of values built at start-up) give one
// check per row, named by label or by index, one row failing and one
// ignored. The whole-program tests rely on the rows' lines below.
#include <array>
#include <cstddef>
#include <string>

#include <zelvane/check.hpp>

namespace tables {

constexpr zelvane::FileDefaults kCheckFileDefaults{"table_checks.cpp", zelvane::CheckKind::Unit};

std::string g_greeting;  // set by main before the run

struct Sum {
  int a;
  int b;
  int total;
};

// clang-format off
constexpr zelvane::TableRow<Sum> kSums[] = {
    zelvane::row("small", Sum{1, 2, 3}),
    zelvane::row(Sum{-1, 1, 0}),
    zelvane::row("wrong", Sum{2, 2, 5}),
    zelvane::row("later", Sum{0, 0, 1}, CHECK_IGNORE("not yet")),
};
// clang-format on

CHECK_TABLE(sums, kSums)(const Sum& sum) {
  CHECK_ASSERT_EQ(sum.a + sum.b, sum.total);
}

struct Word {
  std::string text;
  std::size_t size;
};

const std::array kWords = {zelvane::row("one", Word{"a", 1}), zelvane::row("two", Word{"bb", 2})};

CHECK_TABLE(words, kWords)(const Word& word) {
  CHECK_ASSERT_EQ(word.text.size(), word.size);
}

CHECK_TEST(set_up_ran) {
  CHECK_ASSERT_EQ(g_greeting, "ready");
}

}  // namespace tables

int main() {
  tables::g_greeting = "ready";
  return zelvane::run_checks();
}
