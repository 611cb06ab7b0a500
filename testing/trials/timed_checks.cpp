// A check program of our own whose forty checks, t00 to t39, each sleep for
// a fixed time and pass: the times are drawn once from a skewed distribution
// (a few long checks, many short ones) with a fixed seed, so every build has
// the same ones. It serves the tests and the benchmarks of the launch order
// and the deal of shards.
//
// TIMED_SCALE_PERCENT scales every time (100 without the setting; 0 makes
// every check return at once). TIMED_FAIL names checks, separated by commas,
// that fail after their sleep.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <zelvane/check.hpp>

namespace timed {

constexpr zelvane::FileDefaults kCheckFileDefaults{"timed_checks.cpp", zelvane::CheckKind::Unit};

constexpr std::size_t kChecks = 40;

// check_millis: the sleep of each check in milliseconds: a Pareto
// distribution (scale 8 ms, shape 1.16) cut at 600 ms, from the fixed seed.
// std::mt19937 gives the same numbers everywhere; the distributions of the
// standard library do not, so the draw is done here.
const std::array<int, kChecks>& check_millis() {
  static const std::array<int, kChecks> millis = [] {
    std::array<int, kChecks> drawn{};
    std::mt19937 generator(20261217);
    for (int& ms : drawn) {
      const double u = (static_cast<double>(generator()) + 0.5) / 4294967296.0;
      ms = static_cast<int>(std::min(600.0, 8.0 * std::pow(u, -1.0 / 1.16)));
    }
    return drawn;
  }();
  return millis;
}

int scale_percent() {
  const char* value = std::getenv("TIMED_SCALE_PERCENT");
  return value == nullptr || *value == '\0' ? 100 : std::atoi(value);
}

bool told_to_fail(const std::string& name) {
  const char* value = std::getenv("TIMED_FAIL");
  if (value == nullptr) return false;
  const std::string list = std::string(",") + value + ",";
  return list.find("," + name + ",") != std::string::npos;
}

void timed_body(const std::string& name, std::size_t index) {
  const int millis = check_millis()[index] * scale_percent() / 100;
  if (millis > 0) std::this_thread::sleep_for(std::chrono::milliseconds(millis));
  CHECK_ASSERT_MSG(!told_to_fail(name), "told to fail");
}

#define TIMED_CHECK(N)                               \
  CHECK_TEST(t##N) {                                 \
    timed_body("t" #N, std::stoul(#N, nullptr, 10)); \
  }

TIMED_CHECK(00)
TIMED_CHECK(01)
TIMED_CHECK(02)
TIMED_CHECK(03)
TIMED_CHECK(04)
TIMED_CHECK(05)
TIMED_CHECK(06)
TIMED_CHECK(07)
TIMED_CHECK(08)
TIMED_CHECK(09)
TIMED_CHECK(10)
TIMED_CHECK(11)
TIMED_CHECK(12)
TIMED_CHECK(13)
TIMED_CHECK(14)
TIMED_CHECK(15)
TIMED_CHECK(16)
TIMED_CHECK(17)
TIMED_CHECK(18)
TIMED_CHECK(19)
TIMED_CHECK(20)
TIMED_CHECK(21)
TIMED_CHECK(22)
TIMED_CHECK(23)
TIMED_CHECK(24)
TIMED_CHECK(25)
TIMED_CHECK(26)
TIMED_CHECK(27)
TIMED_CHECK(28)
TIMED_CHECK(29)
TIMED_CHECK(30)
TIMED_CHECK(31)
TIMED_CHECK(32)
TIMED_CHECK(33)
TIMED_CHECK(34)
TIMED_CHECK(35)
TIMED_CHECK(36)
TIMED_CHECK(37)
TIMED_CHECK(38)
TIMED_CHECK(39)

// print_times lists every check's sleep, for the benchmark that computes the
// best possible wall time of a run.
CHECK_TEST(print_times, CHECK_IGNORE("prints the sleep times for the benchmark")) {
  for (std::size_t i = 0; i < kChecks; ++i) {
    std::printf("t%02zu %d\n", i, check_millis()[i]);
  }
}

}  // namespace timed
