#include "tool/manifest.hpp"

#include <cstdint>

// The TOML parser reports errors as values here (no exceptions); its header
// is compiled with the project's warnings switched off for its own code.
#define TOML_EXCEPTIONS 0
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <toml++/toml.h>
#pragma GCC diagnostic pop

namespace tool {
namespace {

// where: "zelvane.toml:LINE:COLUMN" of a node, or the bare file name when the
// parser kept no position for it.
std::string where(const toml::source_region& source) {
  std::string out(kManifestName);
  if (source.begin.line > 0) {
    out += ':' + std::to_string(source.begin.line) + ':' + std::to_string(source.begin.column);
  }
  return out;
}

ManifestError fail(const toml::source_region& source, std::string_view text) {
  return ManifestError{where(source) + ": " + std::string(text)};
}

}  // namespace

platform::Result<std::vector<Requirement>, ManifestError> parse_manifest(std::string_view text) {
  toml::parse_result parsed = toml::parse(text, kManifestName);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    return platform::err(fail(error.source(), "invalid TOML: " + std::string(error.description())));
  }
  const toml::table& root = parsed.table();
  const toml::node* list_node = root.get("requirements");
  if (list_node == nullptr) {
    return platform::err(ManifestError{std::string(kManifestName) +
                                       ": missing the array of tables `requirements`"});
  }
  const toml::array* list = list_node->as_array();
  if (list == nullptr) {
    return platform::err(fail(list_node->source(), "`requirements` must be an array of tables"));
  }

  std::vector<Requirement> requirements;
  requirements.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::node& entry = *list->get(i);
    std::string label = "requirement " + std::to_string(i + 1);
    const toml::table* table = entry.as_table();
    if (table == nullptr) {
      return platform::err(fail(entry.source(), label + " must be a table"));
    }
    Requirement requirement;
    for (std::string_view key : {std::string_view("id"), std::string_view("title")}) {
      const toml::node* value = table->get(key);
      if (value == nullptr) {
        return platform::err(fail(table->source(), label + ": missing string `" +
                                                       std::string(key) + "`"));
      }
      const toml::value<std::string>* string = value->as_string();
      if (string == nullptr) {
        return platform::err(fail(value->source(), label + ": `" + std::string(key) +
                                                       "` must be a string"));
      }
      (key == "id" ? requirement.id : requirement.title) = string->get();
    }
    if (requirement.id.empty()) {
      return platform::err(fail(table->get("id")->source(), label + ": `id` must not be empty"));
    }
    requirements.push_back(std::move(requirement));
  }
  return requirements;
}

}  // namespace tool
