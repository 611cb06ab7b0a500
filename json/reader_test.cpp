#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "json/internal/number_test_cases.hpp"

namespace json {
namespace {

std::string debug_of(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed.ok()) return "parse failed: " + parsed.error().debug();
  return parsed.value().debug();
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// --- documents that parse, shown by their debug form ---------------------------

TEST(JsonParse, DocumentsAndTheirValues) {
  const ValueCase cases[] = {
      {"null", "Null"},
      {" \t\r\n true \n", "Bool(true)"},
      {"false", "Bool(false)"},
      // numbers: kNumberValues
      {"\"x\"", "String(\"x\")"},
      {"\"caf\xC3\xA9\"", "String(\"caf\xC3\xA9\")"},
      {"\"tab\\there\"", "String(\"tab\\there\")"},
      {"[1, \"x\"]", "Array [Number(1), String(\"x\")]"},
      {"[]", "Array []"},
      {"[ ]", "Array []"},
      {"{\"a\": null}", "Object {\"a\": Null}"},
      {"{ }", "Object {}"},
      {"[[], {\"k\": [true, false]}]",
       "Array [Array [], Object {\"k\": Array [Bool(true), Bool(false)]}]"},
      // Members come out in byte order of their keys.
      {"{\"b\": 1, \"a\": 2, \"B\": 3, \"\xC3\xA9\": 4, \"ab\": 5}",
       "Object {\"B\": Number(3), \"a\": Number(2), \"ab\": Number(5), \"b\": Number(1), "
       "\"\xC3\xA9\": Number(4)}"},
      // Of two members with one key, the later one wins.
      {"{\"a\": 1, \"b\": 2, \"a\": 3}", "Object {\"a\": Number(3), \"b\": Number(2)}"},
      {"{\"k\": \"v\"}\n", "Object {\"k\": String(\"v\")}"},
  };
  const auto expect_value = [](const ValueCase& c) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(debug_of(c.text), c.debug);
  };
  for (const ValueCase& c : cases) expect_value(c);
  for (const ValueCase& c : kNumberValues) expect_value(c);
}

TEST(JsonParse, SortsAndDeduplicatesLargeObjects) {
  // More members than the small-object path handles, in reverse order, each
  // key twice: the second value must win.
  std::string text = "{";
  for (int round = 0; round < 2; ++round) {
    for (int i = 59; i >= 0; --i) {
      if (text.size() > 1) text += ',';
      text += "\"k" + std::to_string(100 + i) + "\":" + std::to_string(round * 1000 + i);
    }
  }
  text += '}';
  auto parsed = parse_json(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
  const auto* members = parsed.value().as_object();
  ASSERT_NE(members, nullptr);
  ASSERT_EQ(members->size(), 60u);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ((*members)[static_cast<std::size_t>(i)].key.view(), "k" + std::to_string(100 + i));
    EXPECT_TRUE((*members)[static_cast<std::size_t>(i)].value.equals_int(1000 + i));
  }
}

// --- objects whose keys repeat ---------------------------------------------------
//
// An object of a few members is put in key order the way the previous object
// of its nesting level was, when the two have the same keys in the same order.
// These documents change the keys from one object to the next in the ways that
// must not reuse an order: another order, one key more or fewer, a duplicate,
// the same key spelled with an escape, keys that differ in one byte only, and
// the same keys on other levels.

TEST(JsonParse, ObjectsWhoseKeysRepeat) {
  const ValueCase cases[] = {
      {R"([{"b": 1, "a": 2}, {"b": 3, "a": 4}, {"a": 5, "b": 6}, {"b": 7, "a": 8, "c": 9}, {"b": 10}])",
       R"(Array [Object {"a": Number(2), "b": Number(1)}, Object {"a": Number(4), "b": Number(3)}, )"
       R"(Object {"a": Number(5), "b": Number(6)}, Object {"a": Number(8), "b": Number(7), "c": Number(9)}, )"
       R"(Object {"b": Number(10)}])"},
      // Of equal keys the later wins, in a repeated order too.
      {R"([{"a": 1, "b": 2, "a": 3}, {"a": 4, "b": 5, "a": 6}, {"a": 7, "b": 8, "c": 9}, )"
       R"({"a": 10, "a": 11, "a": 12}, {"b": 13, "a": 14, "b": 15}])",
       R"(Array [Object {"a": Number(3), "b": Number(2)}, Object {"a": Number(6), "b": Number(5)}, )"
       R"(Object {"a": Number(7), "b": Number(8), "c": Number(9)}, Object {"a": Number(12)}, )"
       R"(Object {"a": Number(14), "b": Number(15)}])"},
      {R"([{"b": 1, "a": 2}, {"b": 3, "\u0061": 4}, {"a": 5, "\u0061": 6}, {"\u0061": 7, "a": 8}])",
       R"(Array [Object {"a": Number(2), "b": Number(1)}, Object {"a": Number(4), "b": Number(3)}, )"
       R"(Object {"a": Number(6)}, Object {"a": Number(8)}])"},
      // Keys of 8 bytes (kept in the node) and longer ones (kept beside it).
      {R"([{"abcdefgh": 1, "abcdefgi": 2}, {"abcdefgi": 3, "abcdefgh": 4}, {"abcdefghij": 5, "abcdefghik": 6}, )"
       R"({"abcdefghik": 7, "abcdefghij": 8}, {"abcdefghij": 9, "abcdefghij": 10}, )"
       R"({"abcdefghij": 11, "abcdefghi": 12}, {"abcdefgh\u0069j": 13, "abcdefghij": 14}])",
       R"(Array [Object {"abcdefgh": Number(1), "abcdefgi": Number(2)}, )"
       R"(Object {"abcdefgh": Number(4), "abcdefgi": Number(3)}, )"
       R"(Object {"abcdefghij": Number(5), "abcdefghik": Number(6)}, )"
       R"(Object {"abcdefghij": Number(8), "abcdefghik": Number(7)}, Object {"abcdefghij": Number(10)}, )"
       R"(Object {"abcdefghi": Number(12), "abcdefghij": Number(11)}, Object {"abcdefghij": Number(14)}])"},
      {R"({"z": {"b": 1, "a": {"b": 2, "a": 3}}, "y": {"a": {"a": 4, "b": 5}, "b": 6}, )"
       R"("x": {"b": 7, "a": {"b": 8, "a": 9}}})",
       R"(Object {"x": Object {"a": Object {"a": Number(9), "b": Number(8)}, "b": Number(7)}, )"
       R"("y": Object {"a": Object {"a": Number(4), "b": Number(5)}, "b": Number(6)}, )"
       R"("z": Object {"a": Object {"a": Number(3), "b": Number(2)}, "b": Number(1)}})"},
      // The empty key; the last keys lie closer to the end of the text than
      // a node's width.
      {R"([{"": 1, "a": 2}, {"a": 3, "": 4}, {"a":5,"":6}])",
       R"(Array [Object {"": Number(1), "a": Number(2)}, Object {"": Number(4), "a": Number(3)}, )"
       R"(Object {"": Number(6), "a": Number(5)}])"},
      {R"({"b":1,"a":2})", R"(Object {"a": Number(2), "b": Number(1)})"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(debug_of(c.text), c.debug);
  }
}

// A key as the text spells it and the bytes it stands for.
struct KeySpelling {
  std::string text;
  std::string bytes;
};

// write_object appends to `text` an object whose members take the keys
// `spellings[k]` for each k of `keys` (or of a random list, where `keys` is
// empty), with numbers or, now and then, nested objects as values; it returns
// the object's expected debug form, worked out with a map.
std::string write_object(std::mt19937& random, const std::vector<KeySpelling>& spellings,
                         const std::vector<std::vector<std::size_t>>& shapes, int depth,
                         int& counter, std::string& text) {
  std::vector<std::size_t> keys;
  if (random() % 5 == 0) {
    const std::size_t count = random() % 30;
    for (std::size_t i = 0; i < count; ++i) keys.push_back(random() % spellings.size());
  } else {
    keys = shapes[random() % shapes.size()];
  }
  std::map<std::string, std::string> expected;
  text += '{';
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += ", ";
    text += "\"" + spellings[keys[i]].text + "\": ";
    std::string value;
    if (depth < 4 && random() % 12 == 0) {
      value = write_object(random, spellings, shapes, depth + 1, counter, text);
    } else {
      text += std::to_string(counter);
      value = "Number(" + std::to_string(counter) + ")";
      ++counter;
    }
    expected[spellings[keys[i]].bytes] = value;
  }
  text += '}';
  std::string debug = "Object {";
  for (const auto& [key, value] : expected) {
    if (debug.size() > 8) debug += ", ";
    debug += "\"" + key + "\": " + value;
  }
  return debug + "}";
}

TEST(JsonParse, ObjectsOfRepeatedShapesAgainstAMap) {
  // Arrays of objects on up to five levels, most of them of a few recurring
  // shapes (some with equal keys, some with more than 24 members), the rest
  // random; each document is compared whole with its expected debug form.
  std::vector<KeySpelling> spellings = {
      {"a", "a"},
      {"\\u0061", "a"},
      {"b", "b"},
      {"id", "id"},
      {"name", "name"},
      {"ok", "ok"},
      {"child", "child"},
      {"", ""},
      {"abcdefgh", "abcdefgh"},
      {"abcdefghi", "abcdefghi"},
      {"abcdefgh\\u0069", "abcdefghi"},
      {"abcdefghj", "abcdefghj"},
  };
  for (int i = 0; i < 30; ++i) {
    spellings.push_back({"k" + std::to_string(i), "k" + std::to_string(i)});
    spellings.push_back({"a-longer-key-" + std::to_string(i), "a-longer-key-" + std::to_string(i)});
  }
  std::vector<std::vector<std::size_t>> shapes = {
      {3, 4, 5, 6}, {2, 0}, {0, 2}, {0, 2, 0}, {0, 1}, {9, 10, 11, 8}, {7, 2},
  };
  // 24 and 25 distinct keys, and 25 with five keys twice, none in order
  // (the last spellings, from the end: long and short keys alternate).
  for (const auto& [count, distinct] :
       {std::pair<std::size_t, std::size_t>{24, 24}, {25, 25}, {25, 20}}) {
    std::vector<std::size_t> large;
    for (std::size_t i = 0; i < count; ++i) large.push_back(spellings.size() - 1 - i % distinct);
    shapes.push_back(large);
  }
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::string text = "[";
    std::string expected = "Array [";
    int counter = 0;
    for (int i = 0; i < 300; ++i) {
      if (i > 0) {
        text += ",\n";
        expected += ", ";
      }
      expected += write_object(random, spellings, shapes, 0, counter, text);
    }
    text += "]";
    expected += "]";
    EXPECT_EQ(debug_of(text), expected);
  }
}

