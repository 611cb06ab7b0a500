// The descent of the JSON reader (see json/reader.hpp).
//
// A recursive-descent parser over the raw bytes with an explicit nesting
// counter, so no input can take the stack deeper than 127 levels. Elements of
// open arrays and members of open objects wait on two scratch stacks owned by
// the parse; each container is copied into the document's arena once, at its
// closing bracket, with its exact size. An object of a few members is copied
// in key order straight away, in the order the key-order cache gives it.
// Strings without escapes are copied straight from the input into the arena;
// those of up to 8 bytes into the node. Numbers and strings are read by
// json/internal/number.hpp and json/internal/string_scan.hpp.
//
// Parsing functions return the node they built by value, which the ABI
// passes in two registers: a node written to memory by the callee and read
// back as one 16-byte value by the caller stalls the read until the writes
// land.
//
// Error positions: every error is detected either at one byte of the input or
// at its end. The parser records that place and nothing else; the line and
// column are computed from it once, by error_at (json/error.hpp).
#include "json/reader.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "json/internal/arena.hpp"
#include "json/internal/key_order.hpp"
#include "json/internal/node.hpp"
#include "json/internal/number.hpp"
#include "json/internal/scratch_stack.hpp"
#include "json/internal/string_scan.hpp"

namespace json {

namespace {

using internal::Arena;
using internal::BlockHeader;
using internal::make_tag;
using internal::MemberNode;
using internal::Node;
using internal::NodeAccess;
using internal::ScratchStack;

// The deepest nesting of arrays and objects: opening level kMaxDepth fails.
constexpr int kMaxDepth = 128;

// JSON's white space: fewer bytes than the C locale's.
constexpr bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The first chunk of a document's arena: about the size of the text, within
// bounds (a document's tree is mostly of that order).
std::size_t first_chunk_size(std::size_t text_size) {
  constexpr std::size_t kLeast = 4096 - 64;
  constexpr std::size_t kMost = std::size_t{4} << 20;
  return std::clamp(text_size + text_size / 2, kLeast, kMost);
}

class Parser {
 public:
  explicit Parser(std::string_view text)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        arena_(std::make_unique<Arena>(first_chunk_size(text.size()))) {}

  platform::Result<JsonValue, JsonError> parse_document() {
    Node root = parse_value();
    if (is_failed(root)) return platform::err(make_error());
    skip_space();
    if (p_ != end_) {
      fail(ErrorCode::TrailingCharacters, p_);
      return platform::err(make_error());
    }
    if ((root.scalar.tag & internal::kKindMask) >=
        static_cast<std::uint64_t>(JsonValue::Kind::String)) {
      // The root's content was placed after the arena's address: the root
      // owns the arena from here on.
      root.scalar.tag |= internal::kOwnerBit;
      arena_.release();
    }
    return NodeAccess::value(root);
  }

 private:
  // fail records the first error; `at` is the byte at which it was detected,
  // or end_ for an error at the end of the input. Always returns false.
  bool fail(ErrorCode code, const char* at) {
    code_ = code;
    error_at_ = at;
    return false;
  }

  JsonError make_error() const {
    return error_at(code_, std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)),
                    static_cast<std::size_t>(error_at_ - begin_));
  }

  // The functions that build a node return it by value (in registers, where
  // the caller stores it straight into its place) and report a failure with
  // a tag no node has; the error itself is recorded by fail.
  static constexpr std::uint64_t kFailedTag = internal::kKindMask;
  static bool is_failed(const Node& node) noexcept { return node.scalar.tag == kFailedTag; }
  static bool is_failed(const JsonString& string) noexcept {
    return NodeAccess::tag(string) == kFailedTag;
  }
  static Node failed() noexcept {
    Node out;
    out.scalar.tag = kFailedTag;
    out.scalar.u = 0;
    return out;
  }
  Node failed(ErrorCode code, const char* at) noexcept {
    fail(code, at);
    return failed();
  }
  static JsonString failed_string() noexcept { return NodeAccess::string(kFailedTag, nullptr); }

