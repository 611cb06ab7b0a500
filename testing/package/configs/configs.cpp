// One program per configuration: a check whose name tells the configuration,
// and a check that fails when the program runs for another configuration
// than the one it was built as.
#include <cstdlib>
#include <string>

#include <zelvane/check.hpp>

CHECK_TEST(runs_the_program_of_its_configuration) {
  const char* expected = std::getenv("CONFIGS_EXPECTED");
  CHECK_ASSERT(expected != nullptr);
  CHECK_ASSERT_EQ(std::string(CONFIGS_BUILT_AS), std::string(expected));
}

#ifdef CONFIGS_DEBUG
CHECK_TEST(declared_in_debug) {
  CHECK_ASSERT(true);
}
#else
CHECK_TEST(declared_in_release) {
  CHECK_ASSERT(true);
}
#endif
