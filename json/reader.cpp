// The JSON reader (see json/reader.hpp).
//
// A recursive-descent parser over the raw bytes with an explicit nesting
// counter, so no input can take the stack deeper than 127 levels. Elements of
// open arrays and members of open objects wait on two scratch stacks owned by
// the parse; each container is copied into the document's arena once, at its
// closing bracket, with its exact size. An object of a few members is copied
// in key order straight away, in the order the previous object of its
// nesting level needed when the two have the same keys (objects written by a
// program mostly do), so that its keys are only compared for equality.
// Strings without escapes are copied straight from the input into the arena;
// those of up to 8 bytes into the node.
//
// Parsing functions return the node they built by value, which the ABI
// passes in two registers: a node written to memory by the callee and read
// back as one 16-byte value by the caller stalls the read until the writes
// land.
//
// Error positions: every error is detected either at one byte of the input or
// at its end. The parser records that place and nothing else; the line and
// column are computed from it once, in make_error.
#include "json/reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <type_traits>

#include "text/ascii.hpp"
#include "text/float_text.hpp"
#include "text/quote.hpp"
#include "text/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace check {

namespace {

constexpr std::uint64_t kKindMask = 0xFF;

constexpr std::uint64_t make_tag(JsonValue::Kind kind, std::size_t size = 0) {
  return static_cast<std::uint64_t>(kind) |
         (static_cast<std::uint64_t>(size) << json_detail::kSizeShift);
}

}  // namespace

// --- memory blocks ---------------------------------------------------------------
//
// A document's memory comes in blocks from malloc, each starting with a
// BlockHeader. When a document is freed, its large blocks are kept for the
// next parse on the freeing thread (a few, up to a bound), because a large
// block given back to the system costs a page fault for each of its pages the
// next time it is used: for a large document that is most of a parse's time.

namespace {

struct BlockHeader {
  BlockHeader* next;  // the next block of the same arena
  std::size_t size;   // bytes of the block, header included
};

class BlockCache {
 public:
  // Blocks below this size are left to malloc's own free lists.
  static constexpr std::size_t kLeast = std::size_t{64} << 10;
  static constexpr std::size_t kMostBytes = std::size_t{64} << 20;

  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (std::size_t i = 0; i < count_; ++i) std::free(blocks_[i]);
  }

  // take: the smallest kept block of at least `size` bytes, or nullptr.
  BlockHeader* take(std::size_t size) noexcept {
    std::size_t best = count_;
    for (std::size_t i = 0; i < count_; ++i) {
      if (blocks_[i]->size >= size && (best == count_ || blocks_[i]->size < blocks_[best]->size))
        best = i;
    }
    if (best == count_) return nullptr;
    BlockHeader* block = blocks_[best];
    blocks_[best] = blocks_[--count_];
    bytes_ -= block->size;
    return block;
  }

  // give: keeps `block` or frees it.
  void give(BlockHeader* block) noexcept {
    if (block->size >= kLeast && count_ < blocks_.size() && bytes_ + block->size <= kMostBytes) {
      blocks_[count_++] = block;
      bytes_ += block->size;
    } else {
      std::free(block);
    }
  }

 private:
  std::array<BlockHeader*, 8> blocks_{};
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

// Set once the thread's cache is destroyed: a document freed by a later
// destructor of that thread then frees its blocks at once.
thread_local bool cache_closed = false;

struct ThreadBlockCache : BlockCache {
  ~ThreadBlockCache() { cache_closed = true; }
};
thread_local ThreadBlockCache thread_cache;

// give_block: the block goes to this thread's cache, or back to malloc.
void give_block(BlockHeader* block) noexcept {
  if (cache_closed) {
    std::free(block);
  } else {
    thread_cache.give(block);
  }
}

BlockHeader* take_cached_block(std::size_t size) noexcept {
  return cache_closed ? nullptr : thread_cache.take(size);
}

// new_block: a block of at least `size` bytes (its header's size says how
// many), from the cache where it has one.
BlockHeader* new_block(std::size_t size) {
  if (size >= BlockCache::kLeast) {
    if (BlockHeader* block = take_cached_block(size)) return block;
  }
  auto* block = static_cast<BlockHeader*>(std::malloc(size));
  if (block == nullptr) throw std::bad_alloc();
  block->size = size;
  return block;
}

}  // namespace

// --- JsonArena -------------------------------------------------------------------
//
// The memory of one document: chunks from the heap, each used from its start
// to its end, all freed together. The content of the root (its elements,
// members or string bytes) is preceded by the arena's address, so that the
// root value, which holds only that content's address, can free the arena.

class JsonArena {
 public:
  using Node = JsonValue::Node;

  explicit JsonArena(std::size_t first_chunk) noexcept : next_size_(first_chunk) {}
  JsonArena(const JsonArena&) = delete;
  JsonArena& operator=(const JsonArena&) = delete;
  ~JsonArena() {
    while (head_ != nullptr) {
      BlockHeader* next = head_->next;
      give_block(head_);
      head_ = next;
    }
  }

  // adopt: `chunk` joins the arena and is freed with it; all but its header
  // is the caller's.
  void adopt(BlockHeader* chunk) noexcept {
    chunk->next = head_;
    if (head_ == nullptr) {
      head_ = chunk;  // no chunk to allocate from yet: the next request makes one
    } else {
      // Keep the chunk allocated from at the front.
      chunk->next = head_->next;
      head_->next = chunk;
    }
  }

  // set_root_arena writes the arena's address just before a root's content
  // that did not come from allocate_root.
  void set_root_arena(void* data) noexcept {
    JsonArena* self = this;
    std::memcpy(static_cast<char*>(data) - sizeof(JsonArena*), &self, sizeof self);
  }

