// UTF-8 <-> UTF-16 conversion for the wide Windows APIs.
#include <string>
#include <string_view>

#include "platform/internal/os_helpers.hpp"
#include "text/utf8.hpp"

namespace platform::internal {
namespace {

// Picks the sequence length from the range of `cp` and does not check for surrogates; to_utf8
// replaces those first. For example, U+20AC takes three bytes: E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  // Decoding the well-formed text (invalid parts already U+FFFD) cannot fail.
  std::string valid = text::decode_lossy(utf8);
  std::wstring out;
  // Enough for the whole result: a sequence of one to three bytes yields one unit, and one of four
  // yields two.
  out.reserve(valid.size());
  std::size_t i = 0;
  while (i < valid.size()) {
    auto b0 = static_cast<unsigned char>(valid[i]);
    char32_t cp;
    std::size_t n;
    // These ranges suffice only because the text is well formed: a continuation byte never turns
    // up as `b0`, and the loop below can read n - 1 further bytes without a bounds check.
    if (b0 < 0x80) {
      cp = b0;
      n = 1;
    } else if (b0 < 0xE0) {
      cp = b0 & 0x1F;
      n = 2;
    } else if (b0 < 0xF0) {
      cp = b0 & 0x0F;
      n = 3;
    } else {
      cp = b0 & 0x07;
      n = 4;
    }
    for (std::size_t k = 1; k < n; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose high ten bits give D83D and low ten bits DE00.
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

// An unpaired surrogate becomes U+FFFD and clears `*valid`, but conversion goes on to the end.
// `valid` may be null when the caller does not need to know.
std::string to_utf8(std::wstring_view wide, bool* valid) {
  if (valid != nullptr) *valid = true;
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t unit = static_cast<char16_t>(wide[i]);
    // A high surrogate in last place, or without a low one after it, falls through to the
    // replacement below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
      char32_t next = static_cast<char16_t>(wide[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        // Skips the low half, which has already been consumed with the high one.
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (valid != nullptr) *valid = false;
      unit = 0xFFFD;
    }
    append_utf8(out, unit);
  }
  return out;
}

}  // namespace platform::internal
