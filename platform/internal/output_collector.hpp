// OutputCollector: everything one child stream writes, gathered in one
// string through a read-some primitive, with one growth and error policy for
// every system.
//
// Growth: reads first go through a 16 KiB stack buffer, so that a short
// output costs one small allocation of its own size (at most 64 KiB). Past
// 64 KiB the string reserves `reserve` bytes at once (lazy_reserve_size():
// 1 GiB where the OS backs memory only as it is written, none where it
// commits what it hands out), so only the pages actually written become
// resident and the bytes read so far are copied exactly once. From then on
// reads land straight in the string's spare room: nothing is moved. The
// string's size runs ahead of the bytes read (at most one read's room), so
// each byte of the room is zero-filled once, not once per read.
// Where the reserve is large enough, the OS is asked for huge pages. Beyond
// the reserve (or without one, or when so much cannot be had) the string
// grows by 2, or else 1.5 times; when neither can be had the stream fails
// (never a growth by less, which would copy the whole output again for
// every read). The result is handed over as it is, spare capacity included,
// so a caller that keeps valid UTF-8 keeps it without a copy.
//
// Errors: a failed read ends the stream with that error; memory that cannot
// be had ends it with the OS's out-of-memory error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/internal/os_helpers.hpp"

namespace platform::internal {

// ByteSource: the read-some primitive of one stream (a descriptor, a handle).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual ReadSome read_some(char* data, std::size_t size) = 0;
};

class OutputCollector {
 public:
  static constexpr std::size_t kProbe = 16 * 1024;
  static constexpr std::size_t kFirstCapacity = 64 * 1024;
  static constexpr std::size_t kMaxRead = 1024 * 1024;

  explicit OutputCollector(std::size_t reserve = lazy_reserve_size()) : reserve_(reserve) {}

  // read_once performs one read from `source`; false once the stream has
  // ended or failed (error() then holds the error). A read of zero bytes that
  // is not the end keeps the stream open.
  bool read_once(ByteSource& source);

  // drain reads until the stream ends or fails; the blocking form of
  // read_once for a thread that serves one stream.
  void drain(ByteSource& source) {
    while (read_once(source)) {
    }
  }

  const std::optional<IoError>& error() const { return error_; }
  std::size_t size() const { return filled_; }
  std::size_t capacity() const { return out_.capacity(); }
  const char* data() const { return out_.data(); }

  // take hands over the bytes (and the string's spare capacity).
  std::string take() {
    out_.resize(filled_);
    filled_ = 0;
    return std::move(out_);
  }

 private:
  bool grow(std::size_t needed);
  // room_for makes the `bytes` after the filled ones part of the string and
  // returns where they start; they must fit in its capacity.
  char* room_for(std::size_t bytes);

  std::size_t reserve_;
  std::string out_;         // its size: the bytes read, then room already filled
  std::size_t filled_ = 0;  // the bytes read
  std::optional<IoError> error_;
};

}  // namespace platform::internal