  // allocate: `bytes` bytes aligned to 8.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(end_ - cur_) < bytes) grow(bytes);
    void* p = cur_;
    cur_ += bytes;
    return p;
  }

  // allocate_root: room for the root's content, after the arena's address.
  void* allocate_root(std::size_t bytes) {
    auto* slot = static_cast<JsonArena**>(allocate(bytes + sizeof(JsonArena*)));
    *slot = this;
    return slot + 1;
  }

  // of_root: the arena whose root content starts at `data`.
  static JsonArena* of_root(const void* data) noexcept {
    JsonArena* arena;
    std::memcpy(&arena, static_cast<const char*>(data) - sizeof(JsonArena*), sizeof arena);
    return arena;
  }

  // copy_string: `bytes` as a string node in this arena.
  JsonString copy_string(std::string_view bytes, bool root) {
    JsonString out;
    out.tag_ = make_tag(JsonValue::Kind::String, bytes.size());
    if (root) {
      char* data = static_cast<char*>(allocate_root(bytes.size()));
      if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
      out.data_ = data;
    } else if (bytes.size() <= sizeof out.data_) {
      // Short strings (most keys) are kept in the node.
      out.tag_ |= json_detail::kInlineBit;
      out.data_ = nullptr;
      std::memcpy(&out.data_, bytes.data(), bytes.size());
    } else {
      char* data = static_cast<char*>(allocate(bytes.size()));
      std::memcpy(data, bytes.data(), bytes.size());
      out.data_ = data;
    }
    return out;
  }

  // copy_tree: `value` and everything under it as a node of this arena.
  Node copy_tree(const JsonValue& value, bool root) {
    Node out;
    switch (value.kind()) {
      case JsonValue::Kind::String:
        out.string = copy_string(value.n_.string.view(), root);
        return out;
      case JsonValue::Kind::Array: {
        const JsonArray& from = value.n_.array;
        const std::size_t n = from.size();
        JsonValue* elements = static_cast<JsonValue*>(content(n * sizeof(JsonValue), root));
        for (std::size_t i = 0; i < n; ++i) new (elements + i) JsonValue(copy_tree(from[i], false));
        out.array.tag_ = make_tag(JsonValue::Kind::Array, n);
        out.array.data_ = elements;
        return out;
      }
      case JsonValue::Kind::Object: {
        const JsonObject& from = value.n_.object;
        const std::size_t n = from.size();
        JsonMember* members = static_cast<JsonMember*>(content(n * sizeof(JsonMember), root));
        for (std::size_t i = 0; i < n; ++i) {
          new (members + i) JsonMember{copy_string(from[i].key.view(), false),
                                       JsonValue(copy_tree(from[i].value, false))};
        }
        out.object.tag_ = make_tag(JsonValue::Kind::Object, n);
        out.object.data_ = members;
        return out;
      }
      default:
        out.scalar = value.n_.scalar;
        out.scalar.tag &= kKindMask;
        return out;
    }
  }

  // content: room for a container's elements or members; nothing for an
  // empty container that is not a root.
  void* content(std::size_t bytes, bool root) {
    if (root) return allocate_root(bytes);
    return bytes == 0 ? nullptr : allocate(bytes);
  }

 private:
  using Chunk = BlockHeader;
  // Chunks double up to this size; a larger request gets a chunk of its own.
  static constexpr std::size_t kLargestChunk = std::size_t{8} << 20;

  void grow(std::size_t bytes) {
    Chunk* chunk = new_block(std::max(next_size_, bytes + sizeof(Chunk)));
    chunk->next = head_;
    head_ = chunk;
    cur_ = reinterpret_cast<char*>(chunk + 1);
    end_ = reinterpret_cast<char*>(chunk) + chunk->size;
    next_size_ = std::min(next_size_ * 2, kLargestChunk);
  }

  Chunk* head_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_size_;
};

// --- JsonValue ---------------------------------------------------------------

namespace {

// The first chunk of an arena for a tree built or copied outside a parse.
constexpr std::size_t kSmallArena = 4096 - 64;

}  // namespace

JsonValue::JsonValue(const JsonValue& other) {
  n_.scalar.tag = 0;
  copy_from(other);
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    JsonValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    if (n_.scalar.tag & json_detail::kOwnerBit) release();
    n_ = other.n_;
    other.n_.scalar.tag = 0;
  }
  return *this;
}

// release: frees the arena this root owns.
void JsonValue::release() noexcept {
  const void* data = nullptr;
  switch (kind()) {
    case Kind::String:
      data = n_.string.data_;
      break;
    case Kind::Array:
      data = n_.array.data_;
      break;
    case Kind::Object:
      data = n_.object.data_;
      break;
    default:
      return;
  }
  delete JsonArena::of_root(data);
}

// copy_from: `this` owns nothing.
void JsonValue::copy_from(const JsonValue& other) {
  if (other.kind() < Kind::String) {
    n_.scalar = other.n_.scalar;
    return;
  }
  auto arena = std::make_unique<JsonArena>(kSmallArena);
  n_ = arena->copy_tree(other, true);
  n_.scalar.tag |= json_detail::kOwnerBit;
  arena.release();
}

JsonValue JsonValue::of_bool(bool value) {
  JsonValue v;
  v.n_.scalar.tag = make_tag(Kind::Bool);
  v.n_.scalar.b = value;
  return v;
}

JsonValue JsonValue::of_unsigned(std::uint64_t value) {
  JsonValue v;
  v.n_.scalar.tag = make_tag(Kind::Unsigned);
  v.n_.scalar.u = value;
  return v;
}

JsonValue JsonValue::of_signed(std::int64_t value) {
  if (value >= 0) return of_unsigned(static_cast<std::uint64_t>(value));
  JsonValue v;
  v.n_.scalar.tag = make_tag(Kind::Signed);
  v.n_.scalar.i = value;
  return v;
}

JsonValue JsonValue::of_float(double value) {
  JsonValue v;
  v.n_.scalar.tag = make_tag(Kind::Float);
  v.n_.scalar.f = value;
  return v;
}

JsonValue JsonValue::of_string(std::string_view value) {
  auto arena = std::make_unique<JsonArena>(value.size() + 64);
  JsonValue v;
  v.n_.string = arena->copy_string(value, true);
  v.n_.scalar.tag |= json_detail::kOwnerBit;
  arena.release();
  return v;
}

JsonValue JsonValue::of_array(const std::vector<JsonValue>& elements) {
  auto arena = std::make_unique<JsonArena>(kSmallArena);
  auto* data = static_cast<JsonValue*>(arena->allocate_root(elements.size() * sizeof(JsonValue)));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    new (data + i) JsonValue(arena->copy_tree(elements[i], false));
  }
  JsonValue v;
  v.n_.array.tag_ = make_tag(Kind::Array, elements.size()) | json_detail::kOwnerBit;
  v.n_.array.data_ = data;
  arena.release();
  return v;
}

