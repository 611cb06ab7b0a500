#include "tool/json_writer.hpp"

#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace tool {
namespace {

// Takes code points up to U+FFFF, which fit in four digits; the highest one passed here is U+FEFF.
void append_u_escape(std::string& out, char32_t cp) {
  out += "\\u";
  text::append_hex(out, cp, 4);
}

// hides_text: characters that change how surrounding text is shown without
// showing themselves.
bool hides_text(char32_t cp) {
  return (cp >= 0x200B && cp <= 0x200F) ||  // zero-width, direction marks
         (cp >= 0x2028 && cp <= 0x202E) ||  // line/paragraph separators, embeddings
         (cp >= 0x2060 && cp <= 0x206F) ||  // word joiner, isolates, invisible operators
         cp == 0xFEFF || cp == 0x00AD || cp == 0x061C || cp == 0x180E;
}

std::string quote(std::string_view text, bool for_display) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  // Relies on the decoder consuming at least one byte per call, otherwise the loop would not end.
  while (pos < text.size()) {
    // An ill-formed sequence decodes as U+FFFD.
    const text::Decoded decoded = text::decode_one(text.substr(pos));
    pos += decoded.length;
    const char32_t cp = decoded.code_point;
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      default:
        break;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (for_display && hides_text(cp))) {
      append_u_escape(out, cp);
    } else {
      text::append_utf8(out, cp);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string json_quote(std::string_view text) {
  return quote(text, false);
}

std::string data_quote(std::string_view text) {
  return quote(text, true);
}

// A value after a key takes no comma, since the key has already settled it. In {"a":1,"b":2} key a
// finds the flag false and sets it, 1 just clears after_key_, and key b finds the flag true and
// writes the comma.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) out_.push_back(',');
    has_element_.back() = true;
  }
}

JsonWriter& JsonWriter::begin_object() {
  // Runs before the push, because the comma belongs to the enclosing container.
  before_value();
  out_.push_back('{');
  has_element_.push_back(false);
  return *this;
}

// Needs an open container: popping an empty stack is undefined behaviour.
JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  has_element_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  has_element_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  out_ += json_quote(name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
  before_value();
  out_ += json_quote(value);
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

}  // namespace tool
