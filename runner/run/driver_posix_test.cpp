// The run driver where the log file cannot be written (/dev/full).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fs.hpp"
#include "runner/run/driver_test_support.hpp"

namespace runner {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using driver_testing::ci_file_path;
using driver_testing::Driver;

// /dev/full can be opened but refuses writes for lack of space, so the run gets past creating the
// log file and fails at the first log line. The JUnit report receives the event ahead of the log
// file and the console, so it still holds the result.
TEST_F(Driver, TheJunitFileForCiKeepsAResultWhoseLogLineFailed) {
  const std::string path = ci_file_path("zl-run-driver-ci-log");
  env["XML_OUTPUT_FILE"] = path;
  EXPECT_EQ(drive_with({"alpha", "--logfile", "/dev/full"}), 101);
  EXPECT_THAT(err, AllOf(StartsWith("error: io error when listing tests: Os { code: "),
                         HasSubstr("kind: StorageFull")));
  EXPECT_THAT(terminal.text(), Not(HasSubstr("test alpha_pass ... ok")))
      << "the console report stops at the failed log line";
  auto written = platform::read_file(path);
  ASSERT_TRUE(written.ok());
  // The count of 1 shows that the file was completed with alpha_pass in it although the drive
  // ended with 101.
  EXPECT_THAT(written.value(),
              AllOf(HasSubstr(" tests=\"1\" failures=\"0\" "), HasSubstr("name=\"alpha_pass\"")));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace runner