JsonValue JsonValue::of_object(Members members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Keep the last of each run of equal keys.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i].first == members[i + 1].first) continue;
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.resize(kept);
  auto arena = std::make_unique<JsonArena>(kSmallArena);
  auto* data = static_cast<JsonMember*>(arena->allocate_root(kept * sizeof(JsonMember)));
  for (std::size_t i = 0; i < kept; ++i) {
    new (data + i) JsonMember{arena->copy_string(members[i].first, false),
                              JsonValue(arena->copy_tree(members[i].second, false))};
  }
  JsonValue v;
  v.n_.object.tag_ = make_tag(Kind::Object, kept) | json_detail::kOwnerBit;
  v.n_.object.data_ = data;
  arena.release();
  return v;
}

namespace {

const JsonValue& shared_null() {
  static const JsonValue null_value;
  return null_value;
}

}  // namespace

const JsonValue& JsonValue::member(std::string_view key) const {
  if (kind() != Kind::Object) return shared_null();
  const JsonObject& object = n_.object;
  const JsonMember* it =
      std::lower_bound(object.begin(), object.end(), key,
                       [](const JsonMember& m, std::string_view k) { return m.key.view() < k; });
  if (it == object.end() || it->key.view() != key) return shared_null();
  return it->value;
}

bool JsonValue::equals_int(std::int64_t value) const noexcept {
  switch (kind()) {
    case Kind::Unsigned:
      return value >= 0 && n_.scalar.u == static_cast<std::uint64_t>(value);
    case Kind::Signed:
      return n_.scalar.i == value;
    default:
      return false;
  }
}

bool JsonValue::equals_text(std::string_view text) const noexcept {
  return kind() == Kind::String && n_.string.view() == text;
}

namespace {

// append_float writes the shortest decimal that reads back as `value`: plain
// notation with a decimal point when the power of ten of the first
// significant digit lies in [-5, 15], else d[.ddd]e+N / d[.ddd]e-N.
void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  const text::ShortestDigits d = text::shortest_digits(value);
  if (d.exponent >= -5 && d.exponent <= 15) {
    text::append_plain_decimal(out, d, text::WholeForm::PointZero);
  } else {
    text::append_exponent_decimal(out, d);
  }
}

template <class Int>
void append_int(std::string& out, Int value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end.ptr);
}

}  // namespace

std::string JsonValue::debug() const {
  std::string out;
  append_debug(out);
  return out;
}

void JsonValue::append_debug(std::string& out) const {
  switch (kind()) {
    case Kind::Null:
      out += "Null";
      return;
    case Kind::Bool:
      out += n_.scalar.b ? "Bool(true)" : "Bool(false)";
      return;
    case Kind::Unsigned:
      out += "Number(";
      append_int(out, n_.scalar.u);
      out += ')';
      return;
    case Kind::Signed:
      out += "Number(";
      append_int(out, n_.scalar.i);
      out += ')';
      return;
    case Kind::Float:
      out += "Number(";
      append_float(out, n_.scalar.f);
      out += ')';
      return;
    case Kind::String:
      out += "String(";
      out += text::quote_debug(n_.string.view());
      out += ')';
      return;
    case Kind::Array: {
      out += "Array [";
      bool first = true;
      for (const JsonValue& element : n_.array) {
        if (!first) out += ", ";
        first = false;
        element.append_debug(out);
      }
      out += ']';
      return;
    }
    case Kind::Object: {
      out += "Object {";
      bool first = true;
      for (const JsonMember& m : n_.object) {
        if (!first) out += ", ";
        first = false;
        out += text::quote_debug(m.key.view());
        out += ": ";
        m.value.append_debug(out);
      }
      out += '}';
      return;
    }
  }
}

// --- JsonError ---------------------------------------------------------------

std::string JsonError::debug() const {
  std::string out = "Error(";
  out += text::quote_debug(message);
  out += ", line: ";
  append_int(out, line);
  out += ", column: ";
  append_int(out, column);
  out += ')';
  return out;
}

// --- parser ------------------------------------------------------------------

namespace {

enum class ErrorCode : std::uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedIdent,
  ExpectedValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterInString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

constexpr std::string_view kMessages[] = {
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
};
static_assert(std::size(kMessages) ==
              static_cast<std::size_t>(ErrorCode::RecursionLimitExceeded) + 1);

// The deepest nesting of arrays and objects: opening level kMaxDepth fails.
constexpr int kMaxDepth = 128;

// kPlainStringByte[b]: the byte stands for itself inside a string and needs no
// further look (printable ASCII other than the quote and the backslash).
constexpr std::array<bool, 256> make_plain_table() {
  std::array<bool, 256> table{};
  for (int b = 0x20; b < 0x80; ++b) table[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
  return table;
}
constexpr std::array<bool, 256> kPlainStringByte = make_plain_table();

constexpr bool is_digit(char c) {
  return text::is_ascii_digit(c);
}
// JSON's white space: fewer bytes than the C locale's.
constexpr bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The largest integer below which every integer is a double.
constexpr std::uint64_t kExactIntegerLimit = std::uint64_t{1} << 53;

// The powers of ten that fit 64 bits.
constexpr std::uint64_t kPowersOfTen64[] = {1u,
                                            10u,
                                            100u,
                                            1000u,
                                            10000u,
                                            100000u,
                                            1000000u,
                                            10000000u,
                                            100000000u,
                                            1000000000u,
                                            10000000000u,
                                            100000000000u,
                                            1000000000000u,
                                            10000000000000u,
                                            100000000000000u,
                                            1000000000000000u,
                                            10000000000000000u,
                                            100000000000000000u,
                                            1000000000000000000u,
                                            10000000000000000000u};

__extension__ typedef unsigned __int128 Uint128;

// scale_exactly: significand * 10^power, correctly rounded, for a non-zero
// significand and a power in [-19, 19].
//  - A product of two 64-bit factors is exact in 128 bits, and the
//    conversion of a 128-bit integer to double rounds correctly.
//  - A quotient is taken of the significand, shifted to fill 64 bits, times
//    2^64: its integer part has at least 64 bits, more than the 55 that
//    decide a rounding, and its last bit is set when a remainder is left,
//    so the one rounding (to nearest, ties to even) decides as for the
//    exact quotient. The result is then scaled by a power of two, which is
//    exact (it stays above 10^-19, far from the subnormal range).
double scale_exactly(std::uint64_t significand, int power) {
  if (power >= 0)
    return static_cast<double>(static_cast<Uint128>(significand) * kPowersOfTen64[power]);
  const int shift = std::countl_zero(significand);
  const Uint128 numerator = static_cast<Uint128>(significand << shift) << 64;
  const std::uint64_t divisor = kPowersOfTen64[-power];
  const Uint128 quotient = numerator / divisor;
  const bool inexact = quotient * divisor != numerator;
  const double rounded = static_cast<double>(quotient | static_cast<Uint128>(inexact));
  // 2^-(64 + shift), built from its bits: a biased exponent and no fraction.
  const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 - 64 - shift) << 52);
  return rounded * scale;
}

