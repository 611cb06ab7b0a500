// The quoted debug form: always one double-quoted line of well-formed UTF-8
// with no raw control character, and reading it back (undoing the escapes)
// gives the lossy decoding of the input, so nothing is lost but ill-formed
// bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "text/quote.hpp"
#include "text/utf8.hpp"

namespace {

// unquote reads a quoted form back; false when it is not one.
bool unquote(std::string_view quoted, std::string& out) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"') return false;  // a quote inside must be escaped
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == body.size()) return false;
    switch (body[i]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case '0':
        out += '\0';
        break;
      case 'u': {
        if (++i == body.size() || body[i] != '{') return false;
        std::uint32_t cp = 0;
        std::size_t digits = 0;
        while (++i < body.size() && body[i] != '}') {
          const char h = body[i];
          int value = 0;
          if (h >= '0' && h <= '9') {
            value = h - '0';
          } else if (h >= 'a' && h <= 'f') {
            value = h - 'a' + 10;
          } else {
            return false;  // lower-case hex digits only
          }
          if (digits == 0 && value == 0 && i + 1 < body.size() && body[i + 1] != '}') {
            return false;  // no leading zeros
          }
          cp = cp * 16 + static_cast<std::uint32_t>(value);
          if (++digits > 6) return false;
        }
        if (i == body.size() || digits == 0 || cp > 0x10FFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        text::append_utf8(out, cp);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::string quoted = text::quote_debug(bytes);
  fuzz::require(text::is_valid_utf8(quoted), "the quoted form is ill-formed UTF-8", quoted);
  for (const char c : quoted) {
    const auto b = static_cast<unsigned char>(c);
    fuzz::require(b >= 0x20 && b != 0x7F, "the quoted form holds a raw control character", quoted);
  }
  std::string back;
  fuzz::require(unquote(quoted, back), "the quoted form cannot be read back", quoted);
  fuzz::require(back == text::decode_lossy(bytes), "reading the quoted form back lost text",
                quoted);
  fuzz::require(text::quote_debug(back) == quoted, "quoting the decoded text differs", quoted);
  return 0;
}