// --- errors: message, line and column ------------------------------------------
//
// The column counts the bytes of the error's line up to and including the byte
// at which the error is detected; at the end of the text it is the column of
// the last byte (0 on an empty last line).

TEST(JsonParse, ErrorsWithTheirPositions) {
  const ErrorCase cases[] = {
      // text                          message                                        line col
      {"", "EOF while parsing a value", 1, 0},
      {"   ", "EOF while parsing a value", 1, 3},
      {"\n", "EOF while parsing a value", 2, 0},
      {"Hello", "expected value", 1, 1},
      {"\xEF\xBB\xBF{}", "expected value", 1, 1},
      {".5", "expected value", 1, 1},
      {"+1", "expected value", 1, 1},
      {"'a'", "expected value", 1, 1},
      // one value only
      {"[1] [2]", "trailing characters", 1, 5},
      {"{} {}", "trailing characters", 1, 4},
      {"1 2", "trailing characters", 1, 3},
      {"nulll", "trailing characters", 1, 5},
      {"0x10", "trailing characters", 1, 2},
      {"1e5.3", "trailing characters", 1, 4},
      {std::string("1\0", 2), "trailing characters", 1, 2},
      // literals: detected at the first wrong byte
      {"t", "EOF while parsing a value", 1, 1},
      {"nul", "EOF while parsing a value", 1, 3},
      {"fals", "EOF while parsing a value", 1, 4},
      {"nil", "expected ident", 1, 2},
      {"trxe", "expected ident", 1, 3},
      {"falsy", "expected ident", 1, 5},
      {"[tru]", "expected ident", 1, 5},
      // arrays
      {"[", "EOF while parsing a list", 1, 1},
      {"[1", "EOF while parsing a list", 1, 2},
      {"[1 ", "EOF while parsing a list", 1, 3},
      {"[1,", "EOF while parsing a value", 1, 3},
      {"[1,]", "trailing comma", 1, 4},
      {"[1, ]", "trailing comma", 1, 5},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"[1}", "expected `,` or `]`", 1, 3},
      {"[,1]", "expected value", 1, 2},
      {"[1,,2]", "expected value", 1, 4},
      {"[]]", "trailing characters", 1, 3},
      // objects
      {"{", "EOF while parsing an object", 1, 1},
      {"{\"a\"", "EOF while parsing an object", 1, 4},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{\"a\":", "EOF while parsing a value", 1, 5},
      {"{\"a\":}", "expected value", 1, 6},
      {"{\"a\":1", "EOF while parsing an object", 1, 6},
      {"{\"a\":1,", "EOF while parsing a value", 1, 7},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"{\"a\":1]", "expected `,` or `}`", 1, 7},
      {"{1:2}", "key must be a string", 1, 2},
      {"{,}", "key must be a string", 1, 2},
      {"{\"a\":1,2:3}", "key must be a string", 1, 8},
      {"{\"a\":1,,}", "key must be a string", 1, 8},
      {"{\"a", "EOF while parsing a string", 1, 3},
      // strings
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {std::string("\"\0\"", 3), "control character (\\u0000-\\u001F) found while parsing a string",
       1, 2},
      // A raw line feed in a string is the error byte: it ends its own line.
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"\\", "EOF while parsing a string", 1, 2},
      {"\"\\x\"", "invalid escape", 1, 3},
      {"\"\\U0041\"", "invalid escape", 1, 3},
      {"\"\\u12", "EOF while parsing a string", 1, 5},
      // fewer than four bytes after \u: the end of the string, whatever they hold
      {"\"\\u1x\"", "EOF while parsing a string", 1, 6},
      // a bad hex digit: detected once the group of four is read
      {"\"\\u12x4\"", "invalid escape", 1, 7},
      {"\"\\ux234\"", "invalid escape", 1, 7},
      // surrogates
      {"\"\\uDC00\"", "lone leading surrogate in hex escape", 1, 7},
      {"\"\\uD800\"", "unexpected end of hex escape", 1, 8},
      {"\"\\uD800x\"", "unexpected end of hex escape", 1, 8},
      {"\"\\uD800\\n\"", "unexpected end of hex escape", 1, 9},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"\\uD800\\uD800\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"\\uD800", "EOF while parsing a string", 1, 7},
      {"\"\\uD800\\", "EOF while parsing a string", 1, 8},
      {"\"\\uD800\\u00", "EOF while parsing a string", 1, 11},
      // malformed UTF-8 inside a string
      {"\"\xFF\"", "invalid unicode code point", 1, 2},
      {"\"a\xC3(\"", "invalid unicode code point", 1, 4},
      {"\"\xED\xA0\x80\"", "invalid unicode code point", 1, 3},
      {"\"\xE2\x82", "EOF while parsing a string", 1, 3},
      // numbers: kNumberErrors
      // positions on later lines; a carriage return is an ordinary byte
      {"[\n1,\n2\n", "EOF while parsing a list", 4, 0},
      {"[\n  1,\n  x]", "expected value", 3, 3},
      {"{\r\n\"a\" 1}", "expected `:`", 2, 5},
      {"{\n  \"a\": tru\n}", "expected ident", 2, 11},
      {"{\"a\": 1}\n\n  x", "trailing characters", 3, 3},
  };
  const auto expect_error = [](const ErrorCase& c) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed.ok()) << parsed.value().debug();
    EXPECT_EQ(parsed.error(), (JsonError{c.message, c.line, c.column})) << parsed.error().debug();
  };
  for (const ErrorCase& c : cases) expect_error(c);
  for (const ErrorCase& c : kNumberErrors) expect_error(c);
}