// DigitRun: the decimal digits at the start of eight bytes.
struct DigitRun {
  unsigned count;       // 0 to 8
  std::uint64_t value;  // the number they spell
};

// digit_run reads eight bytes as one little-endian word and finds, without a
// branch per byte, how many of them are digits before the first other byte
// and the number those digits spell.
inline DigitRun digit_run(const char* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
  constexpr std::uint64_t kZeros = 0x3030303030303030u;  // "00000000"
  // A byte is a digit when its high half is 3 both as it is and plus 6. A
  // carry of the addition only moves from a byte that is no digit to a later
  // byte, so the first byte that is no digit is found correctly.
  const std::uint64_t other =
      ((word & kHigh) ^ kZeros) | (((word + 0x0606060606060606u) & kHigh) ^ kZeros);
  const unsigned count = other == 0 ? 8u : static_cast<unsigned>(std::countr_zero(other)) / 8;
  if (count == 0) return {0, 0};
  // The digits' values, moved up so that the first digit lands where it
  // stands in an eight-digit number with leading zeros (a borrow of the
  // subtraction only moves to later bytes, which the shift drops).
  std::uint64_t v = (word - kZeros) << (8 * (8 - count));
  // Pairs of digits, then groups of four, then the eight.
  v = v * 10 + (v >> 8);
  constexpr std::uint64_t kPairs = 0x000000FF000000FFu;
  v = ((v & kPairs) * (100 + (std::uint64_t{1000000} << 32)) +
       ((v >> 16) & kPairs) * (1 + (std::uint64_t{10000} << 32))) >>
      32;
  return {count, v};
}

// The first chunk of a document's arena: about the size of the text, within
// bounds (a document's tree is mostly of that order).
std::size_t first_chunk_size(std::size_t text_size) {
  constexpr std::size_t kLeast = 4096 - 64;
  constexpr std::size_t kMost = std::size_t{4} << 20;
  return std::clamp(text_size + text_size / 2, kLeast, kMost);
}

// ScratchStack: a stack of plain values in one block, grown with realloc
// (which moves a large block by remapping its pages, not by copying them).
// The block keeps kRoom bytes before its first value, so that a container's
// values can be handed to the document's arena in place: the block's header
// and, for a root, the arena's address go there.
template <class T>
class ScratchStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr std::size_t kRoom = sizeof(BlockHeader) + sizeof(void*);

  ScratchStack() = default;
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;
  ~ScratchStack() {
    if (block_ != nullptr) give_block(block_);
  }

  std::size_t size() const noexcept { return size_; }
  T* data() noexcept { return block_ == nullptr ? nullptr : values_of(block_); }
  T& operator[](std::size_t i) noexcept { return data()[i]; }

  // push: `hint` is the capacity to start a new block with.
  T& push(const T& value, std::size_t hint = 64) {
    if (size_ == capacity_) grow(hint);
    T* slot = data() + size_++;
    *slot = value;
    return *slot;
  }
  // push_slot: a new value on top, for the caller to fill.
  T& push_slot(std::size_t hint = 64) {
    if (size_ == capacity_) grow(hint);
    return data()[size_++];
  }
  void truncate(std::size_t size) noexcept { size_ = size; }

  // take_block: the block, with its values in place; the stack is empty
  // afterwards and starts a new block when pushed.
  BlockHeader* take_block() noexcept {
    BlockHeader* block = block_;
    block_ = nullptr;
    size_ = capacity_ = 0;
    return block;
  }

  static T* values_of(BlockHeader* block) noexcept {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + kRoom);
  }

 private:
  void grow(std::size_t hint) {
    if (block_ == nullptr) {
      block_ = new_block(kRoom + std::max<std::size_t>(hint, 64) * sizeof(T));
    } else {
      const std::size_t size = kRoom + capacity_ * 2 * sizeof(T);
      auto* block = static_cast<BlockHeader*>(std::realloc(block_, size));
      if (block == nullptr) throw std::bad_alloc();
      block->size = size;
      block_ = block;
    }
    capacity_ = (block_->size - kRoom) / sizeof(T);
  }

  BlockHeader* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

class JsonParser {
 public:
  using Node = JsonValue::Node;

  explicit JsonParser(std::string_view text)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        arena_(std::make_unique<JsonArena>(first_chunk_size(text.size()))) {}

  platform::Result<JsonValue, JsonError> parse_document() {
    Node root = parse_value();
    if (is_failed(root)) return platform::err(make_error());
    skip_space();
    if (p_ != end_) {
      fail(ErrorCode::TrailingCharacters, p_);
      return platform::err(make_error());
    }
    if ((root.scalar.tag & kKindMask) >= static_cast<std::uint64_t>(JsonValue::Kind::String)) {
      // The root's content was placed after the arena's address: the root
      // owns the arena from here on.
      root.scalar.tag |= json_detail::kOwnerBit;
      arena_.release();
    }
    return JsonValue(root);
  }

