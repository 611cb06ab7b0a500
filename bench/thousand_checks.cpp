// A check program of 1,000 trivial checks, written the way a user writes one
// (the public header and check_main only), for the benchmark of checks that
// each run in a process of their own (bench/run, P7): the time of a run is
// then nearly all the cost of the runner per check. The checks are made by
// nested macros: THOUSAND declares trivial_000 to trivial_999.
#include <zelvane/check.hpp>

namespace thousand {

constexpr zelvane::FileDefaults kCheckFileDefaults{"thousand_checks.cpp", zelvane::CheckKind::Unit};

// The numbers are only pasted into names: as values, 008 would not be octal.
#define TRIVIAL(n)             \
  CHECK_TEST(trivial_##n) {    \
    CHECK_ASSERT_EQ(1 + 1, 2); \
  }
#define TEN(p)  \
  TRIVIAL(p##0) \
  TRIVIAL(p##1) \
  TRIVIAL(p##2) \
  TRIVIAL(p##3) \
  TRIVIAL(p##4) \
  TRIVIAL(p##5) \
  TRIVIAL(p##6) \
  TRIVIAL(p##7) \
  TRIVIAL(p##8) \
  TRIVIAL(p##9)
#define HUNDRED(p) \
  TEN(p##0)        \
  TEN(p##1)        \
  TEN(p##2)        \
  TEN(p##3)        \
  TEN(p##4)        \
  TEN(p##5)        \
  TEN(p##6)        \
  TEN(p##7)        \
  TEN(p##8)        \
  TEN(p##9)
#define THOUSAND \
  HUNDRED(0)     \
  HUNDRED(1)     \
  HUNDRED(2)     \
  HUNDRED(3)     \
  HUNDRED(4)     \
  HUNDRED(5)     \
  HUNDRED(6)     \
  HUNDRED(7)     \
  HUNDRED(8)     \
  HUNDRED(9)

THOUSAND

}  // namespace thousand
