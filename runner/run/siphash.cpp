/*
 * Hashes a byte stream by mixing it, eight bytes at a time, into four 64-bit words. Every write
 * goes through the byte loop in write, which collects a tail and passes each full word to absorb.
 * finish mixes in the leftover bytes and the length on a copy of the state.
 */
#include "runner/run/siphash.hpp"

namespace runner {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
  // b must lie between 1 and 63, since shifting by 64 is undefined.
  return (x << b) | (x >> (64 - b));
}

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

}  // namespace

SipHasher::SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t key0,
                     std::uint64_t key1)
    : c_rounds_(compression_rounds),
      d_rounds_(finalization_rounds),
      v0_(key0 ^ 0x736f6d6570736575ULL),
      v1_(key1 ^ 0x646f72616e646f6dULL),
      v2_(key0 ^ 0x6c7967656e657261ULL),
      v3_(key1 ^ 0x7465646279746573ULL) {}

void SipHasher::absorb(std::uint64_t word) {
  v3_ ^= word;
  for (int i = 0; i < c_rounds_; ++i) sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= word;
}

void SipHasher::write(std::string_view bytes) {
  for (char c : bytes) {
    tail_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * tail_len_);
    if (++tail_len_ == 8) {
      absorb(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  length_ += bytes.size();
}

void SipHasher::write_u64(std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  write(std::string_view(bytes, 8));
}

void SipHasher::write_u8(std::uint8_t value) {
  const char byte = static_cast<char>(value);
  write(std::string_view(&byte, 1));
}

std::uint64_t SipHasher::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // At most seven bytes are pending, so the top byte is free for the length modulo 256. After
  // "abcdefghi" the tail is 0x69 and the length 9, giving 0x0900000000000069.
  const std::uint64_t last = tail_ | (length_ << 56);
  v3 ^= last;
  for (int i = 0; i < c_rounds_; ++i) sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < d_rounds_; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace runner