TEST(JsonParse, ErrorDebugForm) {
  auto parsed = parse_json("Requirement quality review");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().debug(), "Error(\"expected value\", line: 1, column: 1)");
  EXPECT_EQ((JsonError{"control character (\\u0000-\\u001F) found while parsing a string", 12, 0})
                .debug(),
            "Error(\"control character (\\\\u0000-\\\\u001F) found while parsing a string\", line: "
            "12, column: 0)");
}

// --- nesting -------------------------------------------------------------------

TEST(JsonParse, NestingLimit) {
  EXPECT_EQ(debug_of(repeat("[", 127) + repeat("]", 127)).substr(0, 14), "Array [Array [");

  auto too_deep = parse_json(repeat("[", 128) + repeat("]", 128));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error(), (JsonError{"recursion limit exceeded", 1, 128}));

  // Objects count as levels too; the limit is met at the opening brace.
  auto objects_ok = parse_json(repeat("{\"a\":", 127) + "1" + repeat("}", 127));
  EXPECT_TRUE(objects_ok.ok());
  auto objects_deep = parse_json(repeat("{\"a\":", 128) + "1" + repeat("}", 128));
  ASSERT_FALSE(objects_deep.ok());
  EXPECT_EQ(objects_deep.error(), (JsonError{"recursion limit exceeded", 1, 5 * 127 + 1}));

  auto mixed = parse_json(repeat("[{\"k\": ", 64));
  ASSERT_FALSE(mixed.ok());
  EXPECT_EQ(mixed.error(), (JsonError{"recursion limit exceeded", 1, 7 * 63 + 2}));

  // A hostile depth stops at the limit, far from the stack's end.
  auto hostile = parse_json(repeat("[", 100000));
  ASSERT_FALSE(hostile.ok());
  EXPECT_EQ(hostile.error(), (JsonError{"recursion limit exceeded", 1, 128}));
}

