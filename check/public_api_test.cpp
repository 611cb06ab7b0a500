// The public header beside a user's own names: with ZELVANE_NO_SHORT_MACROS
// the short spellings are gone, so a user's CHECK_EQ, CHECK_TEST and
// CHECK_ASSERT, and namespaces `check` and `platform` of the user's own,
// compile beside it; a check named like a function of the user's namespace
// leaves that function alone; a name spaced inside the marker's parentheses
// is located where it stands; a benchmark names its own parameter.
#define ZELVANE_NO_SHORT_MACROS
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "zelvane/check.hpp"

#if defined(CHECK_TEST) || defined(CHECK_BENCH) || defined(CHECK_ASSERT) ||           \
    defined(CHECK_ASSERT_EQ) || defined(CHECK_UNWRAP) || defined(CHECK_UNWRAP_MSG) || \
    defined(CHECK_IGNORE) || defined(CHECK_SHOULD_FAIL) || defined(CHECK_KIND) ||     \
    defined(CHECK_TABLE) || defined(CHECK_DESCRIPTOR) || defined(CHECK_EXPECT) || defined(ZL_TRY)
#error "a short macro is defined although ZELVANE_NO_SHORT_MACROS is"
#endif

// Another library's macros and namespaces under the same names.
#define CHECK_EQ(a, b) ((a) == (b))
#define CHECK_TEST(name) constexpr int name = 0
#define CHECK_ASSERT(condition) static_assert(condition)
namespace check {
constexpr int title_case = 1;
}  // namespace check
namespace platform {
struct Result {};
}  // namespace platform

namespace words {

std::string title_case(std::string_view text) {
  std::string out(text);
  bool start = true;
  for (char& c : out) {
    if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    start = c == ' ';
  }
  return out;
}

// A check named like the function above: the function stays as it is.
ZELVANE_CHECK_TEST(title_case) {
  ZELVANE_CHECK_ASSERT_EQ(title_case("two words"), "Two Words");
}

// clang-format off
ZELVANE_CHECK_TEST(   spaced_name , ZELVANE_CHECK_KIND(Unit)) {}
constexpr std::uint32_t kSpacedLine = __LINE__ - 1;
// clang-format on

int g_iterations = 0;

ZELVANE_CHECK_BENCH(bench_named)(zelvane::Bencher& timer) {
  timer.iter([] { ++g_iterations; });
}

}  // namespace words

namespace {

CHECK_TEST(user_macro_value);
static_assert(user_macro_value == 0 && CHECK_EQ(check::title_case, 1));

const zelvane::CheckDescriptor* find(std::string_view name) {
  auto registered = zelvane::registered_checks();
  if (!registered.ok()) return nullptr;
  for (const zelvane::CheckDescriptor& d : registered.value()) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

TEST(PublicApi, ChecksBesideTheUsersOwnNames) {
  EXPECT_EQ(words::title_case("a b"), "A B");
  const zelvane::CheckDescriptor* check = find("title_case");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->run(), std::nullopt);
}

TEST(PublicApi, TheNameIsLocatedWhereItStands) {
  const zelvane::CheckDescriptor* check = find("spaced_name");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->span.start_line, words::kSpacedLine);
  EXPECT_EQ(check->span.start_column, 23u);
  EXPECT_EQ(check->span.end_column, 23u + 11u);
}

TEST(PublicApi, ABenchmarkNamesItsParameter) {
  const zelvane::CheckDescriptor* bench = find("bench_named");
  ASSERT_NE(bench, nullptr);
  ASSERT_TRUE(bench->is_benchmark());
  zelvane::Bencher once(zelvane::Bencher::Mode::Once);
  words::g_iterations = 0;
  bench->bench(once);
  EXPECT_EQ(words::g_iterations, 1);
}

}  // namespace
