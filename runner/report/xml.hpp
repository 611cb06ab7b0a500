// The one XML writer of the reports: elements, attributes, escaped character
// data and CDATA, built in memory. Both JUnit documents are written with it:
// the one on standard output keeps its pinned form (hexadecimal character
// references, output as CDATA sections without line feeds), the file for CI
// readers the common form (entity references, output as escaped character
// data, characters that XML 1.0 forbids replaced).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace runner::xml {

// Escaping: how reserved characters are written.
//   Pinned: `&`, `<`, `>`, `"` and line feeds of an attribute value as
//     `&#x26;` `&#x3C;` `&#x3E;` `&#x22;` `&#xA;`; every other byte as it is.
//   Common: text decoded as UTF-8 (U+FFFD for ill-formed bytes), `&`, `<`,
//     `>` as `&amp;` `&lt;` `&gt;`, in attribute values also `"` as `&quot;`
//     and tab, line feed and carriage return as character references (a
//     reader would otherwise turn them into spaces); in character data a
//     carriage return as `&#xD;` (a reader would otherwise turn it into a
//     line feed); characters XML 1.0 does not allow as U+FFFD.
enum class Escaping { Pinned, Common };

// escape_attribute: `value` made safe for an attribute value in quotes.
std::string escape_attribute(std::string_view value, Escaping escaping);

// escape_text (Common only): `text` made safe as character data.
std::string escape_text(std::string_view text);

// to_cdata encodes a text as CDATA sections that hold no line feed: "]]>" and
// "<?" are split across sections, each line feed becomes "&#xA;" between
// sections, empty sections are dropped, and the whole is wrapped in one
// section: "ok\nfail\n" gives
// "<![CDATA[ok]]>&#xA;<![CDATA[fail]]>&#xA;<![CDATA[]]>".
std::string to_cdata(std::string_view text);

// first_line: the text up to its first line feed.
std::string_view first_line(std::string_view text);

// Writer builds a document in memory. Attribute values are escaped as its
// Escaping says.
class Writer {
 public:
  using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  // How a start tag ends: ">", " >", "/>" or " />".
  enum class End { Open, OpenSpaced, Empty, EmptySpaced };

  explicit Writer(Escaping escaping) : escaping_(escaping) {}

  // tag: the start tag `<name` with its attributes, ended by `end`.
  void tag(std::string_view name, Attributes attributes, End end = End::Open);
  // open: a start tag left open for attribute(); end_tag closes it.
  void open(std::string_view name);
  void attribute(std::string_view key, std::string_view value);
  void end_tag(End end = End::Open);
  void close(std::string_view name);
  // text: escaped character data (Common escaping).
  void text(std::string_view content);
  void cdata(std::string_view content) { out_ += to_cdata(content); }
  void raw(std::string_view markup) { out_ += markup; }

  std::string& document() { return out_; }

 private:
  Escaping escaping_;
  std::string out_;
};

}  // namespace runner::xml
