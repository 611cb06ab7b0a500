// UTF-8 validation and lossy decoding.
//
// Both operations share one scanner: valid_prefix() returns the length of the
// longest well-formed prefix, skipping ASCII eight bytes at a time, and
// ill_formed_length() measures the maximal ill-formed subsequence that starts
// where the valid prefix ends. Both follow the table of well-formed byte
// sequences: a lead byte fixes the length and the allowed range of the second
// byte; every later byte is 80..BF.
#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace text {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The allowed range of the byte after `lead`; the bytes after that are always
// 80..BF. The narrower ranges exclude overlong forms (E0, F0), surrogates (ED)
// and code points above U+10FFFF (F4).
inline void second_byte_range(unsigned char lead, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xBF;
  switch (lead) {
    case 0xE0:
      low = 0xA0;
      break;
    case 0xED:
      high = 0x9F;
      break;
    case 0xF0:
      low = 0x90;
      break;
    case 0xF4:
      high = 0x8F;
      break;
    default:
      break;
  }
}

// matched_length: how many bytes of the sequence starting at p[0] (a lead
// byte that starts a multi-byte sequence of `need` bytes) are well-formed,
// counting the lead byte; equals `need` for a complete sequence.
inline int matched_length(const unsigned char* p, std::size_t avail, int need) {
  unsigned char low = 0;
  unsigned char high = 0;
  second_byte_range(p[0], low, high);
  if (avail < 2 || p[1] < low || p[1] > high) return 1;
  int n = 2;
  while (n < need) {
    if (static_cast<std::size_t>(n) >= avail || (p[n] & 0xC0) != 0x80) return n;
    ++n;
  }
  return n;
}

std::size_t valid_prefix(const unsigned char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    // ASCII 32 bytes at a time, then eight at a time.
    while (i + 32 <= size) {
      std::uint64_t w[4];
      std::memcpy(w, data + i, sizeof w);
      if (((w[0] | w[1] | w[2] | w[3]) & kHighBits) != 0) break;
      i += 32;
    }
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      if ((word & kHighBits) != 0) break;
      i += 8;
    }
    // Then byte by byte until the next stretch of ASCII; the common two- and
    // three-byte forms are checked inline.
    // A run of 16 ASCII bytes sends the scan back to the word loops.
    std::size_t ascii_run = 0;
    while (i < size) {
      unsigned char lead = data[i];
      if (lead < 0x80) {
        ++i;
        if (++ascii_run == 16) break;
        continue;
      }
      ascii_run = 0;
      std::size_t left = size - i;
      if (lead >= 0xC2 && lead < 0xE0) {
        if (left < 2 || !is_continuation_byte(data[i + 1])) return i;
        i += 2;
      } else if (lead >= 0xE1 && lead < 0xF0 && lead != 0xED) {
        if (left < 3 || !is_continuation_byte(data[i + 1]) || !is_continuation_byte(data[i + 2]))
          return i;
        i += 3;
      } else {
        int need = sequence_length(lead);
        if (need == 0 || matched_length(data + i, left, need) != need) return i;
        i += static_cast<std::size_t>(need);
      }
    }
  }
  return size;
}

// ill_formed_length: the length of the maximal ill-formed subsequence at p
// (p[0] is not the start of a well-formed sequence): the lead byte plus the
// continuation bytes that still fit a well-formed sequence, or one byte when
// p[0] cannot start one.
std::size_t ill_formed_length(const unsigned char* p, std::size_t avail) {
  int need = sequence_length(p[0]);
  if (need <= 1) return 1;
  return static_cast<std::size_t>(matched_length(p, avail, need));
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

Decoded decode_one(std::string_view bytes) noexcept {
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char lead = p[0];
  if (lead < 0x80) return {lead, 1, true};
  const int need = sequence_length(lead);
  if (need == 0) return {kReplacementCharacter, 1, false};
  const int have = matched_length(p, bytes.size(), need);
  if (have != need) return {kReplacementCharacter, static_cast<std::size_t>(have), false};
  char32_t cp = lead & (0x7F >> need);
  for (int i = 1; i < need; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return {cp, static_cast<std::size_t>(need), true};
}

std::size_t encode_utf8(char32_t cp, char* out) noexcept {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t cp) {
  char buffer[4];
  out.append(buffer, encode_utf8(cp, buffer));
}

bool is_valid_utf8(std::string_view bytes) {
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  return valid_prefix(data, bytes.size()) == bytes.size();
}

std::string decode_lossy(std::string_view bytes) {
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t valid = valid_prefix(data, size);
  if (valid == size) return std::string(bytes);

  std::string out;
  out.reserve(size + size / 4 + 3);
  std::size_t pos = 0;
  while (true) {
    out.append(bytes.data() + pos, valid);
    pos += valid;
    if (pos == size) break;
    pos += ill_formed_length(data + pos, size - pos);
    out.append(kReplacement, 3);
    valid = valid_prefix(data + pos, size - pos);
  }
  return out;
}

}  // namespace text
