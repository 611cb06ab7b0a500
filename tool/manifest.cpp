#include "tool/manifest.hpp"

#include <cstdint>

#include "tool/toml_guard.hpp"

// The TOML parser reports errors as values here (no exceptions); its header
// is compiled with the project's warnings switched off for its own code.
//
// Its internal assertions are switched off the same way in every build. Some
// of them do not hold on malformed input (a table header "[" followed by a
// line break, an array element that starts with "}", a date and "T" followed
// by a letter, ...); the code after each one then reports a parse error. With
// the assertions on, a build without NDEBUG would abort on such a manifest,
// and an optimised build of a compiler that turns assertions into
// assumptions would have undefined behaviour. So the assertion hook the
// parser offers is set to nothing, and NDEBUG is kept away from its header,
// which would otherwise turn some assertions into assumptions.
#define TOML_EXCEPTIONS 0
#define TOML_ASSERT(expr) static_cast<void>(0)
#pragma push_macro("NDEBUG")
#undef NDEBUG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <toml++/toml.h>
#pragma GCC diagnostic pop
#pragma pop_macro("NDEBUG")

namespace tool {
namespace {

// where: "zelvane.toml:LINE:COLUMN" of a position, or the bare file name when
// the parser kept no position.
std::string where(TextPosition position) {
  std::string out(kManifestName);
  if (position.line > 0) {
    out += ':' + std::to_string(position.line) + ':' + std::to_string(position.column);
  }
  return out;
}

ManifestError fail(TextPosition position, std::string_view text) {
  return ManifestError{where(position) + ": " + std::string(text)};
}

// invalid: the error for a text that is not TOML, on one line whatever the
// parser quotes from it.
ManifestError invalid(TextPosition position, std::string_view description) {
  return fail(position, "invalid TOML: " + escape_controls(description));
}

}  // namespace

platform::Result<std::vector<Requirement>, ManifestError> parse_manifest(std::string_view text) {
  // The parser reads the guarded text (see tool/toml_guard.hpp). A text it
  // must not see whole is parsed up to the place it must not reach: an error
  // before that place is the text's first error, else the place's own is.
  const GuardedToml guarded = guard_toml(text);
  toml::parse_result parsed = toml::parse(std::string_view(guarded.text), kManifestName);
  // The positions the parser reports, mapped back to the manifest as written.
  const auto original = [&guarded](const toml::source_region& source) {
    return original_position(guarded.shifts, TextPosition{source.begin.line, source.begin.column});
  };
  const auto fail_at = [&original](const toml::source_region& source, std::string_view problem) {
    return fail(original(source), problem);
  };
  if (guarded.hazard && (parsed || original(parsed.error().source()) >= guarded.hazard->position)) {
    return platform::err(invalid(guarded.hazard->position, guarded.hazard->description));
  }
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    return platform::err(invalid(original(error.source()), error.description()));
  }
  const toml::table& root = parsed.table();
  const toml::node* list_node = root.get("requirements");
  if (list_node == nullptr) {
    return platform::err(
        ManifestError{std::string(kManifestName) + ": missing the array of tables `requirements`"});
  }
  const toml::array* list = list_node->as_array();
  if (list == nullptr) {
    return platform::err(fail_at(list_node->source(), "`requirements` must be an array of tables"));
  }

  std::vector<Requirement> requirements;
  requirements.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::node& entry = *list->get(i);
    std::string label = "requirement " + std::to_string(i + 1);
    const toml::table* table = entry.as_table();
    if (table == nullptr) {
      return platform::err(fail_at(entry.source(), label + " must be a table"));
    }
    Requirement requirement;
    for (std::string_view key : {std::string_view("id"), std::string_view("title")}) {
      const toml::node* value = table->get(key);
      if (value == nullptr) {
        return platform::err(
            fail_at(table->source(), label + ": missing string `" + std::string(key) + "`"));
      }
      const toml::value<std::string>* string = value->as_string();
      if (string == nullptr) {
        return platform::err(
            fail_at(value->source(), label + ": `" + std::string(key) + "` must be a string"));
      }
      (key == "id" ? requirement.id : requirement.title) = string->get();
    }
    if (requirement.id.empty()) {
      return platform::err(fail_at(table->get("id")->source(), label + ": `id` must not be empty"));
    }
    requirements.push_back(std::move(requirement));
  }
  return requirements;
}

}  // namespace tool