  // skip_space reads through a local pointer, as the number and string
  // scanners do.
  void skip_space() {
    const char* p = p_;
    while (p != end_ && is_space(*p)) ++p;
    p_ = p;
  }

  // literal: a null or a Bool node.
  static Node literal(JsonValue::Kind kind, bool value) noexcept {
    Node out;
    out.scalar.tag = make_tag(kind);
    out.scalar.u = 0;
    out.scalar.b = value;
    return out;
  }

  // parse_value is inlined into each container's loop (and the document's
  // root), so that a value costs no call of its own; the recursion goes
  // through parse_array and parse_object.
  [[gnu::always_inline]] Node parse_value() {
    skip_space();
    if (p_ == end_) return failed(ErrorCode::EofWhileParsingValue, end_);
    Node out;
    switch (*p_) {
      case 'n':
        ++p_;
        return parse_ident("ull") ? literal(JsonValue::Kind::Null, false) : failed();
      case 't':
        ++p_;
        return parse_ident("rue") ? literal(JsonValue::Kind::Bool, true) : failed();
      case 'f':
        ++p_;
        return parse_ident("alse") ? literal(JsonValue::Kind::Bool, false) : failed();
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return parse_number();
      case '"':
        ++p_;
        out.string = parse_string(depth_ == 0);
        return out;  // a failed string has the failed tag
      case '[':
        if (++depth_ == kMaxDepth) return failed(ErrorCode::RecursionLimitExceeded, p_);
        ++p_;
        out = parse_array();
        --depth_;
        return out;
      case '{':
        if (++depth_ == kMaxDepth) return failed(ErrorCode::RecursionLimitExceeded, p_);
        ++p_;
        out = parse_object();
        --depth_;
        return out;
      default:
        return failed(ErrorCode::ExpectedValue, p_);
    }
  }

  // parse_ident: the rest of a literal whose first byte has been read. The
  // error is detected at the first byte that differs.
  bool parse_ident(std::string_view rest) {
    if (static_cast<std::size_t>(end_ - p_) >= rest.size() &&
        std::memcmp(p_, rest.data(), rest.size()) == 0) {
      p_ += rest.size();
      return true;
    }
    for (const char expected : rest) {
      if (p_ == end_) return fail(ErrorCode::EofWhileParsingValue, end_);
      if (*p_ != expected) return fail(ErrorCode::ExpectedIdent, p_);
      ++p_;
    }
    return true;
  }

  // parse_number: at "-" or a digit.
  Node parse_number() {
    const char* p = p_;
    const internal::Number number = internal::scan_number(p, end_);
    if (number.kind == JsonValue::Kind::Null) return failed(number.error, p);
    p_ = p;
    Node out;
    out.scalar.tag = make_tag(number.kind);
    out.scalar.u = number.bits;
    return out;
  }

  // parse_string: after the opening quote; leaves p_ after the closing one.
  // On failure the result has kFailedTag.
  JsonString parse_string(bool root) {
    const char* const p = p_;
    const int size = internal::short_plain_size(p, end_);
    if (size >= 0) {
      p_ = p + size + 1;
      return plain_string(p, static_cast<std::size_t>(size), root);
    }
    return parse_long_string(root);
  }

  // parse_long_string: parse_string for the strings that are not short and
  // plain. A string without escapes is copied from the text; one with
  // escapes is resolved into text_ first.
  [[gnu::noinline]] JsonString parse_long_string(bool root) {
    const char* p = p_;
    internal::ScannedString scanned{};
    ErrorCode code = ErrorCode::EofWhileParsingString;
    if (!internal::scan_string(p, end_, text_, scanned, code)) {
      fail(code, p);
      return failed_string();
    }
    p_ = p;
    if (scanned.escaped) return arena_->copy_string(scanned.bytes, root);
    return plain_string(scanned.bytes.data(), scanned.bytes.size(), root);
  }

