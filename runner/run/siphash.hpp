// SipHash with a choice of rounds and a 64-bit result, fed as a byte stream.
// The shuffle uses SipHash-1-3 with both key halves 0; SipHash-2-4 is the
// variant with published reference vectors, which the tests use to check the
// shared round and finalisation code.
#pragma once

#include <cstdint>
#include <string_view>

namespace runner {

class SipHasher {
 public:
  SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t key0 = 0,
            std::uint64_t key1 = 0);

  // write feeds bytes; several writes hash like one write of their
  // concatenation.
  void write(std::string_view bytes);
  // write_u64 feeds the 8 bytes of `value`, least significant first.
  void write_u64(std::uint64_t value);
  void write_u8(std::uint8_t value);

  // finish: the hash of everything written so far (the hasher stays usable).
  std::uint64_t finish() const;

 private:
  void absorb(std::uint64_t word);

  int c_rounds_;
  int d_rounds_;
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;    // pending bytes, least significant first
  unsigned tail_len_ = 0;     // 0..7
  std::uint64_t length_ = 0;  // total bytes written
};

// SipHash-1-3, key (0, 0): the shuffle's hash function.
class SipHasher13 : public SipHasher {
 public:
  SipHasher13() : SipHasher(1, 3) {}
};

}  // namespace runner