// --- strings ---------------------------------------------------------------------

TEST(JsonParse, StringEscapesResolve) {
  struct Case {
    std::string text;
    std::string value;
  };
  const Case cases[] = {
      {R"("\" \\ \/ \b \f \n \r \t")", "\" \\ / \b \f \n \r \t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\u0000")", std::string("\0", 1)},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},  // U+1F600
      {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {R"("\ud800\udc00")", "\xF0\x90\x80\x80"},  // U+10000
      {"\"raw \xF0\x9F\x98\x80 \xC3\xA9 \xE2\x82\xAC\"",
       "raw \xF0\x9F\x98\x80 \xC3\xA9 \xE2\x82\xAC"},
      {"\"\x7F\"", "\x7F"},
      // Escapes at both ends of long plain runs (the scan takes 16 bytes at once).
      {"\"" + std::string(40, 'a') + "\\n" + std::string(17, 'b') + "\"",
       std::string(40, 'a') + "\n" + std::string(17, 'b')},
      {"\"\\t" + std::string(33, 'c') + "\\\"\"", "\t" + std::string(33, 'c') + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_json(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
    const JsonString* value = parsed.value().as_string();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, c.value);
  }
}

TEST(JsonParse, SpecialByteFoundAtEveryOffsetOfALongString) {
  // A control byte at each offset of a long string is found exactly there.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string text = "\"" + std::string(40, 'x') + "\"";
    text[1 + at] = '\x1f';
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().column, at + 2) << "offset " << at;
  }
}

