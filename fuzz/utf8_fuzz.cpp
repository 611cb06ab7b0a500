// Lossy UTF-8 decoding against its definition: valid input comes back
// unchanged, and every maximal ill-formed subsequence (the longest prefix of
// a well-formed sequence that cannot be completed, or one byte that cannot
// start one) becomes exactly one U+FFFD. The reference decoder below follows
// the table of well-formed byte sequences directly, one byte at a time, and
// stays this harness's own so that it is an oracle independent of text/.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "text/utf8.hpp"

namespace {

struct Range {
  unsigned char low;
  unsigned char high;
};

// well_formed: the byte ranges of the well-formed sequences that start with
// `lead`, lead byte included; count 0 when it starts none.
int well_formed(unsigned char lead, Range ranges[4]) {
  const Range tail{0x80, 0xBF};
  ranges[0] = {lead, lead};
  if (lead <= 0x7F) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    ranges[1] = tail;
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    ranges[1] = lead == 0xE0 ? Range{0xA0, 0xBF} : lead == 0xED ? Range{0x80, 0x9F} : tail;
    ranges[2] = tail;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    ranges[1] = lead == 0xF0 ? Range{0x90, 0xBF} : lead == 0xF4 ? Range{0x80, 0x8F} : tail;
    ranges[2] = tail;
    ranges[3] = tail;
    return 4;
  }
  return 0;
}

std::string reference_decode(std::string_view bytes, bool& valid) {
  std::string out;
  valid = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    Range ranges[4];
    const int length = well_formed(static_cast<unsigned char>(bytes[i]), ranges);
    int matched = 0;
    while (matched < length && i + matched < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i + matched]);
      if (b < ranges[matched].low || b > ranges[matched].high) break;
      ++matched;
    }
    if (length > 0 && matched == length) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      valid = false;
      i += matched > 0 ? matched : 1;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  bool valid = false;
  const std::string expected = reference_decode(bytes, valid);
  const std::string decoded = text::decode_lossy(bytes);
  fuzz::require(decoded == expected, "decode_lossy differs from the reference decoding");
  fuzz::require(text::is_valid_utf8(bytes) == valid, "is_valid_utf8 differs from the reference");
  fuzz::require(text::is_valid_utf8(decoded), "decode_lossy gave ill-formed UTF-8");
  if (valid) fuzz::require(decoded == bytes, "valid input changed");
  // decode_one, one sequence at a time, replaces the same subsequences, and a
  // code point it reads encodes back to the bytes it took.
  std::string stepped;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const text::Decoded one = text::decode_one(bytes.substr(pos));
    fuzz::require(one.length >= 1 && one.length <= 4 && pos + one.length <= bytes.size(),
                  "decode_one took no bytes or too many");
    if (one.valid) {
      std::string encoded;
      text::append_utf8(encoded, one.code_point);
      fuzz::require(encoded == bytes.substr(pos, one.length), "decode_one does not encode back");
      stepped += encoded;
    } else {
      fuzz::require(one.code_point == text::kReplacementCharacter, "ill-formed without U+FFFD");
      stepped += "\xEF\xBF\xBD";
    }
    pos += one.length;
  }
  fuzz::require(stepped == expected, "decode_one steps differ from the reference decoding");
  return 0;
}
