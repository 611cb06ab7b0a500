// What a check in a child process tells the program that started it, over
// the channel between them: a stream of frames, each a tag byte, a 32-bit
// little-endian length and that many bytes.
//   'O' output the check wrote (capture on), as it is written
//   'N' a failure report is due the backtrace note (the program writes it
//       once per run)
//   'R' the try's record: how the body ended, its time, a benchmark's timings,
//       the stop it noted and the place of its failed expectation
//   'X' the code of the crash that is ending the child (32-bit)
//   'T' the backtrace of the crashing thread
// A child that ends without an 'R' frame did not finish its check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/run/check_try.hpp"

namespace runner::child_protocol {

enum class Tag : char {
  Output = 'O',
  Note = 'N',
  Record = 'R',
  Crash = 'X',
  Backtrace = 'T',
};

struct Frame {
  Tag tag;
  std::string payload;
};

// frame: the bytes of one frame.
std::string frame(Tag tag, std::string_view payload);

// encode_record / decode_record: a TryRecord as a frame's payload and back;
// decode gives nothing for bytes that are not a record.
std::string encode_record(const TryRecord& record);
std::optional<TryRecord> decode_record(std::string_view bytes);

// encode_code / decode_code: a crash code as a payload and back.
std::string encode_code(std::uint32_t code);
std::optional<std::uint32_t> decode_code(std::string_view bytes);

// FrameReader cuts the channel's bytes into frames, whatever the pieces the
// bytes arrive in.
class FrameReader {
 public:
  void feed(std::string_view bytes);
  // next: the next whole frame, or nothing until more bytes arrive.
  std::optional<Frame> next();
  // pending: bytes of a frame not yet whole.
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace runner::child_protocol
