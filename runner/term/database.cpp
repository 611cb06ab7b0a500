/*
 * Gets from the TERM variable to a parsed terminal description. load_description reads TERM,
 * find_description_file walks the list from terminfo_directories and returns the first path that
 * exists, and that one file is read and parsed. A failed read or parse does not go back to the
 * search; it falls through to the MSYSCON check. Nothing is cached, so each call asks the
 * environment and the file system again.
 */
#include "runner/term/database.hpp"

#include <utility>

#include "platform/fs.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

constexpr std::string_view kDefaultDir = "/usr/share/terminfo";

// first_character splits off the first UTF-8 character of `name` and returns
// it with its code point; bytes that do not start a well-formed character are
// split off as decode_one skips them, with U+FFFD.
std::pair<std::string_view, char32_t> first_character(std::string_view name) {
  const text::Decoded decoded = text::decode_one(name);
  return {name.substr(0, decoded.length), decoded.code_point};
}

// An empty HOME is passed over like an absent one, so USERPROFILE still gets its turn.
std::optional<std::string> home_directory(const EnvReader& env) {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    platform::EnvValue value = env(name);
    if (value.present() && !value.value.empty()) return value.value;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> terminfo_directories(const EnvReader& env) {
  std::vector<std::string> dirs;
  platform::EnvValue terminfo = env("TERMINFO");
  // A value that is not text still names a directory by its raw bytes, unless they are empty.
  if (terminfo.present() ||
      (terminfo.state == platform::EnvValue::State::NotText && !terminfo.value.empty())) {
    dirs.push_back(terminfo.value);
  }
  platform::EnvValue list = env("TERMINFO_DIRS");
  if (list.present()) {
    std::string_view rest = list.value;
    while (true) {
      const std::size_t colon = rest.find(':');
      // Without a further colon this takes the whole rest, so "a:" gives "a" and then one empty
      // part.
      std::string_view part = rest.substr(0, colon);
      dirs.emplace_back(part.empty() ? kDefaultDir : part);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    return dirs;
  }
  if (std::optional<std::string> home = home_directory(env)) {
    dirs.push_back(platform::join_path(*home, ".terminfo"));
  }
  for (const char* dir :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
    dirs.emplace_back(dir);
  }
  return dirs;
}

std::optional<std::string> find_description_file(std::string_view name, const EnvReader& env) {
  if (name.empty()) return std::nullopt;
  const auto [first, code_point] = first_character(name);
  std::string hex;
  text::append_hex(hex, code_point);
  // For "xt" these are "x" and "78", tried in that order.
  const std::string subdirs[2] = {std::string(first), std::move(hex)};
  for (const std::string& dir : terminfo_directories(env)) {
    if (!platform::is_directory(dir)) continue;
    for (const std::string& subdir : subdirs) {
      std::string candidate = platform::join_path(platform::join_path(dir, subdir), name);
      // Existence alone decides: an unreadable file or a directory at this path hides later
      // candidates.
      if (platform::path_exists(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<TerminalDescription> load_description(const EnvReader& env) {
  platform::EnvValue term = env("TERM");
  if (!term.present()) return std::nullopt;
  if (std::optional<std::string> path = find_description_file(term.value, env)) {
    if (auto bytes = platform::read_file(*path)) {
      if (auto description = parse_description(bytes.value()))
        return std::move(description).value();
    }
  }
  platform::EnvValue msyscon = env("MSYSCON");
  if (msyscon.present() && msyscon.value == "mintty.exe") return builtin_description();
  return std::nullopt;
}

}  // namespace runner