  // plain_string: the `size` bytes at `bytes`, which lie in the text before
  // its closing quote, as a string node. A short one is read as one word
  // from the text when the text is long enough, with the bytes past the
  // string cleared: the same node copy_string makes, without a copy that
  // would be read back at once.
  JsonString plain_string(const char* bytes, std::size_t size, bool root) {
    if constexpr (std::endian::native == std::endian::little) {
      if (!root && size <= sizeof(std::uint64_t) && end_ - bytes >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        if (size < sizeof word) word &= (std::uint64_t{1} << (8 * size)) - 1;
        return NodeAccess::string(make_tag(JsonValue::Kind::String, size) | internal::kInlineBit,
                                  std::bit_cast<const char*>(word));
      }
    }
    return arena_->copy_string(std::string_view(bytes, size), root);
  }

  // Containers whose content takes fewer bytes are copied into the arena.
  static constexpr std::size_t kAdoptLeast = internal::kCachedBlockLeast / 2;

  // element_hint: the capacity a new block of elements starts with: one
  // element for every 8 bytes of text left, which few documents exceed (the
  // block grows when one does). Pages the elements do not reach are never
  // touched.
  std::size_t element_hint() const {
    constexpr std::size_t kMost = std::size_t{1} << 22;
    return std::min(static_cast<std::size_t>(end_ - p_) / 8, kMost);
  }

  // parse_array: after "[", at nesting level depth_.
  Node parse_array() {
    skip_space();
    if (p_ == end_) return failed(ErrorCode::EofWhileParsingList, end_);
    const std::size_t base = elements_.size();
    if (*p_ == ']') {
      ++p_;
      return place_array(base);
    }
    for (;;) {
      const Node element = parse_value();
      if (is_failed(element)) return element;
      elements_.push(element, element_hint());
      skip_space();
      if (p_ == end_) return failed(ErrorCode::EofWhileParsingList, end_);
      if (*p_ == ']') {
        ++p_;
        return place_array(base);
      }
      if (*p_ != ',') return failed(ErrorCode::ExpectedListCommaOrEnd, p_);
      ++p_;
      skip_space();
      if (p_ == end_) return failed(ErrorCode::EofWhileParsingValue, end_);
      if (*p_ == ']') return failed(ErrorCode::TrailingComma, p_);
    }
  }

  // place_array: the elements from `base` on, now complete, as an array
  // node in the arena.
  Node place_array(std::size_t base) {
    const std::size_t n = elements_.size() - base;
    JsonValue* elements;
    if (base == 0 && n * sizeof(JsonValue) >= kAdoptLeast) {
      // A large array on which no open array waits: the stack's block
      // becomes its content, so its elements are not copied.
      BlockHeader* block = elements_.take_block();
      arena_->adopt(block);
      Node* nodes = ScratchStack<Node>::values_of(block);
      elements = reinterpret_cast<JsonValue*>(nodes);
      for (std::size_t i = 0; i < n; ++i) {
        const Node node = nodes[i];
        NodeAccess::construct(elements + i, node);
      }
      if (depth_ == 1) arena_->set_root_arena(elements);
    } else {
      elements = static_cast<JsonValue*>(arena_->content(n * sizeof(JsonValue), depth_ == 1));
      const Node* from = elements_.data() + base;
      for (std::size_t i = 0; i < n; ++i) NodeAccess::construct(elements + i, from[i]);
      elements_.truncate(base);
    }
    return NodeAccess::array(n, elements);
  }

