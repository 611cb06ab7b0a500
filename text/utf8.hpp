// UTF-8 helpers shared by every layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// sequence_length: the length of the well-formed sequence a lead byte
// announces (1 for ASCII), 0 when the byte cannot start one (continuation
// bytes 80..BF, C0, C1, F5..FF).
constexpr int sequence_length(unsigned char lead) noexcept {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

constexpr bool is_continuation_byte(unsigned char b) noexcept {
  return (b & 0xC0) == 0x80;
}

// Decoded: one code point read from UTF-8 and the bytes it took. An
// ill-formed sequence gives U+FFFD, valid = false and the length of its
// maximal ill-formed subsequence (the longest prefix of a well-formed
// sequence, at least one byte), so a decoder that replaces each such
// subsequence with one U+FFFD advances by `length`.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
  bool valid = false;
};

// decode_one: the code point at the start of `bytes`, which must not be empty.
Decoded decode_one(std::string_view bytes) noexcept;

// encoded_length: how many bytes encode_utf8 writes for `cp` (1 to 4).
constexpr std::size_t encoded_length(char32_t cp) noexcept {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// encode_utf8: writes `cp` (at most U+10FFFF) to `out`, which has room for
// encoded_length(cp) bytes, and returns that length. Surrogate code points are
// written as their three-byte form; callers that must not produce them check
// first.
std::size_t encode_utf8(char32_t cp, char* out) noexcept;

// append_utf8: appends the UTF-8 form of `cp` to `out`.
void append_utf8(std::string& out, char32_t cp);

// decode_lossy returns `bytes` with each maximal ill-formed subsequence
// replaced by one U+FFFD (EF BF BD); valid input comes back unchanged.
// 41 FF 42 gives "A", U+FFFD, "B".
std::string decode_lossy(std::string_view bytes);

// is_valid_utf8: true when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace text
