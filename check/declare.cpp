// The adaptor between a check's run function and its body, and the registry
// the check markers fill while the program starts (see
// zelvane/check/declare.hpp).
#include "zelvane/check/declare.hpp"

#include "check/public_names.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "check/internal/registry.hpp"
#include "platform/fs.hpp"

namespace zelvane {

namespace {

// Marker: where a marker is written, as the compiler saw it.
struct Marker {
  const char* file;
  std::uint32_t line;
  std::uint32_t column;
};

struct Registry {
  std::vector<CheckDescriptor> checks;
  std::vector<Marker> markers;    // one per check, in the same order
  std::deque<std::string> names;  // the names of table rows' checks
};

// The registry lives in a function so that markers in any translation unit
// can add to it during static initialisation, whatever the order.
Registry& registry() {
  static Registry r;
  return r;
}

std::string location_text(const SourceSpan& span) {
  return std::string(span.file) + ":" + std::to_string(span.start_line) + ":" +
         std::to_string(span.start_column);
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// place_names: each check's span where its name stands in its source file,
// for the files that can be read (each read once).
void place_names(std::vector<CheckDescriptor>& checks, const std::vector<Marker>& markers) {
  std::map<std::string_view, std::optional<std::string>> sources;
  for (std::size_t i = 0; i < checks.size() && i < markers.size(); ++i) {
    const Marker& marker = markers[i];
    if (marker.file == nullptr) continue;
    auto [at, inserted] = sources.try_emplace(marker.file);
    if (inserted) {
      auto text = platform::read_file(marker.file);
      if (text.ok()) at->second = std::move(text).value();
    }
    if (!at->second) continue;
    if (const auto place =
            internal::name_place(*at->second, marker.line, marker.column, checks[i].name)) {
      SourceSpan& span = checks[i].span;
      span.start_line = span.end_line = place->first;
      span.start_column = place->second;
      span.end_column = place->second + static_cast<std::uint32_t>(checks[i].name.size());
    }
  }
}

}  // namespace

namespace internal {

std::optional<std::pair<std::uint32_t, std::uint32_t>> name_place(std::string_view source,
                                                                  std::uint32_t line,
                                                                  std::uint32_t column,
                                                                  std::string_view name) {
  if (line == 0 || column == 0 || name.empty()) return std::nullopt;
  std::size_t at = 0;
  for (std::uint32_t l = 1; l < line; ++l) {
    at = source.find('\n', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  std::size_t line_start = at;
  // The marker's column lies on its line (a file that does not match the
  // program has other lines there).
  const std::size_t line_end = std::min(source.find('\n', line_start), source.size());
  if (column - 1 > line_end - line_start) return std::nullopt;
  at += column - 1;
  // The marker's own name, then white space, the parenthesis, white space.
  while (at < source.size() && is_identifier_char(source[at])) ++at;
  bool opened = false;
  while (at < source.size()) {
    const char c = source[at];
    if (c == '(' && !opened) {
      opened = true;
    } else if (c == '\n') {
      ++line;
      line_start = at + 1;
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f') {
      break;
    }
    ++at;
  }
  if (!opened || source.substr(at, name.size()) != name) return std::nullopt;
  const std::size_t after = at + name.size();
  if (after < source.size() && is_identifier_char(source[after])) return std::nullopt;
  return std::pair{line, static_cast<std::uint32_t>(at - line_start + 1)};
}

std::optional<std::string> sort_checks(std::vector<CheckDescriptor>& checks) {
  std::stable_sort(
      checks.begin(), checks.end(),
      [](const CheckDescriptor& a, const CheckDescriptor& b) { return a.name < b.name; });
  const auto twice = std::adjacent_find(
      checks.begin(), checks.end(),
      [](const CheckDescriptor& a, const CheckDescriptor& b) { return a.name == b.name; });
  if (twice == checks.end()) return std::nullopt;
  return "the check name `" + std::string(twice->name) + "` is declared more than once: at " +
         location_text(twice->span) + " and at " + location_text(std::next(twice)->span);
}

}  // namespace internal

Result<std::span<const CheckDescriptor>, std::string> registered_checks() {
  static const std::optional<std::string> problem = [] {
    Registry& r = registry();
    place_names(r.checks, r.markers);
    return internal::sort_checks(r.checks);
  }();
  if (problem) return err(*problem);
  return std::span<const CheckDescriptor>(registry().checks);
}

namespace internal {

void register_check(const CheckDescriptor& descriptor, const std::source_location& marker) {
  registry().checks.push_back(descriptor);
  registry().markers.push_back(Marker{marker.file_name(), marker.line(), marker.column()});
}

void register_table_check(CheckDescriptor descriptor, std::string name) {
  Registry& r = registry();
  descriptor.name = r.names.emplace_back(std::move(name));
  r.checks.push_back(descriptor);
  r.markers.push_back(Marker{nullptr, 0, 0});
}

[[gnu::noinline]] std::optional<std::string> run_check_body(void (*body)()) {
  body();
  return std::nullopt;
}

}  // namespace internal
}  // namespace zelvane
