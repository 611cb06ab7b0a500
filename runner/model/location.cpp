#include "runner/model/location.hpp"

#include <mutex>
#include <set>
#include <string>

#include "platform/system.hpp"

namespace runner {

namespace {

// The project root, taken from this file's own path as the compiler saw it.
std::string_view project_root() {
  constexpr std::string_view here = __FILE__;
  constexpr std::string_view tail = "runner/model/location.cpp";
  if (here.size() >= tail.size()) {
    std::string normalized(here.substr(here.size() - tail.size()));
    for (char& c : normalized) {
      if (c == '\\') c = '/';
    }
    if (normalized == tail) return here.substr(0, here.size() - tail.size());
  }
  return {};
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// intern keeps each distinct path for the rest of the process, since a
// SourceLocation only refers to its file text.
std::string_view intern(std::string path) {
  static std::mutex* lock = new std::mutex;
  static std::set<std::string>* paths = new std::set<std::string>;
  std::lock_guard<std::mutex> guard(*lock);
  return *paths->insert(std::move(path)).first;
}

}  // namespace

std::string relative_source_path(std::string_view file, std::string_view root, char separator) {
  auto same_path_prefix = [](std::string_view text, std::string_view prefix) {
    if (prefix.empty() || text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const bool both_separators = is_separator(text[i]) && is_separator(prefix[i]);
      if (!both_separators && text[i] != prefix[i]) return false;
    }
    return true;
  };
  if (same_path_prefix(file, root)) file.remove_prefix(root.size());
  std::string out(file);
  for (char& c : out) {
    if (is_separator(c)) c = separator;
  }
  return out;
}

check::SourceLocation runner_location(std::source_location where) {
  const std::string_view file =
      intern(relative_source_path(where.file_name(), project_root(), platform::path_separator()));
  return {file, static_cast<std::uint32_t>(where.line()),
          static_cast<std::uint32_t>(where.column())};
}

}  // namespace runner
