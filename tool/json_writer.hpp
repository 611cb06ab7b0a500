// A small JSON writer for the stand-in tool's reports, and the string
// escaping they share. Strings are taken as UTF-8; a byte that does not
// belong to a well-formed sequence is written as \ufffd, so the output is
// always valid JSON whatever the input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// json_quote returns `text` as a JSON string literal, quotes included:
// '"' and '\' escaped, control characters (below U+0020, U+007F and the C1
// range) written \n, \t, ... or \u00XX.
std::string json_quote(std::string_view text);

// data_quote is json_quote for untrusted text shown to a reader (a person or
// an agent): it also escapes the characters that can hide or reorder text on
// screen (line and paragraph separators, zero-width and bidirectional
// controls, the byte-order mark), so that what is shown is what is there.
std::string data_quote(std::string_view text);

// JsonWriter builds one compact JSON document. The caller keeps the calls
// balanced; commas are inserted automatically.
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // key writes an object member's name; the value call follows.
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view value);
  JsonWriter& integer(std::int64_t value);

  const std::string& str() const { return out_; }

 private:
  void before_value();

  std::string out_;
  // One entry per open container: true once it holds a first element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

}  // namespace tool
