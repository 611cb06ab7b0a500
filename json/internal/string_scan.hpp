// String scanning: finding the end of a JSON string, checking its UTF-8 and
// resolving its escapes.
//
// Most strings are short and plain: short_plain_size finds their closing
// quote among the next sixteen bytes with one wide load. scan_string reads
// any string; its bytes are either a view into the text (no escapes) or
// resolved into a buffer the caller keeps between strings.
//
// The functions take the position by reference and return false on an
// error, with the error's code set and the position left at the byte at
// which it was detected, or at the end of the text for an error at the end.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json::internal {

// kPlainStringByte[b]: the byte stands for itself inside a string and needs no
// further look (printable ASCII other than the quote and the backslash).
constexpr std::array<bool, 256> make_plain_table() {
  std::array<bool, 256> table{};
  for (int b = 0x20; b < 0x80; ++b) table[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
  return table;
}
inline constexpr std::array<bool, 256> kPlainStringByte = make_plain_table();

#if defined(__SSE2__)
// special_bytes: the bytes of `chunk` that do not stand for themselves in a
// string (the quote, the backslash, control bytes and every byte from 0x80,
// which a signed compare puts below 0x20), as 0xFF.
inline __m128i special_bytes(__m128i chunk) noexcept {
  return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                   _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
                      _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)));
}
#endif

// short_plain_size: for the string whose first byte is at `p`, its size
// when its closing quote is the first byte of the next sixteen that needs a
// look; else -1 (and always -1 without 16-byte loads).
inline int short_plain_size([[maybe_unused]] const char* p,
                            [[maybe_unused]] const char* end) noexcept {
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(special_bytes(chunk));
    if (mask != 0) {
      const int size = std::countr_zero(static_cast<unsigned>(mask));
      if (p[size] == '"') return size;
    }
  }
#endif
  return -1;
}

// skip_plain: the first byte from `p` on that does not stand for itself, or
// `end`.
inline const char* skip_plain(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(special_bytes(chunk));
    if (mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && kPlainStringByte[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// fail_at: records `code`, leaves the position at `at`; returns false.
inline bool fail_at(const char*& p, const char* at, ErrorCode& error, ErrorCode code) noexcept {
  p = at;
  error = code;
  return false;
}

// skip_utf8_sequence: `p` stands on a byte from 0x80; checks one well-formed
// UTF-8 sequence and steps over it. The error is detected at the first byte
// that cannot belong to it: the lead byte itself when it starts no sequence,
// else the byte after the longest well-formed prefix (the end of the text
// when the prefix reaches it).
inline bool skip_utf8_sequence(const char*& p, const char* end, ErrorCode& error) {
  const text::Decoded decoded =
      text::decode_one(std::string_view(p, static_cast<std::size_t>(end - p)));
  if (decoded.valid) {
    p += decoded.length;
    return true;
  }
  if (text::sequence_length(static_cast<unsigned char>(*p)) == 0) {
    return fail_at(p, p, error, ErrorCode::InvalidUnicodeCodePoint);
  }
  const char* q = p + decoded.length;
  if (q == end) return fail_at(p, end, error, ErrorCode::EofWhileParsingString);
  return fail_at(p, q, error, ErrorCode::InvalidUnicodeCodePoint);
}

// read_hex4: four hexadecimal digits, read as one group: fewer than four
// bytes left is the end of the string, and a bad digit is detected at the
// group's last byte.
inline bool read_hex4(const char*& p, const char* end, std::uint32_t& value, ErrorCode& error) {
  if (end - p < 4) return fail_at(p, end, error, ErrorCode::EofWhileParsingString);
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = text::hex_value(p[i]);
    if (digit < 0) return fail_at(p, p + 3, error, ErrorCode::InvalidEscape);
    v = (v << 4) | digit;
  }
  p += 4;
  value = static_cast<std::uint32_t>(v);
  return true;
}

// resolve_unicode_escape: after "\u"; appends the code point to `out`. A
// leading surrogate must be followed at once by "\u" and a trailing
// surrogate.
inline bool resolve_unicode_escape(const char*& p, const char* end, std::string& out,
                                   ErrorCode& error) {
  std::uint32_t unit = 0;
  if (!read_hex4(p, end, unit, error)) return false;
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    return fail_at(p, p - 1, error, ErrorCode::LoneLeadingSurrogateInHexEscape);
  }
  if (unit < 0xD800 || unit > 0xDBFF) {
    text::append_utf8(out, unit);
    return true;
  }
  if (p == end) return fail_at(p, end, error, ErrorCode::EofWhileParsingString);
  if (*p != '\\') return fail_at(p, p, error, ErrorCode::UnexpectedEndOfHexEscape);
  ++p;
  if (p == end) return fail_at(p, end, error, ErrorCode::EofWhileParsingString);
  if (*p != 'u') return fail_at(p, p, error, ErrorCode::UnexpectedEndOfHexEscape);
  ++p;
  std::uint32_t trail = 0;
  if (!read_hex4(p, end, trail, error)) return false;
  if (trail < 0xDC00 || trail > 0xDFFF) {
    return fail_at(p, p - 1, error, ErrorCode::LoneLeadingSurrogateInHexEscape);
  }
  text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00));
  return true;
}

// resolve_escape: after a backslash; appends what it stands for to `out`.
inline bool resolve_escape(const char*& p, const char* end, std::string& out, ErrorCode& error) {
  if (p == end) return fail_at(p, end, error, ErrorCode::EofWhileParsingString);
  char resolved;
  switch (*p) {
    case '"':
    case '\\':
    case '/':
      resolved = *p;
      break;
    case 'b':
      resolved = '\b';
      break;
    case 'f':
      resolved = '\f';
      break;
    case 'n':
      resolved = '\n';
      break;
    case 'r':
      resolved = '\r';
      break;
    case 't':
      resolved = '\t';
      break;
    case 'u':
      ++p;
      return resolve_unicode_escape(p, end, out, error);
    default:
      return fail_at(p, p, error, ErrorCode::InvalidEscape);
  }
  out += resolved;
  ++p;
  return true;
}

// ScannedString: the bytes of a string that scan_string read.
struct ScannedString {
  std::string_view bytes;  // in the text, or in the caller's buffer when escaped
  bool escaped;            // the string had an escape
};

// scan_string: `p` stands after the opening quote; leaves it after the
// closing one. A string with escapes is resolved into `resolved`.
inline bool scan_string(const char*& p, const char* end, std::string& resolved, ScannedString& out,
                        ErrorCode& error) {
  const char* const first = p;
  const char* run = p;   // first byte not yet copied into `resolved`
  bool escaped = false;  // `resolved` holds the string's first part
  for (;;) {
    p = skip_plain(p, end);
    if (p == end) return fail_at(p, end, error, ErrorCode::EofWhileParsingString);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      if (escaped) {
        resolved.append(run, p);
        out = {resolved, true};
      } else {
        out = {std::string_view(first, static_cast<std::size_t>(p - first)), false};
      }
      ++p;
      return true;
    }
    if (c == '\\') {
      if (!escaped) {
        resolved.clear();
        escaped = true;
      }
      resolved.append(run, p);
      ++p;
      if (!resolve_escape(p, end, resolved, error)) return false;
      run = p;
      continue;
    }
    if (c < 0x20) return fail_at(p, p, error, ErrorCode::ControlCharacterInString);
    if (!skip_utf8_sequence(p, end, error)) return false;
  }
}

}  // namespace json::internal
