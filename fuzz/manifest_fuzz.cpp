// The stand-in tool's manifest reading and rules, through the lint command as
// the tool runs it. Any manifest gives either an error (exit 2, nothing on
// standard output, one line on standard error, well-formed UTF-8 with no
// control character) or findings: exit 0 or 1, a text report, and a JSON
// report that a second reader accepts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <nlohmann/json.hpp>
#pragma GCC diagnostic pop

#include "fuzz/fuzz_support.hpp"
#include "text/utf8.hpp"
#include "tool/cli.hpp"
#include "tool/manifest.hpp"

namespace {

void require_one_clean_line(std::string_view line, const char* what) {
  fuzz::require(text::is_valid_utf8(line), what, line);
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    fuzz::require(b >= 0x20 && b != 0x7F, what, line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzz::as_text(data, size));
  const auto parsed = tool::parse_manifest(bytes);
  if (!parsed) {
    const std::string& message = parsed.error().message;
    fuzz::require(message.starts_with(tool::kManifestName), "an error that does not name the file",
                  message);
    require_one_clean_line(message, "a manifest error that is not one clean line");
  }

  const tool::ManifestReader reader = [&bytes] {
    tool::ManifestRead read;
    read.state = tool::ManifestRead::State::Found;
    read.bytes = bytes;
    return read;
  };
  for (const bool json : {false, true}) {
    std::vector<std::string> args = {"lint"};
    if (json) args.emplace_back("--json");
    const tool::CommandOutput output = tool::run_command(args, reader);
    if (!parsed) {
      fuzz::require(output.exit_code == tool::kExitError, "a bad manifest without exit 2");
      fuzz::require(output.out.empty(), "a bad manifest with a report");
      fuzz::require(output.err.ends_with('\n'), "an error without a line end", output.err);
      require_one_clean_line(std::string_view(output.err).substr(0, output.err.size() - 1),
                             "the error output is not one clean line");
      continue;
    }
    fuzz::require(output.err.empty(), "an error text with a good manifest", output.err);
    fuzz::require(output.exit_code == tool::kExitClean || output.exit_code == tool::kExitFindings,
                  "a good manifest with exit 2");
    fuzz::require(text::is_valid_utf8(output.out), "a report that is not UTF-8");
    if (json) {
      fuzz::require(nlohmann::json::accept(output.out), "a JSON report that is not JSON",
                    output.out);
    }
  }
  return 0;
}
