// Reading the requirements manifest: a TOML document whose array of tables
// `requirements` lists the requirements, each with a non-empty string `id`
// and a string `title`. Other keys are ignored. Errors carry a message that
// names the place in the file ("zelvane.toml:3:9: ...").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zelvane/platform/result.hpp"

namespace tool {

inline constexpr std::string_view kManifestName = "zelvane.toml";

struct Requirement {
  std::string id;
  std::string title;
};

struct ManifestError {
  std::string message;  // one line, without the program name
};

// parse_manifest parses and validates the manifest text.
platform::Result<std::vector<Requirement>, ManifestError> parse_manifest(std::string_view text);

}  // namespace tool
