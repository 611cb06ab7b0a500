// The whole option parse with a made-up environment. The input is a list of
// NUL-separated pieces: the first piece's bytes choose which settings are
// present (bit n of byte n/8 for setting n), the next pieces are their values
// in setting order, and the rest are the arguments after the program path.
// The outcome is options, help or an error message, which is one line unless a
// value it quotes holds a line break; a malformed setting stops the program
// with a failure report (the CheckFailure the driver catches).
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check/capture.hpp"
#include "check/public_names.hpp"
#include "fuzz/fuzz_support.hpp"
#include "runner/options/parse.hpp"
#include "runner/options/time_limits.hpp"
#include "zelvane/platform/io_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::string_view, 7> kSettings = {
      runner::kPreviewSetting,    runner::kShuffleSetting,  runner::kShuffleSeedSetting,
      runner::kNoCaptureSetting,  runner::kTimeUnitSetting, runner::kTimeIntegrationSetting,
      runner::kTimeDoctestSetting};
  std::vector<std::string> pieces = fuzz::split_at_nul(fuzz::as_text(data, size));
  std::map<std::string, std::string, std::less<>> env;
  std::size_t next = 1;
  const std::string present = pieces.empty() ? std::string() : pieces[0];
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const bool set =
        i / 8 < present.size() && (static_cast<unsigned char>(present[i / 8]) >> (i % 8)) & 1;
    if (!set) continue;
    env[std::string(kSettings[i])] = next < pieces.size() ? pieces[next] : std::string();
    ++next;
  }
  std::vector<std::string> args = {"zelvane-lint-checks"};
  for (std::size_t i = next; i < pieces.size(); ++i) args.push_back(pieces[i]);

  const runner::EnvReader reader = [&env](std::string_view name) {
    const auto found = env.find(name);
    if (found == env.end()) return platform::EnvValue{};
    return platform::EnvValue{platform::EnvValue::State::Value, found->second};
  };
  std::string written;
  const runner::OutputSink sink = [&written](std::string_view bytes) -> platform::Status<> {
    written += bytes;
    return {};
  };

  // Failure reports go to a buffer, not to standard error.
  auto buffer = std::make_shared<check::CaptureBuffer>();
  const check::CaptureTarget previous = check::set_current_capture(buffer);
  try {
    const runner::ParseOutcome outcome = runner::parse_run_options(args, reader, sink);
    if (const auto* error = std::get_if<runner::OptionsError>(&outcome)) {
      fuzz::require(!error->message.empty(), "an options error without a message");
      bool break_given = false;
      for (const std::string& piece : pieces) {
        break_given = break_given || piece.find_first_of("\r\n") != std::string::npos;
      }
      fuzz::require(break_given || error->message.find_first_of("\r\n") == std::string::npos,
                    "an options error of several lines", error->message);
    } else if (std::holds_alternative<runner::HelpShown>(outcome)) {
      fuzz::require(!written.empty(), "help shown but nothing written");
    }
  } catch (const check::CheckFailure& failure) {
    fuzz::require(!failure.message.empty(), "a failure without a message");
  }
  check::set_current_capture(previous);
  return 0;
}
