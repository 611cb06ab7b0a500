// The shared Windows primitives (windows_support.hpp).
#include <string>
#include <string_view>

#include "platform/internal/windows_support.hpp"
#include "text/utf8.hpp"

namespace platform::internal {

// Reads and writes of at most this many bytes at a time: a pipe holds no
// more, and a system may check the whole of a larger buffer first.
constexpr DWORD kMaxChunk = 1u << 20;

// Never fails: bad input turns into replacement characters. Reserving one unit per byte is enough,
// as no UTF-8 sequence yields more UTF-16 units than it has bytes.
std::wstring to_wide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    // An ill-formed subsequence decodes as U+FFFD with its own length.
    const text::Decoded one = text::decode_one(utf8);
    utf8.remove_prefix(one.length);
    char32_t cp = one.code_point;
    if (cp >= 0x10000) {
      // Splits a code point above U+FFFF into a surrogate pair: U+1F600 leaves 0xF600, whose upper
      // bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

// `valid` may be null; otherwise it tells whether the conversion lost anything, since an unpaired
// surrogate is replaced and the rest is still converted.
std::string to_utf8(std::wstring_view wide, bool* valid) {
  if (valid != nullptr) *valid = true;
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t unit = static_cast<char16_t>(wide[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
      char32_t next = static_cast<char16_t>(wide[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        // Skips the low half, already consumed with the high one.
        ++i;
        continue;
      }
    }
    // Reached by a low surrogate without a high one before it, or a high one that is last or not
    // followed by a low one.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (valid != nullptr) *valid = false;
      unit = text::kReplacementCharacter;
    }
    text::append_utf8(out, unit);
  }
  return out;
}

Status<> write_all_handle(HANDLE h, std::string_view bytes) {
  return write_all(bytes, [h](std::string_view rest) -> Result<std::size_t> {
    // Compared as size_t before the cast, so a length beyond 32 bits is capped and not truncated;
    // write_all passes the remainder again.
    DWORD chunk = rest.size() < kMaxChunk ? static_cast<DWORD>(rest.size()) : kMaxChunk;
    DWORD written = 0;
    if (!WriteFile(h, rest.data(), chunk, &written, nullptr)) return err(last_error());
    return static_cast<std::size_t>(written);
  });
}

ReadSome read_some_handle(HANDLE h, char* data, std::size_t size) {
  DWORD got = 0;
  if (!ReadFile(h, data, size < kMaxChunk ? static_cast<DWORD>(size) : kMaxChunk, &got, nullptr)) {
    DWORD error = GetLastError();
    // A pipe whose writers have all closed reports an error here, which is the normal end of input
    // and so is not passed on as a failure.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
      return ReadSome{0, true, std::nullopt};
    return ReadSome{0, false, IoError::from_os_code(static_cast<std::int32_t>(error))};
  }
  return ReadSome{got, false, std::nullopt};
}

std::size_t lazy_reserve_size() {
  return 0;
}

void advise_huge_pages(void*, std::size_t) {}

IoError out_of_memory_error() {
  return IoError::from_os_code(ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace platform::internal
