/*
 * Checks the system facts through expectations shared by the platforms: paths are built with
 * path_separator() instead of a fixed character, and clocks, ids and random bytes are tested by
 * their properties because their values change from run to run. Most tests call one function
 * directly; the path tests combine join_path and split_path to show that the two agree on where a
 * separator belongs.
 */
#include "platform/system.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/fs.hpp"

namespace platform {
namespace {

TEST(System, FormatU128) {
  EXPECT_EQ(format_u128(0), "0");
  EXPECT_EQ(format_u128(7), "7");
  EXPECT_EQ(format_u128(1000), "1000");
  EXPECT_EQ(format_u128(static_cast<u128>(1) << 64), "18446744073709551616");
  // The largest value, 2^128 - 1, has 39 digits, the longest text format_u128 can produce, and
  // fits its 40-character buffer.
  EXPECT_EQ(format_u128(~static_cast<u128>(0)), "340282366920938463463374607431768211455");
}

TEST(System, JoinPathInsertsOneSeparator) {
  const std::string sep(1, path_separator());
  EXPECT_EQ(join_path("dir", "name"), "dir" + sep + "name");
  EXPECT_EQ(join_path("dir" + sep, "name"), "dir" + sep + "name");
  EXPECT_EQ(join_path(sep, "name"), sep + "name");
}

TEST(System, SystemTimeIsNanosecondsSinceTheEpoch) {
  auto before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  auto now = system_time_nanos();
  ASSERT_TRUE(now.ok());
  // Subtracted as floating point because u128 is unsigned and would wrap if the clock were set
  // back between the two reads. The allowance is five seconds, 5e9 ns.
  auto difference = static_cast<long double>(*now) - static_cast<long double>(before);
  EXPECT_LT(difference < 0 ? -difference : difference, 5e9L);
  // 1.6 billion seconds after the epoch falls in September 2020, so a host whose clock is set
  // earlier fails here.
  EXPECT_GT(*now, static_cast<u128>(1'600'000'000) * 1'000'000'000u);
}

TEST(System, TempDirIsAnExistingDirectory) {
  std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(is_directory(dir)) << dir;
}

TEST(System, ThreadIdsDifferBetweenThreadsAndStayForOneThread) {
  std::uint64_t mine = current_thread_id();
  EXPECT_EQ(current_thread_id(), mine);
  std::uint64_t other = 0;
  // The calling thread stays alive throughout, so the system cannot give its id to the new thread.
  std::thread([&] { other = current_thread_id(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

TEST(System, ProcessFacts) {
  EXPECT_NE(process_id(), 0u);
  EXPECT_GT(logical_processors(), 0u);
  auto args = command_line();
  ASSERT_TRUE(args.ok());
  ASSERT_FALSE(args->empty());
  EXPECT_THAT((*args)[0], ::testing::HasSubstr("platform_tests"));
}

TEST(System, GetEnvTellsAbsentFromPresent) {
  // This name is looked up and not found; the two below can name no variable and are reported as
  // absent too, not as errors.
  EXPECT_EQ(get_env("ZL_SURELY_NOT_SET_ANYWHERE_42").state, EnvValue::State::Absent);
  EXPECT_EQ(get_env("").state, EnvValue::State::Absent);
  EXPECT_EQ(get_env("A=B").state, EnvValue::State::Absent);
  EnvValue path = get_env("PATH");
  EXPECT_TRUE(path.present());
  EXPECT_FALSE(path.value.empty());
}

TEST(System, RandomBytesFillTheWholeBuffer) {
  // Two draws of 32 bytes, and a larger one: each byte value is seen in the
  // large draw (a source that leaves parts unwritten or repeats fails).
  std::vector<unsigned char> a(32), b(32), large(64 * 1024);
  ASSERT_TRUE(random_bytes(a).ok());
  ASSERT_TRUE(random_bytes(b).ok());
  // Two honest draws of 32 bytes are equal with a chance of 1 in 2^256.
  EXPECT_NE(a, b);
  ASSERT_TRUE(random_bytes(large).ok());
  std::vector<bool> seen(256);
  for (unsigned char c : large) seen[c] = true;
  // In 65536 bytes each value is expected about 256 times, so a missing one points to the source
  // and not to bad luck.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
  EXPECT_TRUE(random_bytes({}).ok());
}

TEST(System, ThisProcessIsRunning) {
  EXPECT_TRUE(process_running(process_id()));
}

TEST(System, SplitPathGivesBackThePathWhenJoinedAgain) {
  const std::string sep(1, path_separator());
  // Joining with an empty name leaves a trailing separator, which is the form split_path gives to
  // `dir`.
  const std::string dir = join_path(join_path(sep + "base", "sub"), "");
  for (const std::string& path : {dir + "report.xml", std::string("report.xml"), sep + "x"}) {
    const PathParts parts = split_path(path);
    EXPECT_EQ(parts.dir + parts.name, path);
  }
  EXPECT_EQ(split_path(dir + "report.xml").dir, dir);
  EXPECT_EQ(split_path(dir + "report.xml").name, "report.xml");
  EXPECT_EQ(split_path("report.xml").dir, "");
  // Nothing follows the last separator, so the name is empty and the whole path is the directory.
  EXPECT_EQ(split_path(dir).name, "");
}

}  // namespace
}  // namespace platform
