#include "platform/internal/windows_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace platform::internal {
namespace {

TEST(WindowsSupport, Utf8BecomesUtf16WithEachIllFormedPieceReplacedOnce) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC", L"caf\u00E9 \u20AC"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},  // beyond U+FFFF: a surrogate pair
      {"a\xFF"
       "b",
       L"a\xFFFD"
       L"b"},  // a byte that starts nothing
      {"\xE2\x82"
       "z",
       L"\xFFFD"
       L"z"},                                   // a truncated sequence is one piece
      {"\xE0\x80", L"\xFFFD\xFFFD"},            // an overlong start: two pieces
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},  // an encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(to_wide(c.utf8), c.wide) << c.utf8;
}

TEST(WindowsSupport, Utf16BecomesUtf8AndAnUnpairedSurrogateIsReported) {
  struct Case {
    std::wstring wide;
    std::string utf8;
    bool valid;
  };
  const Case cases[] = {
      {L"caf\u00E9", "caf\xC3\xA9", true},
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80", true},
      {L"a\xD800"
       L"b",
       "a\xEF\xBF\xBD"
       "b",
       false},                             // a lone high surrogate
      {L"\xDC00", "\xEF\xBF\xBD", false},  // a lone low surrogate
      {L"\xD83D", "\xEF\xBF\xBD", false},  // a pair cut at the end
  };
  for (const Case& c : cases) {
    bool valid = !c.valid;
    EXPECT_EQ(to_utf8(c.wide, &valid), c.utf8);
    EXPECT_EQ(valid, c.valid) << c.utf8;
    EXPECT_EQ(to_utf8(c.wide), c.utf8);
  }
}

TEST(WindowsSupport, WriteAllHandleDeliversEveryByteAndReadSomeSeesTheEnd) {
  Handle read_end;
  Handle write_end;
  ASSERT_TRUE(CreatePipe(read_end.out(), write_end.out(), nullptr, 0));
  // Larger than any pipe buffer, so the writes are partial and the reader
  // runs beside them.
  const std::string bytes(3 * 1024 * 1024 - 7, 'x');
  Status<> written;
  std::thread writer([&] {
    written = write_all_handle(write_end.get(), bytes);
    write_end.reset();
  });
  std::string got(bytes.size() + 1, '\0');
  std::size_t used = 0;
  while (true) {
    const ReadSome one = read_some_handle(read_end.get(), got.data() + used, got.size() - used);
    if (one.error) ADD_FAILURE() << one.error->debug();
    if (one.end || one.error) break;
    used += one.bytes;
  }
  writer.join();
  EXPECT_TRUE(written.ok());
  got.resize(used);
  EXPECT_TRUE(got == bytes);
}

// A read asked for 4 GiB or more is not cut to the size's low 32 bits (which
// would ask for nothing, or for a few bytes): it takes what the pipe holds.
TEST(WindowsSupport, ReadSomeOfFourGibibytesOrMoreTakesWhatThePipeHolds) {
  constexpr std::size_t kGiB4 = std::size_t{1} << 32;
  constexpr std::size_t kRoom = kGiB4 + 5;
  // Committed but untouched: only the pages the reads fill cost memory.
  void* room = VirtualAlloc(nullptr, kRoom, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (room == nullptr) GTEST_SKIP() << "4 GiB cannot be committed here";
  char* data = static_cast<char*>(room);
  for (std::size_t size : {kGiB4, kGiB4 + 5}) {
    SCOPED_TRACE(size);
    Handle read_end;
    Handle write_end;
    ASSERT_TRUE(CreatePipe(read_end.out(), write_end.out(), nullptr, 0));
    const std::string bytes(100, 'r');
    ASSERT_TRUE(write_all_handle(write_end.get(), bytes).ok());
    const ReadSome one = read_some_handle(read_end.get(), data, size);
    ASSERT_FALSE(one.error) << one.error->debug();
    EXPECT_FALSE(one.end);
    EXPECT_EQ(std::string(data, one.bytes), bytes);
  }
  VirtualFree(room, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace platform::internal
