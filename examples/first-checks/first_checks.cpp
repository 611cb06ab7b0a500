// A first check program: plain checks, one body over a table of cases,
// values of the program's own types in failure reports, and a main that sets
// up before the run.
#include <map>
#include <string>
#include <vector>

#include <zelvane/check.hpp>

namespace shop {

enum class Fruit { Apple, Pear };

// Failure reports print a Fruit by this name (found by argument-dependent
// lookup); without it they print the underlying number.
std::string zelvane_debug(Fruit fruit) {
  return fruit == Fruit::Apple ? "Apple" : "Pear";
}

struct Basket {
  std::map<Fruit, int> count;
  int total() const {
    int sum = 0;
    for (const auto& [fruit, n] : count) sum += n;
    return sum;
  }
};

std::string g_shop_name;  // set up by main

// A check: the first expectation that does not hold ends it.
CHECK_TEST(an_empty_basket_holds_nothing) {
  const Basket basket;
  CHECK_ASSERT_EQ(basket.total(), 0);
  CHECK_ASSERT(basket.count.empty());
}

// Vectors, maps, pairs, enums, doubles: a failure shows them as
// [1, 2], [(Apple, 2)], (1, "a"), Pear, 0.1.
CHECK_TEST(a_basket_counts_each_fruit) {
  Basket basket;
  basket.count[Fruit::Apple] += 2;
  basket.count[Fruit::Pear] += 1;
  CHECK_ASSERT_EQ(basket.count, (std::map<Fruit, int>{{Fruit::Apple, 2}, {Fruit::Pear, 1}}));
  CHECK_ASSERT_EQ_MSG(basket.total(), 3, "the total is the sum of the counts");
}

CHECK_TEST(main_ran_first) {
  CHECK_ASSERT_EQ(g_shop_name, "corner shop");
}

// A table: each row is a check of its own, named totals::LABEL (or
// totals::INDEX), located at its row, and can be ignored on its own.
struct Totals {
  std::vector<int> counts;
  int expected;
};

const zelvane::TableRow<Totals> kTotals[] = {
    zelvane::row("none", Totals{{}, 0}),
    zelvane::row("one", Totals{{4}, 4}),
    zelvane::row(Totals{{1, 2, 3}, 6}),  // totals::2
    zelvane::row("huge", Totals{{1 << 30, 1 << 30}, 0}, CHECK_IGNORE("overflows an int")),
};

CHECK_TABLE(totals, kTotals)(const Totals& row) {
  Basket basket;
  int kind = 0;
  for (int n : row.counts) basket.count[static_cast<Fruit>(kind++)] += n;
  CHECK_ASSERT_EQ(basket.total(), row.expected);
}

}  // namespace shop

// A main of your own: set up, then run the checks the command line selects.
// The returned status is 0 when every selected check passed, 101 otherwise.
int main() {
  shop::g_shop_name = "corner shop";
  return zelvane::run_checks();
}