// --- floating-point debug forms ----------------------------------------------------

TEST(JsonDebug, FloatForms) {
  struct Case {
    double value;
    const char* debug;
  };
  const Case cases[] = {
      {0.0, "Number(0.0)"},
      {-0.0, "Number(-0.0)"},
      {1.0, "Number(1.0)"},
      {0.1, "Number(0.1)"},
      {1e15, "Number(1000000000000000.0)"},
      {1e16, "Number(1e+16)"},
      {1.5e-7, "Number(1.5e-7)"},
      {0.00001, "Number(0.00001)"},
      {0.000015, "Number(0.000015)"},
      {0.0000015, "Number(1.5e-6)"},
      {123456.789, "Number(123456.789)"},
      {1234567890123456.7, "Number(1234567890123456.8)"},
      {12345678901234567.0, "Number(1.2345678901234568e+16)"},
      {1e300, "Number(1e+300)"},
      {5e-324, "Number(5e-324)"},
      {-2.5, "Number(-2.5)"},
      {-1e-7, "Number(-1e-7)"},
      {1.7976931348623157e308, "Number(1.7976931348623157e+308)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(JsonValue::of_float(c.value).debug(), c.debug);
  }
}

TEST(JsonDebug, FloatFormReadsBackAsTheSameValue) {
  // Random bit patterns: the printed number, parsed again, gives the same bits.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (value != value || value - value != 0) continue;  // NaN or infinity
    const std::string debug = JsonValue::of_float(value).debug();
    ASSERT_EQ(debug.substr(0, 7), "Number(");
    const std::string number = debug.substr(7, debug.size() - 8);
    auto parsed = parse_json(number);
    ASSERT_TRUE(parsed.ok()) << number;
    const double* back = parsed.value().as_float();
    ASSERT_NE(back, nullptr);
    std::uint64_t back_bits;
    std::memcpy(&back_bits, back, sizeof back_bits);
    EXPECT_EQ(back_bits, bits) << number;
  }
}

TEST(JsonDebug, IntegersAndContainers) {
  EXPECT_EQ(JsonValue().debug(), "Null");
  EXPECT_EQ(JsonValue::of_signed(-5).debug(), "Number(-5)");
  EXPECT_EQ(JsonValue::of_signed(7).kind(), JsonValue::Kind::Unsigned);
  EXPECT_EQ(JsonValue::of_unsigned(18446744073709551615u).debug(), "Number(18446744073709551615)");
  EXPECT_EQ(JsonValue::of_string("a\"b\n").debug(), "String(\"a\\\"b\\n\")");
  JsonValue::Members members;
  members.emplace_back("z", JsonValue::of_bool(false));
  members.emplace_back("a\tb", JsonValue::of_array({JsonValue(), JsonValue::of_float(2.0)}));
  EXPECT_EQ(JsonValue::of_object(std::move(members)).debug(),
            "Object {\"a\\tb\": Array [Null, Number(2.0)], \"z\": Bool(false)}");
}

