// Compares the description reader and the expansion with the system's own
// terminfo tools, over every compiled description installed on this machine:
// colors, setaf, setab, sgr0, sgr and op as infocmp prints them, and setaf
// expanded with 0..15 as tput writes it.
//
// Starting infocmp once per description takes a while on a busy machine, so
// its output is kept in the build directory, keyed by the modification times
// of the database directories; tput runs once per distinct setaf string, as
// its output depends on nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "runner/term/description.hpp"
#include "runner/term/expansion.hpp"
#include "runner/term/term_test_support.hpp"
#include "testing/run_program.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

const char* const kRoots[] = {"/usr/share/terminfo", "/lib/terminfo"};
const char* const kNumberCaps[] = {"colors"};
const char* const kStringCaps[] = {"setaf", "setab", "sgr0", "sgr", "op"};
// Markers framing each command's output: the entry index follows the first and the exit status the
// second, so one shell run can serve many entries.
constexpr std::string_view kBegin = "@@zl-oracle-begin ";
constexpr std::string_view kEnd = "@@zl-oracle-end ";

struct Entry {
  std::string root;
  std::string name;
  std::string path;
};

// installed_descriptions: one entry per distinct file under the roots (aliases
// that are links to the same file are read once), in a stable order.
std::vector<Entry> installed_descriptions() {
  std::vector<Entry> entries;
  std::set<fs::path> seen;
  for (const char* root : kRoots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(root, ec)) {
      if (item.is_regular_file(ec)) files.push_back(item.path());
    }
    // Directory iteration has no fixed order. Sorting keeps an entry's index stable, which the
    // cached infocmp output relies on because it names entries by index.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      if (!seen.insert(fs::canonical(file, ec)).second) continue;
      entries.push_back({root, file.filename().string(), file.string()});
    }
  }
  return entries;
}

std::string shell_quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting reopened: a'b becomes 'a'\''b'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// database_key: changes whenever a description is added, removed or
// replaced, or the tool changes.
std::string database_key(const std::vector<Entry>& entries) {
  std::ostringstream key;
  key << "v1 " << entries.size();
  std::error_code ec;
  auto stamp = [&](const fs::path& p) {
    key << ' ' << fs::last_write_time(p, ec).time_since_epoch().count();
  };
  stamp("/usr/bin/infocmp");
  for (const char* root : kRoots) {
    if (!fs::is_directory(root, ec)) continue;
    stamp(root);
    // Adding or removing a file changes the modification time of the directory that holds it, so
    // stamping the root's direct children notices changes one level down without visiting each
    // file.
    for (const auto& item : fs::directory_iterator(root, ec)) stamp(item.path());
  }
  return key.str();
}

// run_shell runs a script with /bin/sh and returns its standard output.
std::string run_shell(const std::string& script) {
  test::ScratchDir scratch;
  const std::string path = scratch.at("script.sh");
  EXPECT_TRUE(platform::write_file_nofollow(path, script).ok());
  zl_testing::ProgramResult result = zl_testing::run_program("/bin/sh", {path});
  EXPECT_EQ(result.error, "");
  // The script's exit code is not looked at here; callers read each command's own status from its
  // end marker.
  return result.stdout_bytes;
}

// infocmp_outputs: for each entry, what `infocmp -1 -A ROOT NAME` printed, or
// nothing when infocmp rejected it.
std::vector<std::optional<std::string>> infocmp_outputs(const std::vector<Entry>& entries) {
  const std::string cache_path = std::string(ZL_BUILD_DIR) + "/term-oracle-infocmp.cache";
  const std::string key = database_key(entries);
  std::string output;
  auto cached = platform::read_file(cache_path);
  // The key holds no newline, so it is exactly the first line of the cache. Matching it together
  // with the newline stops a key that is merely a prefix of the stored one from being accepted.
  if (cached.ok() && cached->starts_with(key + "\n")) {
    output = cached->substr(key.size() + 1);
  } else {
    std::string script;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      script += "echo '" + std::string(kBegin) + std::to_string(i) + "'\n";
      script += "infocmp -1 -A " + shell_quote(entries[i].root) + " " +
                shell_quote(entries[i].name) + " 2>/dev/null\n";
      // Double quotes let the shell expand $?, which is infocmp's status only while this echo
      // directly follows it.
      script += "echo \"" + std::string(kEnd) + "$?\"\n";
    }
    output = run_shell(script);
    EXPECT_TRUE(platform::write_file_nofollow(cache_path, key + "\n" + output).ok());
  }
  std::vector<std::optional<std::string>> out(entries.size());
  std::size_t pos = 0;
  while ((pos = output.find(kBegin, pos)) != std::string::npos) {
    const std::size_t line_end = output.find('\n', pos);
    const std::size_t index = std::stoul(output.substr(pos + kBegin.size()));
    const std::size_t end = output.find(kEnd, line_end);
    // A cut-off block ends the loop, leaving its entry and the later ones empty instead of slicing
    // at npos.
    if (line_end == std::string::npos || end == std::string::npos || index >= out.size()) break;
    const int rc = std::atoi(output.c_str() + end + kEnd.size());
    if (rc == 0) out[index] = output.substr(line_end + 1, end - line_end - 1);
    pos = end;
  }
  return out;
}