 private:
  // A member of an open object: laid out as a JsonMember, so that a block of
  // them can become an object's members in place.
  struct MemberNode {
    JsonString key;
    Node value;
  };
  static_assert(sizeof(Node) == 16 && sizeof(JsonValue) == sizeof(Node) &&
                alignof(JsonValue) == alignof(Node));
  static_assert(sizeof(MemberNode) == sizeof(JsonMember) &&
                alignof(MemberNode) == alignof(JsonMember) &&
                offsetof(JsonMember, value) == offsetof(MemberNode, value));

  // fail records the first error; `at` is the byte at which it was detected,
  // or end_ for an error at the end of the input. Always returns false.
  bool fail(ErrorCode code, const char* at) {
    code_ = code;
    error_at_ = at;
    return false;
  }

  // The functions that build a node return it by value (in registers, where
  // the caller stores it straight into its place) and report a failure with
  // a tag no node has; the error itself is recorded by fail.
  static constexpr std::uint64_t kFailedTag = kKindMask;
  static bool is_failed(const Node& node) noexcept { return node.scalar.tag == kFailedTag; }
  static bool is_failed(const JsonString& string) noexcept { return string.tag_ == kFailedTag; }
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
  static JsonString failed_string() noexcept {
    JsonString out;
    out.tag_ = kFailedTag;
    out.data_ = nullptr;
    return out;
  }
  JsonString failed_string(ErrorCode code, const char* at) noexcept {
    fail(code, at);
    return failed_string();
  }

