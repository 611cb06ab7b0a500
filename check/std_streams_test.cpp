// The streams reached through standard_streams are the library's own, the
// ones a check's source names through <iostream>.
#include "check/std_streams.hpp"

#include <gtest/gtest.h>

#include <iostream>

namespace check {
namespace {

TEST(StandardStreams, AreTheStreamsOfIostream) {
  const StandardStreams streams = standard_streams();
  EXPECT_EQ(&streams.out, &std::cout);
  EXPECT_EQ(&streams.err, &std::cerr);
  EXPECT_EQ(&streams.log, &std::clog);
  EXPECT_EQ(&standard_streams().out, &streams.out);  // set up once
  EXPECT_TRUE(streams.out.good());
  flush_standard_streams();
  EXPECT_TRUE(streams.out.good());
}

}  // namespace
}  // namespace check
