/*
 * Declares one check whose empty body has nothing to fail.
 */
#include <zelvane/check.hpp>

CHECK_TEST(same_name) {}
