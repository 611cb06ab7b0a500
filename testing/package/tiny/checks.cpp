// Two checks that pass, one that fails, one that is ignored.
#include <string>

#include <zelvane/check.hpp>

CHECK_TEST(adds_small_numbers) { CHECK_ASSERT_EQ(2 + 2, 4); }

CHECK_TEST(joins_text) {
  const std::string joined = std::string("ab") + "cd";
  CHECK_ASSERT(joined == "abcd");
}

CHECK_TEST(compares_wrong_sum) {
  const int sum = 2 + 2;
    CHECK_ASSERT_EQ(sum, 5);
}

CHECK_TEST(skipped_for_now, CHECK_IGNORE("not ready")) { CHECK_ASSERT(false); }