// --- accessors ---------------------------------------------------------------------

TEST(JsonAccess, MemberLookup) {
  auto parsed = parse_json(R"({"schemaVersion": 1, "findings": [{"code": "x"}], "Key": "upper"})");
  ASSERT_TRUE(parsed.ok());
  const JsonValue& doc = parsed.value();
  EXPECT_TRUE(doc.member("schemaVersion").equals_int(1));
  EXPECT_TRUE(doc.member("missing").is_null());
  EXPECT_TRUE(doc.member("key").is_null());  // keys are case-sensitive
  EXPECT_TRUE(doc.member("Key").equals_text("upper"));
  EXPECT_TRUE(doc.member("findings").member("code").is_null());  // not an object
  EXPECT_TRUE(doc.member("schemaVersion").member("x").is_null());
  EXPECT_EQ(doc.member("missing").member("deeper").debug(), "Null");
  const auto* findings = doc.member("findings").as_array();
  ASSERT_NE(findings, nullptr);
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_TRUE((*findings)[0].member("code").equals_text("x"));
  // Views point into the document.
  EXPECT_EQ(doc.member("Key").as_string(), doc.member("Key").as_string());
  EXPECT_EQ(doc.member("findings").as_string(), nullptr);
  EXPECT_EQ(doc.member("Key").as_array(), nullptr);
  EXPECT_EQ(doc.member("Key").as_object(), nullptr);
}