  JsonError make_error() const {
    JsonError error;
    error.message = std::string(kMessages[static_cast<std::size_t>(code_)]);
    // Line feeds before the error byte (before the end for an end error);
    // the error byte itself, even a line feed, belongs to its line.
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q != error_at_; ++q) {
      if (*q == '\n') {
        ++line;
        line_start = q + 1;
      }
    }
    error.line = line;
    error.column = static_cast<std::size_t>(error_at_ - line_start) + (error_at_ == end_ ? 0 : 1);
    return error;
  }

  // skip_space and scan_plain read through a local pointer, as number_at does.
  void skip_space() {
    const char* p = p_;
    while (p != end_ && is_space(*p)) ++p;
    p_ = p;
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
        out.scalar.tag = make_tag(JsonValue::Kind::Null);
        out.scalar.u = 0;
        return parse_ident("ull") ? out : failed();
      case 't':
        ++p_;
        out.scalar.tag = make_tag(JsonValue::Kind::Bool);
        out.scalar.u = 0;
        out.scalar.b = true;
        return parse_ident("rue") ? out : failed();
      case 'f':
        ++p_;
        out.scalar.tag = make_tag(JsonValue::Kind::Bool);
        out.scalar.u = 0;
        out.scalar.b = false;
        return parse_ident("alse") ? out : failed();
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

  // Containers whose content takes fewer bytes are copied into the arena.
  static constexpr std::size_t kAdoptLeast = BlockCache::kLeast / 2;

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
    } else {
      for (;;) {
        const Node element = parse_value();
        if (is_failed(element)) return element;
        elements_.push(element, element_hint());
        skip_space();
        if (p_ == end_) return failed(ErrorCode::EofWhileParsingList, end_);
        if (*p_ == ']') {
          ++p_;
          break;
        }
        if (*p_ != ',') return failed(ErrorCode::ExpectedListCommaOrEnd, p_);
        ++p_;
        skip_space();
        if (p_ == end_) return failed(ErrorCode::EofWhileParsingValue, end_);
        if (*p_ == ']') return failed(ErrorCode::TrailingComma, p_);
      }
    }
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
        new (elements + i) JsonValue(node);
      }
      if (depth_ == 1) arena_->set_root_arena(elements);
    } else {
      elements = static_cast<JsonValue*>(arena_->content(n * sizeof(JsonValue), depth_ == 1));
      const Node* from = elements_.data() + base;
      for (std::size_t i = 0; i < n; ++i) new (elements + i) JsonValue(from[i]);
      elements_.truncate(base);
    }
    Node out;
    out.array.tag_ = make_tag(JsonValue::Kind::Array, n);
    out.array.data_ = elements;
    return out;
  }

  // parse_object: after "{", at nesting level depth_.
  Node parse_object() {
    skip_space();
    if (p_ == end_) return failed(ErrorCode::EofWhileParsingObject, end_);
    const std::size_t base = members_.size();
    if (*p_ == '}') {
      ++p_;
    } else {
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
          break;
        }
        if (*p_ != ',') return failed(ErrorCode::ExpectedObjectCommaOrEnd, p_);
        ++p_;
        skip_space();
        if (p_ == end_) return failed(ErrorCode::EofWhileParsingValue, end_);
        if (*p_ == '}') return failed(ErrorCode::TrailingComma, p_);
      }
    }
    const std::size_t count = members_.size() - base;
    const bool root = depth_ == 1;
    JsonMember* members;
    std::size_t n;
    if (count <= kMaxOrdered) {
      // A small object: its members go to the arena in key order, as the
      // order of this level's keys says.
      const MemberNode* from = members_.data() + base;
      const std::uint8_t* order = nullptr;
      n = count;
      if (count > 1) {
        const KeyOrder& key_order = order_of(from, count);
        order = key_order.order.data();
        n = key_order.kept;
      }
      members = static_cast<JsonMember*>(arena_->content(n * sizeof(JsonMember), root));
      for (std::size_t i = 0; i < n; ++i) {
        const MemberNode& m = from[order == nullptr ? i : order[i]];
        new (members + i) JsonMember{m.key, JsonValue(m.value)};
      }
      members_.truncate(base);
    } else {
      n = order_members(base);
      if (base == 0 && n * sizeof(JsonMember) >= kAdoptLeast) {
        // A large object on which no open object waits: the stack's block
        // becomes its members, so they are not copied.
        members_.truncate(n);
        BlockHeader* block = members_.take_block();
        arena_->adopt(block);
        MemberNode* nodes = ScratchStack<MemberNode>::values_of(block);
        members = reinterpret_cast<JsonMember*>(nodes);
        for (std::size_t i = 0; i < n; ++i) {
          const MemberNode node = nodes[i];
          new (members + i) JsonMember{node.key, JsonValue(node.value)};
        }
        if (root) arena_->set_root_arena(members);
      } else {
        members = static_cast<JsonMember*>(arena_->content(n * sizeof(JsonMember), root));
        const MemberNode* from = members_.data() + base;
        for (std::size_t i = 0; i < n; ++i)
          new (members + i) JsonMember{from[i].key, JsonValue(from[i].value)};
        members_.truncate(base);
      }
    }
    Node out;
    out.object.tag_ = make_tag(JsonValue::Kind::Object, n);
    out.object.data_ = members;
    return out;
  }

  // key_less: byte order of keys; most keys differ in their first byte.
  static bool key_less(const JsonString& a, const JsonString& b) {
    const std::size_t na = a.size();
    const std::size_t nb = b.size();
    if (na != 0 && nb != 0 && a.data()[0] != b.data()[0]) {
      return static_cast<unsigned char>(a.data()[0]) < static_cast<unsigned char>(b.data()[0]);
    }
    const int c = std::memcmp(a.data(), b.data(), std::min(na, nb));
    return c < 0 || (c == 0 && na < nb);
  }

  static bool key_equal(const JsonString& a, const JsonString& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
  }

  // same_key: key_equal for two keys of one parse, which are built alike: a
  // short key lies in the node with the bytes after it cleared, so equal
  // short keys are equal nodes.
  static bool same_key(const JsonString& a, const JsonString& b) {
    if (a.tag_ != b.tag_) return false;
    if (a.data_ == b.data_) return true;
    return (a.tag_ & json_detail::kInlineBit) == 0 && std::memcmp(a.data_, b.data_, a.size()) == 0;
  }

  // Objects of up to this many members are put in order through a KeyOrder.
  static constexpr std::size_t kMaxOrdered = 24;

  // KeyOrder: how the members of the last object of a nesting level with
  // more than one member were put in order. Objects on one level mostly
  // repeat their keys in the same order, so the next such object is ordered
  // by comparing its keys for equality alone.
  struct KeyOrder {
    std::size_t count = 0;  // the object's members, in the text; 0 for none yet
    std::size_t kept = 0;   // its members once the later of equal keys won
    // Its keys in text order (they live in the arena or in the node, so
    // they stay valid through the parse).
    std::array<JsonString, kMaxOrdered> keys;
    // For each member kept, in byte order of the keys: its place in the text.
    std::array<std::uint8_t, kMaxOrdered> order;
  };

  // order_of: the order of the `count` members at `from` (2 to
  // kMaxOrdered): this level's last one when the keys are the same, else a
  // new one, which becomes the level's.
  const KeyOrder& order_of(const MemberNode* from, std::size_t count) {
    const auto level = static_cast<std::size_t>(depth_);
    if (key_orders_.size() <= level) key_orders_.resize(level + 1);
    KeyOrder& known = key_orders_[level];
    if (known.count == count) {
      std::size_t i = 0;
      while (i < count && same_key(known.keys[i], from[i].key)) ++i;
      if (i == count) return known;
    }
    // A stable insertion sort of the places, then the last of each run of
    // equal keys kept.
    std::uint8_t* const order = known.order.data();
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t j = i;
      while (j > 0 && key_less(from[i].key, from[order[j - 1]].key)) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = static_cast<std::uint8_t>(i);
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (k + 1 < count && key_equal(from[order[k]].key, from[order[k + 1]].key)) continue;
      order[kept++] = order[k];
    }
    for (std::size_t i = 0; i < count; ++i) known.keys[i] = from[i].key;
    known.count = count;
    known.kept = kept;
    return known;
  }

  // order_members puts the members from `base` on (more than kMaxOrdered)
  // in byte order of their keys, keeping the last of members with equal
  // keys, and returns how many remain. The members are small and plain, so
  // they are sorted in place.
  std::size_t order_members(std::size_t base) {
    const std::size_t n = members_.size() - base;
    MemberNode* const members = members_.data() + base;
    std::size_t i = 1;
    while (i < n && key_less(members[i - 1].key, members[i].key)) ++i;
    if (i >= n) return n;  // sorted, each key once
    std::stable_sort(members, members + n, [](const MemberNode& a, const MemberNode& b) {
      return key_less(a.key, b.key);
    });
    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (k + 1 < n && key_equal(members[k].key, members[k + 1].key)) continue;
      members[kept++] = members[k];
    }
    return kept;
  }

  // parse_number: at "-" or a digit, in one pass. Integers without fraction
  // and exponent that fit 64 bits stay integers; everything else becomes a
  // double, correctly rounded: from a significand below 2^53 and a power of
  // ten of at most 22 by one rounding of an exact product or quotient; from
  // any significand of 64 bits and a power of ten of at most 19 in 128-bit
  // integers; else through from_chars. The bytes are read through a local
  // pointer, which the compiler keeps in a register (a byte read through
  // p_ could be a byte of p_ itself).
  Node parse_number() {
    const char* p = p_;
    const Node out = number_at(p);
    p_ = p;
    return out;
  }

  Node number_at(const char*& at) {
    const char* p = at;
    // Every return passes here, with the place reached.
    const auto done = [&at, &p](Node node) {
      at = p;
      return node;
    };
    const char* start = p;
    const bool negative = *p == '-';
    if (negative) {
      ++p;
      if (p == end_) return done(failed(ErrorCode::EofWhileParsingValue, end_));
    }
    std::uint64_t significand = 0;  // the digits read so far, as an integer
    bool overflow = false;          // the digits do not fit 64 bits
    const char* int_start = p;
    const char lead = *p;
    if (lead == '0') {
      ++p;
      if (p != end_ && is_digit(*p)) return done(failed(ErrorCode::InvalidNumber, p));
    } else if (is_digit(lead)) {
      // Nineteen digits always fit; only longer runs need the overflow test.
      const char* fits_end = end_ - p > 19 ? p + 19 : end_;
      p = read_digits(p, fits_end, significand);
      while (p != end_ && is_digit(*p)) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          overflow = true;
        } else {
          significand = significand * 10 + digit;
        }
        ++p;
      }
    } else {
      return done(failed(ErrorCode::InvalidNumber, p));
    }
    const std::size_t int_digits = static_cast<std::size_t>(p - int_start);

    bool is_float = false;
    std::int64_t fraction_digits = 0;        // digits taken into the significand
    std::size_t fraction_leading_zeros = 0;  // zeros before the first other digit
    if (p != end_ && *p == '.') {
      is_float = true;
      ++p;
      if (p == end_) return done(failed(ErrorCode::EofWhileParsingValue, end_));
      if (!is_digit(*p)) return done(failed(ErrorCode::InvalidNumber, p));
      const char* fraction_start = p;
      // The digits that still fit without a test: nineteen significant
      // digits in all (the integer part's "0" is not one).
      std::size_t room = 19;
      if (significand == 0 && !overflow) {
        while (p != end_ && *p == '0') ++p;
        fraction_leading_zeros = static_cast<std::size_t>(p - fraction_start);
      } else {
        room = overflow || int_digits >= 19 ? 0 : 19 - int_digits;
      }
      const char* fits_end = static_cast<std::size_t>(end_ - p) > room ? p + room : end_;
      p = read_digits(p, fits_end, significand);
      while (p != end_ && is_digit(*p)) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (overflow || significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          overflow = true;
        } else {
          significand = significand * 10 + digit;
        }
        ++p;
      }
      fraction_digits = p - fraction_start;
    }
    // A digit other than 0 stands before the exponent.
    const bool nonzero = significand != 0 || overflow;
    std::int64_t exponent = 0;
    if (p != end_ && (*p == 'e' || *p == 'E')) {
      is_float = true;
      ++p;
      bool negative_exponent = false;
      if (p != end_ && (*p == '+' || *p == '-')) {
        negative_exponent = *p == '-';
        ++p;
      }
      if (p == end_) return done(failed(ErrorCode::EofWhileParsingValue, end_));
      if (!is_digit(*p)) return done(failed(ErrorCode::InvalidNumber, p));
      // An exponent beyond the 32-bit range is settled at the digit that
      // leaves it: infinity is an error, anything else is zero.
      while (p != end_ && is_digit(*p)) {
        exponent = exponent * 10 + (*p - '0');
        if (exponent > std::numeric_limits<std::int32_t>::max()) {
          if (nonzero && !negative_exponent) return done(failed(ErrorCode::NumberOutOfRange, p));
          while (p != end_ && is_digit(*p)) ++p;
          return done(float_node(negative ? -0.0 : 0.0));
        }
        ++p;
      }
      if (negative_exponent) exponent = -exponent;
    }

    if (!is_float && !overflow) {
      Node out;
      if (!negative) {
        out.scalar.tag = make_tag(JsonValue::Kind::Unsigned);
        out.scalar.u = significand;
      } else if (significand == 0) {
        return done(float_node(-0.0));  // "-0" keeps its sign
      } else if (significand <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        out.scalar.tag = make_tag(JsonValue::Kind::Signed);
        out.scalar.i = static_cast<std::int64_t>(0 - significand);
      } else {
        return done(float_node(-static_cast<double>(significand)));
      }
      return done(out);
    }

    if (!overflow) {
      const std::int64_t power = exponent - fraction_digits;
      if (significand == 0) return done(float_node(negative ? -0.0 : 0.0));
      if (significand <= kExactIntegerLimit && power >= -22 && power <= 22) {
        // Below 2^53 the conversion to double is exact.
        double value = static_cast<double>(static_cast<std::int64_t>(significand));
        if (power > 0) {
          value *= kExactPowersOfTen[power];
        } else if (power < 0) {
          value /= kExactPowersOfTen[-power];
        }
        return done(float_node(negative ? -value : value));
      }
      if (power >= -19 && power <= 19) {
        const double value = scale_exactly(significand, static_cast<int>(power));
        return done(float_node(negative ? -value : value));
      }
    }

    double value = 0;
    const auto parsed = std::from_chars(start, p, value);
    if (parsed.ec == std::errc::result_out_of_range) {
      // Too large or too small: the power of ten of the first significant
      // digit tells which (the two lie hundreds of powers apart).
      const std::int64_t magnitude =
          lead != '0' ? static_cast<std::int64_t>(int_digits) - 1 + exponent
                      : exponent - static_cast<std::int64_t>(fraction_leading_zeros) - 1;
      if (magnitude >= 0) return done(failed(ErrorCode::NumberOutOfRange, p - 1));
      value = negative ? -0.0 : 0.0;
    } else if (parsed.ec != std::errc() || parsed.ptr != p) {
      return done(
          failed(ErrorCode::InvalidNumber, start));  // unreachable: the text was checked above
    }
    return done(float_node(value));
  }

  // read_digits: the digits from `p` up to `fits_end` at most, appended to
  // `significand` (which they cannot overflow); returns the place after them.
  // Eight bytes at a time where eight can be read.
  static const char* read_digits(const char* p, const char* fits_end, std::uint64_t& significand) {
    if constexpr (std::endian::native == std::endian::little) {
      while (fits_end - p >= 8) {
        const DigitRun run = digit_run(p);
        significand = significand * kPowersOfTen64[run.count] + run.value;
        p += run.count;
        if (run.count < 8) return p;
      }
    }
    while (p != fits_end && is_digit(*p)) {
      significand = significand * 10 + static_cast<unsigned>(*p - '0');
      ++p;
    }
    return p;
  }

  static Node float_node(double value) {
    Node out;
    out.scalar.tag = make_tag(JsonValue::Kind::Float);
    out.scalar.f = value;
    return out;
  }

  // parse_string: after the opening quote; leaves p_ after the closing one.
  // A string without escapes is copied from the text; one with escapes is
  // resolved into text_ first. On failure the result has kFailedTag.
  JsonString parse_string(bool root) {
#if defined(__SSE2__)
    // Most strings are short and plain: their closing quote is the first
    // byte of the next sixteen that needs a look.
    const char* const p = p_;
    if (end_ - p >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int mask = _mm_movemask_epi8(special_bytes(chunk));
      if (mask != 0) {
        const int size = std::countr_zero(static_cast<unsigned>(mask));
        if (p[size] == '"') {
          p_ = p + size + 1;
          return plain_string(p, static_cast<std::size_t>(size), root);
        }
      }
    }
#endif
    return parse_long_string(root);
  }

  // parse_long_string: parse_string for the strings that are not short and
  // plain.
  [[gnu::noinline]] JsonString parse_long_string(bool root) {
    const char* const first = p_;
    const char* run = p_;  // first byte not yet copied into text_
    bool escaped = false;  // text_ holds the string's first part
    for (;;) {
      scan_plain();
      if (p_ == end_) return failed_string(ErrorCode::EofWhileParsingString, end_);
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        JsonString out;
        if (escaped) {
          text_.append(run, p_);
          out = arena_->copy_string(text_, root);
        } else {
          out = plain_string(first, static_cast<std::size_t>(p_ - first), root);
        }
        ++p_;
        return out;
      }
      if (c == '\\') {
        if (!escaped) {
          text_.clear();
          escaped = true;
        }
        text_.append(run, p_);
        ++p_;
        if (!parse_escape()) return failed_string();
        run = p_;
        continue;
      }
      if (c < 0x20) return failed_string(ErrorCode::ControlCharacterInString, p_);
      if (!skip_utf8_sequence()) return failed_string();
    }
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
        JsonString out;
        out.tag_ = make_tag(JsonValue::Kind::String, size) | json_detail::kInlineBit;
        out.data_ = std::bit_cast<const char*>(word);
        return out;
      }
    }
    return arena_->copy_string(std::string_view(bytes, size), root);
  }

