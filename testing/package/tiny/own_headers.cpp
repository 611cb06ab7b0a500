// The consumer's include path holds the runner's public headers and nothing
// of its sources: the consumer's own json/ and text/ headers, on an include
// directory that comes after the runner's, are the ones found, and none of
// the runner's internal headers can be included.
#include <json/reader.hpp>
#include <text/utf8.hpp>
#include <zelvane/check.hpp>

#if __has_include(<runner/run/driver.hpp>) || __has_include(<check/capture.hpp>) || \
    __has_include(<platform/fs.hpp>) || __has_include("runner/run/driver.hpp")
#error "an internal header of the runner is on the consumer's include path"
#endif

static_assert(tiny_text::kOwnHeader);

CHECK_TEST(includes_own_json_reader) {
  CHECK_ASSERT_EQ(tiny_json::parse_marker(), 7);
}