TEST(JsonAccess, EqualsInt) {
  struct Case {
    const char* text;
    std::int64_t compared;
    bool equal;
  };
  const Case cases[] = {
      {"1", 1, true},
      {"1", 2, false},
      {"1.0", 1, false},
      {"1e0", 1, false},
      {"\"1\"", 1, false},
      {"true", 1, false},
      {"null", 0, false},
      {"-0", 0, false},
      {"0", 0, true},
      {"-7", -7, true},
      {"-7", 7, false},
      {"9223372036854775807", INT64_MAX, true},
      {"-9223372036854775808", INT64_MIN, true},
      {"9223372036854775808", INT64_MIN, false},
      {"18446744073709551615", -1, false},
      {"18446744073709551615", INT64_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_json(c.text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().equals_int(c.compared), c.equal);
  }
}

TEST(JsonAccess, EqualsText) {
  auto parsed = parse_json(R"(["REQ-A-001", "a\u0000b", 1])");
  ASSERT_TRUE(parsed.ok());
  const auto& items = *parsed.value().as_array();
  EXPECT_TRUE(items[0].equals_text("REQ-A-001"));
  EXPECT_FALSE(items[0].equals_text("req-a-001"));
  EXPECT_FALSE(items[0].equals_text("REQ-A-00"));
  EXPECT_TRUE(items[1].equals_text(std::string_view("a\0b", 3)));
  EXPECT_FALSE(items[1].equals_text("a"));
  EXPECT_FALSE(items[2].equals_text("1"));
}

TEST(JsonValueSemantics, CopiesAreDeepAndMovesLeaveNull) {
  auto parsed =
      parse_json(R"({"a": [1, "two", {"b": null}], "c": "long enough to leave the small buffer"})");
  ASSERT_TRUE(parsed.ok());
  JsonValue original = std::move(parsed.value());
  EXPECT_TRUE(parsed.value().is_null());
  JsonValue copy = original;
  EXPECT_EQ(copy.debug(), original.debug());
  EXPECT_NE(copy.member("c").as_string(), original.member("c").as_string());
  JsonValue assigned = JsonValue::of_string("to be replaced");
  assigned = copy;
  copy = JsonValue();
  EXPECT_EQ(assigned.debug(), original.debug());
  EXPECT_TRUE(copy.is_null());
}

TEST(JsonParse, ParsesOnSeveralThreadsAtOnce) {
  // Each thread parses its own document and reads the shared null of
  // missing members; nothing is shared between parses.
  const std::string text =
      R"({"findings": [{"code": "requirement_quality"}], "agentPrompt": "singular"})";
  std::vector<int> verdicts(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < verdicts.size(); ++t) {
    threads.emplace_back([&text, &verdicts, t] {
      for (int i = 0; i < 200; ++i) {
        auto parsed = parse_json(text);
        if (!parsed.ok()) return;
        const JsonValue& doc = parsed.value();
        if (!doc.member("missing").is_null() ||
            !doc.member("agentPrompt").equals_text("singular")) {
          return;
        }
        const auto* findings = doc.member("findings").as_array();
        if (findings == nullptr ||
            !(*findings)[0].member("code").equals_text("requirement_quality")) {
          return;
        }
      }
      verdicts[t] = 1;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(verdicts, std::vector<int>(4, 1));
}

// --- a large document ---------------------------------------------------------------

TEST(JsonParse, LargeDocument) {
  std::string text = "{\"schemaVersion\": 1, \"findings\": [\n";
  const int count = 20000;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",\n";
    text += "  {\"code\": \"requirement_quality\", \"requirementId\": \"REQ-" + std::to_string(i) +
            "\", \"criterion\": \"length\", \"score\": " + std::to_string(i) +
            ".5, \"message\": \"Title \\\"go\\\" is too short \\u00e9\\n" + std::string(100, 'm') +
            "\"}";
  }
  text += "\n], \"agentPrompt\": \"" + repeat("Requirement quality review\\n", 20000) + "\"}";
  ASSERT_GT(text.size(), 4u << 20);
  auto parsed = parse_json(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
  const JsonValue& doc = parsed.value();
  const auto* findings = doc.member("findings").as_array();
  ASSERT_NE(findings, nullptr);
  ASSERT_EQ(findings->size(), static_cast<std::size_t>(count));
  const JsonValue& last = (*findings)[count - 1];
  EXPECT_TRUE(last.member("requirementId").equals_text("REQ-" + std::to_string(count - 1)));
  EXPECT_EQ(last.member("score").debug(), "Number(19999.5)");
  EXPECT_TRUE(last.member("message").equals_text("Title \"go\" is too short \xC3\xA9\n" +
                                                 std::string(100, 'm')));
  ASSERT_NE(doc.member("agentPrompt").as_string(), nullptr);
  EXPECT_EQ(doc.member("agentPrompt").as_string()->size(), 27u * 20000u);
}

}  // namespace
}  // namespace json

namespace json {
namespace {

// --- the document's memory -------------------------------------------------------

TEST(JsonParse, ShortAndLongStringsAroundTheNodeSize) {
  // Strings of up to 8 bytes live in the node, longer ones in the arena; a
  // root string always in the arena. Keys and values of each length read back.
  for (std::size_t length = 0; length <= 17; ++length) {
    const std::string word(length, 'w');
    SCOPED_TRACE(length);
    const std::string text =
        "{\"" + word + "\": \"" + word + "\", \"" + word + "x\": [\"" + word + "\"]}";
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
    const JsonValue& doc = parsed.value();
    EXPECT_TRUE(doc.member(word).equals_text(word));
    const JsonArray* list = doc.member(word + "x").as_array();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE((*list)[0].equals_text(word));
    EXPECT_EQ(doc.debug(), "Object {\"" + word + "\": String(\"" + word + "\"), \"" + word +
                               "x\": Array [String(\"" + word + "\")]}");
    auto root = parse_json("\"" + word + "\"");
    ASSERT_TRUE(root.ok());
    EXPECT_TRUE(root.value().equals_text(word));
    JsonValue copy = doc;  // a copy holds its own bytes
    parsed = parse_json("null");
    EXPECT_TRUE(copy.member(word).equals_text(word));
  }
}

TEST(JsonParse, LargeContainersAtEveryPlace) {
  // Arrays and objects large enough to take the scratch block whole, as the
  // root, as a member of the root, and nested where they must be copied; the
  // object's keys arrive in reverse order, each twice.
  std::string big_array = "[";
  for (int i = 0; i < 5000; ++i) big_array += (i ? "," : "") + std::to_string(i);
  big_array += "]";
  std::string big_object = "{";
  for (int round = 0; round < 2; ++round) {
    for (int i = 1999; i >= 0; --i) {
      if (big_object.size() > 1) big_object += ',';
      big_object +=
          "\"key" + std::to_string(10000 + i) + "\":" + std::to_string(round * 100000 + i);
    }
  }
  big_object += "}";
  const auto check_array = [](const JsonValue& v) {
    const JsonArray* a = v.as_array();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->size(), 5000u);
    for (std::size_t i = 0; i < a->size(); ++i)
      ASSERT_TRUE((*a)[i].equals_int(static_cast<std::int64_t>(i)));
  };
  const auto check_object = [](const JsonValue& v) {
    const JsonObject* o = v.as_object();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->size(), 2000u);
    for (int i = 0; i < 2000; ++i) {
      const JsonMember& m = (*o)[static_cast<std::size_t>(i)];
      ASSERT_EQ(m.key.view(), "key" + std::to_string(10000 + i));
      ASSERT_TRUE(m.value.equals_int(100000 + i));
    }
  };
  const std::string texts[] = {
      big_array,
      big_object,
      "{\"a\": " + big_array + ", \"o\": " + big_object + "}",
      "[[" + big_array + "], {\"o\": " + big_object + "}]",
  };
  for (int round = 0; round < 3; ++round) {  // later rounds reuse freed blocks
    for (const std::string& text : texts) {
      auto parsed = parse_json(text);
      ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
      const JsonValue doc = parsed.value();  // a deep copy, checked after the original is gone
      parsed = parse_json("[]");
      if (text[0] == '[' && text[1] != '[') {
        check_array(doc);
      } else if (text[1] == '"' && text[2] == 'k') {
        check_object(doc);
      } else if (text[0] == '{') {
        check_array(doc.member("a"));
        check_object(doc.member("o"));
      } else {
        check_array((*doc.as_array())[0].as_array()->front());
        check_object((*doc.as_array())[1].member("o"));
      }
    }
  }
}

TEST(JsonParse, DocumentFreedOnAnotherThread) {
  std::string text = "[";
  for (int i = 0; i < 20000; ++i)
    text += (i ? ",\"" : "\"") + std::to_string(i) + " a string long enough\"";
  text += "]";
  auto parsed = parse_json(text);
  ASSERT_TRUE(parsed.ok());
  JsonValue doc = std::move(parsed.value());
  std::thread([moved = std::move(doc)]() mutable { moved = JsonValue(); }).join();
  auto again = parse_json(text);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again.value().as_array()->back().equals_text("19999 a string long enough"));
}

// --- numbers: the exact fast path against the general conversion -------------

TEST(JsonParse, FloatsReadExactlyAsTheGeneralConversion) {
  // Random decimals around the fast path's limits (random_decimals): each
  // must give the bits of a correctly rounded conversion.
  for (const std::string& text : random_decimals()) {
    SCOPED_TRACE(text);
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
    const double* value = parsed.value().as_float();
    ASSERT_NE(value, nullptr);
    double expected = 0;
    ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc());
    std::uint64_t got_bits, expected_bits;
    std::memcpy(&got_bits, value, sizeof got_bits);
    std::memcpy(&expected_bits, &expected, sizeof expected_bits);
    ASSERT_EQ(got_bits, expected_bits);
  }
}

