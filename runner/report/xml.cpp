/*
 * Builds XML text by appending to a string in memory. The two attribute escapings take separate
 * paths: the pinned one replaces single bytes through pinned_reference, the common one decodes the
 * text and goes through common_escape, which character data shares. Writer puts tags together from
 * these functions but keeps no stack of open elements, so its caller must open, fill and close
 * them in the right order.
 */
#include "runner/report/xml.hpp"

#include "text/utf8.hpp"

namespace runner::xml {

namespace {

// U+FFFD in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// allowed: a code point that XML 1.0 allows in a document.
bool allowed(char32_t c) {
  // The gaps leave out the surrogates, U+FFFE, U+FFFF and the control characters other than tab,
  // line feed and carriage return.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// replace_all replaces every occurrence of `from` from left to right, without
// overlap.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // The search goes on after the match in the source, so inserted text is never searched again.
  // `from` must not be empty: an empty match would not advance `pos` and the loop would not end.
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = text.find(from, pos);
    if (found == std::string_view::npos) break;
    out.append(text, pos, found - pos);
    out += to;
    pos = found + from.size();
  }
  out.append(text, pos, std::string_view::npos);
  return out;
}

// An empty result means that the byte is written unchanged.
std::string_view pinned_reference(char c) {
  switch (c) {
    case '&':
      return "&#x26;";
    case '<':
      return "&#x3C;";
    case '>':
      return "&#x3E;";
    case '"':
      return "&#x22;";
    case '\n':
      return "&#xA;";
    default:
      return {};
  }
}

// Where common escaping writes a character: in an attribute value or in
// character data.
enum class Place { Attribute, Text };

// `>` is replaced in both places, so "]]>" cannot appear in character data, where XML forbids it.
// Quotes, tabs and line feeds matter only inside an attribute value.
std::string_view common_reference(char32_t c, Place place) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\r':
      return "&#xD;";
    default:
      break;
  }
  if (place == Place::Text) return {};
  switch (c) {
    case '"':
      return "&quot;";
    case '\t':
      return "&#x9;";
    case '\n':
      return "&#xA;";
    default:
      return {};
  }
}

// The lossy decoding comes first, so decode_one steps through well-formed text. The position
// advances by the length read, not written: U+0007 takes one byte and puts out the three of
// U+FFFD.
std::string common_escape(std::string_view text, Place place) {
  const std::string decoded = text::decode_lossy(text);
  std::string out;
  out.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size();) {
    const text::Decoded d = text::decode_one(std::string_view(decoded).substr(i));
    const std::string_view reference = common_reference(d.code_point, place);
    if (!reference.empty()) {
      out += reference;
    } else if (allowed(d.code_point)) {
      out.append(decoded, i, d.length);
    } else {
      out += kReplacement;
    }
    i += d.length;
  }
  return out;
}

}  // namespace

std::string escape_attribute(std::string_view value, Escaping escaping) {
  if (escaping == Escaping::Common) return common_escape(value, Place::Attribute);
  std::string out;
  out.reserve(value.size());
  // Working by bytes cannot damage UTF-8, since bytes of a multi-byte character are never equal to
  // these ASCII ones.
  for (const char c : value) {
    const std::string_view reference = pinned_reference(c);
    if (reference.empty()) {
      out += c;
    } else {
      out += reference;
    }
  }
  return out;
}

std::string escape_text(std::string_view text) {
  return common_escape(text, Place::Text);
}

// The order matters. "]]>" is split first, because the later steps insert "]]>" themselves and
// those must stay whole. Empty sections are removed after the line feeds are replaced: "a\n\nb"
// leaves one between its two references. The outer wrapper comes last, so an empty text still
// gives "<![CDATA[]]>".
std::string to_cdata(std::string_view text) {
  std::string encoded = replace_all(text, "]]>", "]]]]><![CDATA[>");
  encoded = replace_all(encoded, "<?", "<]]><![CDATA[?");
  encoded = replace_all(encoded, "\n", "]]>&#xA;<![CDATA[");
  encoded = replace_all(encoded, "<![CDATA[]]>", "");
  return "<![CDATA[" + encoded + "]]>";
}

std::string_view first_line(std::string_view text) {
  // Without a line feed, find returns npos and substr takes the whole text. A carriage return
  // before the line feed is kept.
  return text.substr(0, text.find('\n'));
}

void Writer::tag(std::string_view name, Attributes attributes, End end) {
  open(name);
  for (const auto& [key, value] : attributes) attribute(key, value);
  end_tag(end);
}

void Writer::open(std::string_view name) {
  out_ += '<';
  out_ += name;
}

// Only the value is escaped; the key is written as given. Valid between open and end_tag.
void Writer::attribute(std::string_view key, std::string_view value) {
  out_ += ' ';
  out_ += key;
  out_ += "=\"";
  out_ += escape_attribute(value, escaping_);
  out_ += '"';
}

void Writer::end_tag(End end) {
  switch (end) {
    case End::Open:
      out_ += ">";
      break;
    case End::OpenSpaced:
      out_ += " >";
      break;
    case End::Empty:
      out_ += "/>";
      break;
    case End::EmptySpaced:
      out_ += " />";
      break;
  }
}

void Writer::close(std::string_view name) {
  out_ += "</";
  out_ += name;
  out_ += '>';
}

// Uses the common form even in a Writer made with Escaping::Pinned.
void Writer::text(std::string_view content) {
  out_ += escape_text(content);
}

}  // namespace runner::xml
