// The environment of a child process: the inherited entries with a ProcessSpec's
// changes applied, written once for both systems (POSIX passes bytes and
// compares names exactly; Windows passes UTF-16 and ignores case).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::internal {

// environment_entry_name: the name part of "NAME=value". A leading '='
// belongs to the name (Windows keeps "=C:=C:\dir" entries).
template <class Char>
std::basic_string_view<Char> environment_entry_name(std::basic_string_view<Char> entry) {
  const std::size_t eq = entry.find(Char('='), 1);
  return eq == std::basic_string_view<Char>::npos ? entry : entry.substr(0, eq);
}

template <class Char>
using EnvironmentChanges =
    std::vector<std::pair<std::basic_string<Char>, std::optional<std::basic_string<Char>>>>;

// merge_environment: the inherited entries whose names no change mentions,
// in their order, then "NAME=value" for each change that sets a value and is
// the last change of its name. A change without a value only removes.
template <class Char, class SameName>
std::vector<std::basic_string<Char>> merge_environment(
    const std::vector<std::basic_string_view<Char>>& inherited,
    const EnvironmentChanges<Char>& changes, SameName same_name) {
  std::vector<std::basic_string<Char>> merged;
  merged.reserve(inherited.size() + changes.size());
  for (const auto entry : inherited) {
    const auto name = environment_entry_name(entry);
    bool changed = false;
    for (const auto& change : changes) {
      if (same_name(std::basic_string_view<Char>(change.first), name)) changed = true;
    }
    if (!changed) merged.emplace_back(entry);
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& [name, value] = changes[i];
    if (!value) continue;
    bool later = false;
    for (std::size_t j = i + 1; j < changes.size(); ++j) {
      if (same_name(std::basic_string_view<Char>(changes[j].first),
                    std::basic_string_view<Char>(name))) {
        later = true;
      }
    }
    if (later) continue;  // the last change of a name wins
    std::basic_string<Char> entry = name;
    entry.push_back(Char('='));
    entry += *value;
    merged.push_back(std::move(entry));
  }
  return merged;
}

}  // namespace platform::internal