#if defined(__SSE2__)
  // special_bytes: the bytes of `chunk` that do not stand for themselves in
  // a string (the quote, the backslash, control bytes and every byte from
  // 0x80, which a signed compare puts below 0x20), as 0xFF.
  static __m128i special_bytes(__m128i chunk) noexcept {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                     _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
                        _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)));
  }
#endif

  // scan_plain advances p_ over bytes that stand for themselves.
  void scan_plain() {
    const char* p = p_;
#if defined(__SSE2__)
    while (end_ - p >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int mask = _mm_movemask_epi8(special_bytes(chunk));
      if (mask != 0) {
        p_ = p + std::countr_zero(static_cast<unsigned>(mask));
        return;
      }
      p += 16;
    }
#endif
    while (p != end_ && kPlainStringByte[static_cast<unsigned char>(*p)]) ++p;
    p_ = p;
  }

  // skip_utf8_sequence: p_ stands on a byte from 0x80; checks one well-formed
  // UTF-8 sequence and steps over it. The error is detected at the first byte
  // that cannot belong to it: the lead byte itself when it starts no
  // sequence, else the byte after the longest well-formed prefix (the end of
  // the text when the prefix reaches it).
  bool skip_utf8_sequence() {
    const text::Decoded decoded =
        text::decode_one(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
    if (decoded.valid) {
      p_ += decoded.length;
      return true;
    }
    if (text::sequence_length(static_cast<unsigned char>(*p_)) == 0) {
      return fail(ErrorCode::InvalidUnicodeCodePoint, p_);
    }
    const char* q = p_ + decoded.length;
    if (q == end_) return fail(ErrorCode::EofWhileParsingString, end_);
    return fail(ErrorCode::InvalidUnicodeCodePoint, q);
  }

  // parse_escape: after a backslash; appends what it stands for to text_.
  bool parse_escape() {
    if (p_ == end_) return fail(ErrorCode::EofWhileParsingString, end_);
    char resolved;
    switch (*p_) {
      case '"':
        resolved = '"';
        break;
      case '\\':
        resolved = '\\';
        break;
      case '/':
        resolved = '/';
        break;
      case 'b':
        resolved = '\b';
        break;
      case 'f':
        resolved = '\f';
        break;
      case 'n':
        resolved = '\n';
        break;
      case 'r':
        resolved = '\r';
        break;
      case 't':
        resolved = '\t';
        break;
      case 'u':
        ++p_;
        return parse_unicode_escape();
      default:
        return fail(ErrorCode::InvalidEscape, p_);
    }
    text_ += resolved;
    ++p_;
    return true;
  }

  // read_hex4: four hexadecimal digits, read as one group: fewer than four
  // bytes left is the end of the string, and a bad digit is detected at the
  // group's last byte.
  bool read_hex4(std::uint32_t& value) {
    if (end_ - p_ < 4) return fail(ErrorCode::EofWhileParsingString, end_);
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = text::hex_value(p_[i]);
      if (digit < 0) {
        p_ += 4;
        return fail(ErrorCode::InvalidEscape, p_ - 1);
      }
      v = (v << 4) | digit;
    }
    p_ += 4;
    value = static_cast<std::uint32_t>(v);
    return true;
  }

  // parse_unicode_escape: after "\u". A leading surrogate must be followed
  // at once by "\u" and a trailing surrogate.
  bool parse_unicode_escape() {
    std::uint32_t unit = 0;
    if (!read_hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return fail(ErrorCode::LoneLeadingSurrogateInHexEscape, p_ - 1);
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
      text::append_utf8(text_, unit);
      return true;
    }
    if (p_ == end_) return fail(ErrorCode::EofWhileParsingString, end_);
    if (*p_ != '\\') return fail(ErrorCode::UnexpectedEndOfHexEscape, p_);
    ++p_;
    if (p_ == end_) return fail(ErrorCode::EofWhileParsingString, end_);
    if (*p_ != 'u') return fail(ErrorCode::UnexpectedEndOfHexEscape, p_);
    ++p_;
    std::uint32_t trail = 0;
    if (!read_hex4(trail)) return false;
    if (trail < 0xDC00 || trail > 0xDFFF) {
      return fail(ErrorCode::LoneLeadingSurrogateInHexEscape, p_ - 1);
    }
    text::append_utf8(text_, 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00));
    return true;
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  int depth_ = 0;
  ErrorCode code_ = ErrorCode::ExpectedValue;
  const char* error_at_ = nullptr;
  std::unique_ptr<JsonArena> arena_;  // the document's, until the root takes it
  ScratchStack<Node> elements_;       // elements of the open arrays
  ScratchStack<MemberNode> members_;  // members of the open objects
  std::vector<KeyOrder> key_orders_;  // by nesting level
  std::string text_;                  // a string with escapes, resolved
};

platform::Result<JsonValue, JsonError> parse_json(std::string_view text) {
  JsonParser parser(text);
  return parser.parse_document();
}

}  // namespace check
