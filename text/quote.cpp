// The quoted debug form of texts (see text/quote.hpp).
#include "text/quote.hpp"

#include <cstddef>

#include "text/ascii.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace text {
namespace {

void append_hex_escape(std::string& out, char32_t cp) {
  out += "\\u{";
  append_hex(out, cp);
  out += '}';
}

}  // namespace

std::string quote_debug(std::string_view text) {
  std::string out;
  // Room for the two quotes and a text without escapes; escapes may make the string grow.
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    // An ill-formed sequence decodes as U+FFFD.
    const Decoded decoded = decode_one(text.substr(pos));
    // `length` is at least 1 even for an ill-formed sequence, so the loop always advances.
    pos += decoded.length;
    const char32_t cp = decoded.code_point;
    switch (cp) {
      case U'"':
        out += "\\\"";
        // Inside the switch, `continue` moves on to the next code point of the while loop and so
        // skips the printable check below.
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    // A combining mark written raw would join the character before it, even the opening quote.
    if (unicode::is_grapheme_extend(cp) || !unicode::is_printable(cp)) {
      append_hex_escape(out, cp);
    } else {
      append_utf8(out, cp);
    }
  }
  out += '"';
  return out;
}

}  // namespace text