TEST(JsonParse, FloatsOfLongSignificandsReadExactly) {
  // Long significands on both sides of where the 128-bit path ends, and
  // decimals halfway between two doubles (long_significand_decimals), with
  // both signs: each must give the bits of a correctly rounded conversion.
  for (const std::string& text : long_significand_decimals()) {
    SCOPED_TRACE(text);
    for (const std::string& signed_text : {text, "-" + text}) {
      auto parsed = parse_json(signed_text);
      ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
      const double* value = parsed.value().as_float();
      ASSERT_NE(value, nullptr);
      double expected = 0;
      ASSERT_EQ(
          std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), expected).ec,
          std::errc());
      ASSERT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(expected));
    }
  }
}

TEST(JsonParse, DigitRunsOfEveryLengthAndWhatFollowsThem) {
  // Runs of 1 to 21 digits followed by every kind of byte (digit_run_cases),
  // as the root and in an array.
  for (const DigitRunCase& c : digit_run_cases()) {
    for (const bool in_array : {false, true}) {
      const std::string text = in_array ? "[" + c.number + c.follower + "]" : c.number + c.follower;
      SCOPED_TRACE(text);
      // A follower either goes on with the number, ends it, or cannot follow it.
      const std::string valid_part = c.goes_on ? c.number + c.follower : c.number;
      auto parsed = parse_json(text);
      if (!c.goes_on && c.follower != "" && c.follower != " ") {
        ASSERT_FALSE(parsed.ok());
        // A comma in an array is followed by the closing bracket.
        const std::size_t column =
            (in_array ? 1 : 0) + c.number.size() + 1 + (c.follower == "," && in_array ? 1 : 0);
        EXPECT_EQ(parsed.error().column, column) << parsed.error().debug();
        continue;
      }
      ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
      const JsonValue& value = in_array ? parsed.value().as_array()->front() : parsed.value();
      const ReferenceNumber expected = reference_number(valid_part);
      if (expected.is_integer) {
        EXPECT_EQ(value.debug(), "Number(" + std::to_string(expected.integer) + ")");
      } else {
        ASSERT_NE(value.as_float(), nullptr);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*value.as_float()),
                  std::bit_cast<std::uint64_t>(expected.value));
      }
    }
  }
}

}  // namespace
}  // namespace json