// unescape turns the source notation of a capability string into its bytes.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Caret notation: ^[ is 0x5B & 0x1F = 0x1B, the escape byte, and ^? is 0x7F, which the mask
    // would turn into 0x1F. A lone final caret is copied as it is.
    if (c == '^' && i + 1 < s.size()) {
      const char x = s[++i];
      out += x == '?' ? '\x7f' : static_cast<char>(x & 0x1F);
      continue;
    }
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    const char e = s[++i];
    if (e >= '0' && e <= '7') {
      int value = 0;
      int digits = 0;
      // At most three octal digits are taken, so \0334 gives byte 27 and then a plain 4.
      while (digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
        value = value * 8 + (s[i++] - '0');
        ++digits;
      }
      // The digit loop stops one past the last digit and the for loop advances again, so without
      // this step back the next character would be lost.
      --i;
      // Terminfo strings end at a NUL byte, so a written \0 stands for 0x80 instead.
      out += value == 0 ? '\x80' : static_cast<char>(value);
      continue;
    }
    switch (e) {
      case 'E':
      case 'e':
        out += '\x1b';
        break;
      case 'n':
      case 'l':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 's':
        out += ' ';
        break;
      case 'a':
        out += '\a';
        break;
      default:
        out += e;
        break;  // \\ \, \^ \:
    }
  }
  return out;
}

// Capability as infocmp shows it: absent, cancelled ("name@") or a value.
struct Shown {
  bool cancelled = false;
  std::string value;
};

// Reads the form that infocmp -1 prints, one capability per line: a tab, the capability, a comma.
// Lines of another shape, such as the header with the terminal's names, are skipped, and a boolean
// gets no entry. For a name listed twice, emplace keeps the first.
std::map<std::string, Shown> parse_infocmp(const std::string& text) {
  std::map<std::string, Shown> caps;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '\t' || line.back() != ',') continue;
    const std::string body = line.substr(1, line.size() - 2);
    // The first separator decides: in "setaf=\E[3%p1%dm" it is the equals sign, and a later # or @
    // belongs to the value.
    const std::size_t sep = body.find_first_of("=#@");
    if (sep == std::string::npos) continue;  // a boolean
    Shown shown;
    shown.cancelled = body[sep] == '@';
    shown.value = body.substr(sep + 1);
    caps.emplace(body.substr(0, sep), shown);
  }
  return caps;
}

