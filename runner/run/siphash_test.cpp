#include "runner/run/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace runner {
namespace {

std::string counting_bytes(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// SipHash-2-4, key 00 01 .. 0f, message 00 01 .. (len-1): the published
// reference vectors of the algorithm (the length-15 value is the example of
// its paper). scripts/shuffle_orders.py, an independent implementation,
// prints the same values.
TEST(SipHash, TwoFourMatchesPublishedVectors) {
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  const struct {
    std::size_t length;
    std::uint64_t hash;
  } vectors[] = {
      {0, 0x726fdb47dd0e0e31ULL},  {1, 0x74f839c593dc67fdULL},  {2, 0x0d6c8009d9a94f5aULL},
      {3, 0x85676696d7fb7e2dULL},  {7, 0xab0200f58b01d137ULL},  {8, 0x93f5f5799a932462ULL},
      {9, 0x9e0082df0ba9e4b0ULL},  {15, 0xa129ca6149be45e5ULL}, {16, 0x3f2acc7f57c29bdbULL},
      {63, 0x958a324ceb064572ULL},
  };
  for (const auto& v : vectors) {
    SipHasher hasher(2, 4, k0, k1);
    hasher.write(counting_bytes(v.length));
    EXPECT_EQ(hasher.finish(), v.hash) << "length " << v.length;
  }
}

// SipHash-1-3, key 0, values from scripts/shuffle_orders.py.
TEST(SipHash, OneThreeWithZeroKey) {
  const struct {
    std::string message;
    std::uint64_t hash;
  } vectors[] = {
      {"", 0xd1fba762150c532cULL},
      {"a", 0x407448d2b89b1813ULL},
      {"abcdefgh", 0x3f7b849c0b8e35eaULL},
      {"abcdefghi", 0xf89b34a3d11eb6e5ULL},
      {counting_bytes(64), 0x75e05fd5bbc870c6ULL},
  };
  for (const auto& v : vectors) {
    SipHasher13 hasher;
    hasher.write(v.message);
    EXPECT_EQ(hasher.finish(), v.hash) << "length " << v.message.size();
  }
}

TEST(SipHash, IntegersAreFedLittleEndianAndWritesConcatenate) {
  SipHasher13 words;
  words.write_u64(1);
  words.write_u64(2);
  EXPECT_EQ(words.finish(), 0xfb058313e6201d48ULL);

  // The same 64 bytes in uneven pieces hash like one write.
  const std::string bytes = counting_bytes(64);
  SipHasher13 pieces;
  pieces.write(bytes.substr(0, 3));
  pieces.write(bytes.substr(3, 10));
  for (std::size_t i = 13; i < 64; ++i) pieces.write_u8(static_cast<std::uint8_t>(bytes[i]));
  EXPECT_EQ(pieces.finish(), 0x75e05fd5bbc870c6ULL);
}

}  // namespace
}  // namespace runner
