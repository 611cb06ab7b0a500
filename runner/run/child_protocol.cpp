/*
 * Turns a try's record and crash codes into bytes and back, and cuts a byte stream into tagged
 * frames. The put_ helpers write little-endian values and Cursor reads them in the same order, so
 * encode_record and decode_record must change together. FrameReader collects arriving bytes and
 * hands out a frame once its header and payload are both there. Decoders return nothing for
 * malformed input instead of a partly filled value.
 */
#include "runner/run/child_protocol.hpp"

#include <cstring>
#include <utility>
#include <variant>

namespace runner::child_protocol {

namespace {

// One tag byte and the four length bytes.
constexpr std::size_t kHeader = 5;

// Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Sends the bit pattern, not decimal text, so the value comes back exactly.
void put_double(std::string& out, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  put_u64(out, bits);
}

// Cursor reads fixed-size values from a payload, remembering a short read.
struct Cursor {
  std::string_view bytes;
  // Once false it stays false, so a caller can read many fields and check once at the end.
  bool ok = true;

  std::uint64_t take(std::size_t size) {
    if (bytes.size() < size) {
      ok = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // The cast through unsigned char prevents sign extension: a byte 0xFF held in a signed char
      // would otherwise set all the higher bits too.
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    bytes.remove_prefix(size);
    return value;
  }
  // take_bytes: `size` bytes, or nothing on a short read.
  std::string take_bytes(std::uint64_t size) {
    // The untrimmed length is compared before anything is allocated, so a huge claimed size costs
    // nothing.
    if (bytes.size() < size) {
      ok = false;
      return {};
    }
    std::string value(bytes.substr(0, size));
    bytes.remove_prefix(size);
    return value;
  }
  double take_double() {
    const std::uint64_t bits = take(8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

}  // namespace

// The payload's size must fit the 32-bit length field.
std::string frame(Tag tag, std::string_view payload) {
  std::string out;
  out.reserve(kHeader + payload.size());
  out.push_back(static_cast<char>(tag));
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

// The failure text goes last without a length: it is whatever remains after the fixed fields, the
// stop and the optional place. record.start is left out.
std::string encode_record(const TryRecord& record) {
  std::string out;
  std::string_view text;
  std::uint8_t kind = 0;
  if (const auto* t = std::get_if<TextPayload>(&record.payload)) {
    kind = 1;
    text = t->text;
  } else if (const auto* o = std::get_if<OtherPayload>(&record.payload)) {
    kind = 2;
    text = o->type_name;
  }
  out.push_back(static_cast<char>(kind));
  put_u64(out, static_cast<std::uint64_t>(record.elapsed.count()));
  put_double(out, record.samples.sum);
  put_double(out, record.samples.median);
  put_double(out, record.samples.deviation);
  put_u64(out, record.samples.mib_per_second);
  put_u32(out, static_cast<std::uint32_t>(record.stop.size()));
  out.append(record.stop);
  out.push_back(record.place ? 1 : 0);
  if (record.place) {
    put_u32(out, record.place->line);
    put_u32(out, record.place->column);
    put_u32(out, static_cast<std::uint32_t>(record.place->file.size()));
    out.append(record.place->file);
  }
  out.append(text);
  return out;
}

std::optional<TryRecord> decode_record(std::string_view bytes) {
  Cursor in{bytes};
  const auto kind = in.take(1);
  TryRecord record;
  record.elapsed = Duration(static_cast<Duration::rep>(in.take(8)));
  record.samples.sum = in.take_double();
  record.samples.median = in.take_double();
  record.samples.deviation = in.take_double();
  record.samples.mib_per_second = in.take(8);
  record.stop = in.take_bytes(in.take(4));
  const auto has_place = in.take(1);
  // A missing flag byte reads as 0 and passes here; in.ok catches it below.
  if (has_place > 1) return std::nullopt;
  if (has_place == 1) {
    FailurePlace place;
    place.line = static_cast<std::uint32_t>(in.take(4));
    place.column = static_cast<std::uint32_t>(in.take(4));
    place.file = in.take_bytes(in.take(4));
    record.place = std::move(place);
  }
  // Must come before the switch: empty input reads as kind 0 with no bytes left, which would
  // otherwise pass for a successful try.
  if (!in.ok) return std::nullopt;
  switch (kind) {
    case 0:
      if (!in.bytes.empty()) return std::nullopt;
      break;
    case 1:
      record.payload = TextPayload{std::string(in.bytes)};
      break;
    case 2:
      record.payload = OtherPayload{std::string(in.bytes)};
      break;
    default:
      return std::nullopt;
  }
  return record;
}

std::string encode_code(std::uint32_t code) {
  std::string out;
  put_u32(out, code);
  return out;
}

std::optional<std::uint32_t> decode_code(std::string_view bytes) {
  if (bytes.size() != 4) return std::nullopt;
  Cursor in{bytes};
  return static_cast<std::uint32_t>(in.take(4));
}

void FrameReader::feed(std::string_view bytes) {
  // Consumed bytes are dropped once they are most of the buffer.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<Frame> FrameReader::next() {
  const std::size_t available = buffer_.size() - start_;
  if (available < kHeader) return std::nullopt;
  // The length is read through a temporary Cursor, so an incomplete frame leaves start_ alone and
  // the next call reads the header again.
  Cursor header{std::string_view(buffer_).substr(start_ + 1, 4)};
  const std::size_t length = static_cast<std::size_t>(header.take(4));
  // Subtracting is sound because available is at least kHeader here, and it avoids overflow from
  // adding to a large length.
  if (available - kHeader < length) return std::nullopt;
  Frame out{static_cast<Tag>(buffer_[start_]), buffer_.substr(start_ + kHeader, length)};
  start_ += kHeader + length;
  return out;
}

}  // namespace runner::child_protocol