// Makes bytes printable for failure messages, so escape shows as \x1b. The backslash is escaped
// too, or a literal one could be confused with an escaped byte. The unsigned loop variable keeps
// 0x80 from being sign-extended to \xffffff80.
std::string visible(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// Input for tput -S, one capability per line: cols, setaf 0, cols, setaf 1 and so on to setaf 15
// and a closing cols.
std::string tput_input() {
  std::string input = "cols\n";
  for (int n = 0; n < 16; ++n) input += "setaf " + std::to_string(n) + "\ncols\n";
  return input;
}

TEST(TerminfoOracle, EveryInstalledDescriptionMatchesInfocmpAndTput) {
  const std::vector<Entry> entries = installed_descriptions();
  if (entries.empty()) GTEST_SKIP() << "no terminal database installed";
  if (!platform::path_exists("/usr/bin/infocmp") || !platform::path_exists("/usr/bin/tput")) {
    GTEST_SKIP() << "infocmp and tput (Debian ncurses-bin) are not installed";
  }
  const std::vector<std::optional<std::string>> shown = infocmp_outputs(entries);

  std::vector<std::string> mismatches;
  std::size_t compared = 0;
  std::size_t rejected = 0;
  // Distinct setaf strings, each with the first entry that has it.
  std::map<std::string, std::size_t> setaf_owner;
  std::map<std::string, std::size_t> setaf_users;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (!shown[i]) {
      ++rejected;
      continue;
    }
    auto bytes = platform::read_file(e.path);
    ASSERT_TRUE(bytes.ok()) << e.path;
    auto parsed = parse_description(bytes.value());
    if (!parsed.ok()) {
      mismatches.push_back(e.path + ": not read: " + parsed.error());
      continue;
    }
    ++compared;
    const TerminalDescription& d = parsed.value();
    // The leading bytes 0x1E 0x02 are the little-endian 0x021E that marks a description with
    // 32-bit numbers. Otherwise numbers have 16 bits, so a stored -2 reads as 0xFFFE and not
    // 0xFFFFFFFE.
    const bool wide = bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0x1E &&
                      static_cast<unsigned char>((*bytes)[1]) == 0x02;
    const std::map<std::string, Shown> caps = parse_infocmp(*shown[i]);
    for (const char* name : kNumberCaps) {
      // Stays empty when infocmp lists no such number, so absence on both sides counts as a match.
      // Base 0 lets stoull take both 256 and 0x100.
      std::optional<std::uint32_t> expected;
      if (auto it = caps.find(name); it != caps.end()) {
        // A cancelled number is stored as -2, which reads as an unsigned value.
        expected = it->second.cancelled
                       ? (wide ? 0xFFFFFFFEu : 0xFFFEu)
                       : static_cast<std::uint32_t>(std::stoull(it->second.value, nullptr, 0));
      }
      if (d.number(name) != expected) {
        mismatches.push_back(e.path + ": " + name + " " +
                             (d.number(name) ? std::to_string(*d.number(name)) : "absent") +
                             " vs " + (expected ? std::to_string(*expected) : "absent"));
      }
    }
    for (const char* name : kStringCaps) {
      std::optional<std::string> expected;
      if (auto it = caps.find(name); it != caps.end()) {
        // A cancelled string has the offset 0xFFFE: present and empty.
        expected = it->second.cancelled ? "" : unescape(it->second.value);
      }
      const std::string* read = d.string(name);
      const std::optional<std::string> actual = read ? std::optional(*read) : std::nullopt;
      if (actual != expected) {
        mismatches.push_back(e.path + ": " + name + " " + (actual ? visible(*actual) : "absent") +
                             " vs " + (expected ? visible(*expected) : "absent"));
      }
    }
    auto setaf = caps.find("setaf");
    if (setaf != caps.end() && !setaf->second.cancelled && d.has_string("setaf")) {
      // emplace keeps the first index while the counter below goes up for every user, so one tput
      // run stands for all descriptions that share the string.
      setaf_owner.emplace(*d.string("setaf"), i);
      ++setaf_users[*d.string("setaf")];
    }
  }

  // tput, once per distinct setaf string, with "cols" as a marker around
  // each result.
  test::ScratchDir scratch;
  const std::string input_path = scratch.at("tput-input");
  ASSERT_TRUE(platform::write_file_nofollow(input_path, tput_input()).ok());
  std::string script;
  for (const auto& [setaf, index] : setaf_owner) {
    script += "echo '" + std::string(kBegin) + std::to_string(index) + "'\n";
    // TERMINFO, set for this one command, points tput at the root the entry came from.
    script += "TERMINFO=" + shell_quote(entries[index].root) + " tput -T " +
              shell_quote(entries[index].name) + " -S < " + shell_quote(input_path) +
              " 2>/dev/null\n";
    script += "echo \"" + std::string(kEnd) + "$?\"\n";
  }
  const std::string output = setaf_owner.empty() ? "" : run_shell(script);
  std::size_t tput_checked = 0;
  std::size_t tput_descriptions = 0;
  for (const auto& [setaf, index] : setaf_owner) {
    // The newline in the marker keeps index 1 from matching index 12.
    const std::string begin = std::string(kBegin) + std::to_string(index) + "\n";
    const std::size_t start = output.find(begin);
    const std::size_t end = output.find(kEnd, start);
    if (start == std::string::npos || end == std::string::npos) continue;
    if (std::atoi(output.c_str() + end + kEnd.size()) != 0) continue;  // tput rejected it
    const std::string got = output.substr(start + begin.size(), end - start - begin.size());
    // The width is not assumed but taken from the first line of the output: at 80 columns the
    // expected text starts with 80, a newline, the bytes of setaf 0, then 80 again. Without a
    // newline, npos + 1 wraps to 0 and the marker is empty.
    const std::string marker = got.substr(0, got.find('\n') + 1);
    std::string expected = marker;
    for (std::int32_t n = 0; n < 16; ++n) {
      // A failed expansion puts its message in angle brackets into the expected text, so it shows
      // up as a mismatch.
      auto expanded = expand_capability(setaf, std::vector<std::int32_t>{n});
      expected +=
          (expanded.ok() ? expanded.value() : "<" + expanded.error().message() + ">") + marker;
    }
    ++tput_checked;
    tput_descriptions += setaf_users[setaf];
    // Empty output is a mismatch on its own, since an empty marker and empty expansions would
    // otherwise compare equal.
    if (got.empty() || got != expected) {
      mismatches.push_back(entries[index].path + ": setaf " + visible(setaf) + " expands to " +
                           visible(expected) + " but tput writes " + visible(got));
    }
  }

  std::printf(
      "[ oracle   ] %zu descriptions compared with infocmp (%zu files, %zu rejected by infocmp); "
      "setaf of %zu descriptions compared with tput over %zu distinct strings\n",
      compared, entries.size(), rejected, tput_descriptions, tput_checked);
  // These two keep the test from passing when every entry was rejected or skipped and nothing was
  // compared.
  EXPECT_GT(compared, 0u);
  EXPECT_GT(tput_checked, 0u);
  // At most 30 mismatches are printed in detail; the check after the loop still reports the full
  // count.
  for (std::size_t i = 0; i < std::min<std::size_t>(mismatches.size(), 30); ++i) {
    ADD_FAILURE() << mismatches[i];
  }
  EXPECT_EQ(mismatches.size(), 0u);
}

}  // namespace
}  // namespace runner
