// The run driver where the log file cannot be written (/dev/full).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "runner/run/driver.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::optional<std::string> quiet_pass() { return std::nullopt; }

TEST(DriverPosix, TheJunitFileForCiKeepsAResultWhoseLogLineFailed) {
  const std::string path = platform::join_path(
      platform::temp_dir(),
      "zl-run-driver-ci-log-" + std::to_string(platform::process_id()) + ".xml");
  std::vector<check::CheckDescriptor> registry(1);
  registry[0].name = "alpha_pass";
  registry[0].kind = check::CheckKind::Integration;
  registry[0].run = quiet_pass;

  BufferWriter terminal;
  std::string err;
  DriverIo io;
  io.env = [&](std::string_view name) {
    if (name != "XML_OUTPUT_FILE") return platform::EnvValue{};
    return platform::EnvValue{platform::EnvValue::State::Value, path};
  };
  io.out = [](std::string_view) -> platform::Status<> { return {}; };
  io.open_stdout = [&] { return std::make_unique<ForwardWriter>(terminal); };
  io.err = [&](std::string_view bytes) -> platform::Status<> {
    err.append(bytes);
    return {};
  };
  io.stdout_is_terminal = [] { return false; };

  EXPECT_EQ(drive(registry, {"prog", "--logfile", "/dev/full"}, io), 101);
  EXPECT_THAT(err, AllOf(StartsWith("error: io error when listing tests: Os { code: "),
                         HasSubstr("kind: StorageFull")));
  EXPECT_THAT(terminal.text(), Not(HasSubstr("test alpha_pass ... ok")))
      << "the console report stops at the failed log line";
  auto written = platform::read_file(path);
  ASSERT_TRUE(written.ok());
  EXPECT_THAT(written.value(),
              AllOf(HasSubstr(" tests=\"1\" failures=\"0\" "), HasSubstr("name=\"alpha_pass\"")));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace runner
