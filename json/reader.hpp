// The JSON reader the checks use to judge the tool's machine-readable report.
//
// parse_json turns a whole text into a tree of JsonValue nodes
// (json/value.hpp), or into a JsonError (json/error.hpp) that names what went
// wrong and where (line and column).
//
// Parses share nothing, so any number of threads may parse at the same time.
// The one thing kept between parses is per thread: when a document is freed,
// a few of its large memory blocks (at most 64 MiB) stay with the freeing
// thread for its next parse, so that their pages need not be faulted in again.
#pragma once

#include <string_view>

#include "json/error.hpp"
#include "json/value.hpp"
#include "zelvane/platform/result.hpp"

namespace json {

// parse_json: the one JSON value that `text` holds, with optional white space
// (space, tab, line feed, carriage return) around it. Arrays and objects nest
// at most 127 deep. Strings must be well-formed UTF-8. The tree does not refer
// to `text`.
platform::Result<JsonValue, JsonError> parse_json(std::string_view text);

}  // namespace json