  // parse_object: after "{", at nesting level depth_.
  Node parse_object() {
    skip_space();
    if (p_ == end_) return failed(ErrorCode::EofWhileParsingObject, end_);
    const std::size_t base = members_.size();
    if (*p_ == '}') {
      ++p_;
      return place_object(base);
    }
    for (;;) {
      // p_ stands on the first byte of a key.
      if (*p_ != '"') return failed(ErrorCode::KeyMustBeAString, p_);
      ++p_;
      const JsonString key = parse_string(false);
      if (is_failed(key)) return failed();
      skip_space();
      if (p_ == end_) return failed(ErrorCode::EofWhileParsingObject, end_);
      if (*p_ != ':') return failed(ErrorCode::ExpectedColon, p_);
      ++p_;
      const Node value = parse_value();
      if (is_failed(value)) return value;
      MemberNode& member = members_.push_slot();
      member.key = key;
      member.value = value;
      skip_space();
      if (p_ == end_) return failed(ErrorCode::EofWhileParsingObject, end_);
      if (*p_ == '}') {
        ++p_;
        return place_object(base);
      }
      if (*p_ != ',') return failed(ErrorCode::ExpectedObjectCommaOrEnd, p_);
      ++p_;
      skip_space();
      if (p_ == end_) return failed(ErrorCode::EofWhileParsingValue, end_);
      if (*p_ == '}') return failed(ErrorCode::TrailingComma, p_);
    }
  }

  // place_object: the members from `base` on, now complete, in key order as
  // an object node in the arena.
  Node place_object(std::size_t base) {
    const std::size_t count = members_.size() - base;
    if (count <= internal::kMaxOrdered) return place_small_object(base, count);
    const std::size_t n = internal::sort_members(members_.data() + base, count);
    if (base == 0 && n * sizeof(JsonMember) >= kAdoptLeast) {
      // A large object on which no open object waits: the stack's block
      // becomes its members, so they are not copied.
      members_.truncate(n);
      BlockHeader* block = members_.take_block();
      arena_->adopt(block);
      MemberNode* nodes = ScratchStack<MemberNode>::values_of(block);
      auto* members = reinterpret_cast<JsonMember*>(nodes);
      for (std::size_t i = 0; i < n; ++i) {
        const MemberNode node = nodes[i];
        new (members + i) JsonMember{node.key, NodeAccess::value(node.value)};
      }
      if (depth_ == 1) arena_->set_root_arena(members);
      return NodeAccess::object(n, members);
    }
    auto* members = static_cast<JsonMember*>(arena_->content(n * sizeof(JsonMember), depth_ == 1));
    const MemberNode* from = members_.data() + base;
    for (std::size_t i = 0; i < n; ++i)
      new (members + i) JsonMember{from[i].key, NodeAccess::value(from[i].value)};
    members_.truncate(base);
    return NodeAccess::object(n, members);
  }

  // place_small_object: an object of `count` members (at most kMaxOrdered):
  // its members go to the arena in key order, as the order of this level's
  // keys says.
  Node place_small_object(std::size_t base, std::size_t count) {
    const MemberNode* from = members_.data() + base;
    const std::uint8_t* order = nullptr;
    std::size_t n = count;
    if (count > 1) {
      const internal::KeyOrder& key_order =
          key_orders_.order_of(static_cast<std::size_t>(depth_), from, count);
      order = key_order.order.data();
      n = key_order.kept;
    }
    auto* members = static_cast<JsonMember*>(arena_->content(n * sizeof(JsonMember), depth_ == 1));
    for (std::size_t i = 0; i < n; ++i) {
      const MemberNode& m = from[order == nullptr ? i : order[i]];
      new (members + i) JsonMember{m.key, NodeAccess::value(m.value)};
    }
    members_.truncate(base);
    return NodeAccess::object(n, members);
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  int depth_ = 0;
  ErrorCode code_ = ErrorCode::ExpectedValue;
  const char* error_at_ = nullptr;
  std::unique_ptr<Arena> arena_;        // the document's, until the root takes it
  ScratchStack<Node> elements_;         // elements of the open arrays
  ScratchStack<MemberNode> members_;    // members of the open objects
  internal::KeyOrderCache key_orders_;  // by nesting level
  std::string text_;                    // a string with escapes, resolved
};

}  // namespace

platform::Result<JsonValue, JsonError> parse_json(std::string_view text) {
  Parser parser(text);
  return parser.parse_document();
}

}  // namespace json
