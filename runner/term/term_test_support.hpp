// Helpers for the terminal tests: a builder of compiled description files, a
// scratch directory that is removed afterwards, and an environment given as a
// map.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "runner/term/database.hpp"
#include "runner/term/terminfo_names.hpp"

namespace runner::test {

// DescriptionFile builds the bytes of a compiled description. By default the
// header matches the sections; the header fields can be overridden to make
// files that lie about their sizes.
struct DescriptionFile {
  std::int16_t magic = 0432;
  std::string names = "test|Test terminal";  // without the final NUL
  bool terminate_names = true;
  std::vector<std::uint8_t> booleans;
  std::vector<std::int64_t> numbers;  // -1 is absent; written in the width of the magic
  std::vector<std::uint16_t> offsets;
  std::string table;
  std::string trailer;  // bytes after the string table (extended sections)
  std::optional<std::int16_t> names_size, bool_count, num_count, str_count, table_size;

  template <std::size_t N>
  static std::size_t index_of(const std::array<std::string_view, N>& names, std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  }

  DescriptionFile& boolean(std::string_view name) {
    const std::size_t i = index_of(terminfo::kBooleanNames, name);
    if (booleans.size() <= i) booleans.resize(i + 1, 0);
    booleans[i] = 1;
    return *this;
  }
  DescriptionFile& number(std::string_view name, std::int64_t value) {
    const std::size_t i = index_of(terminfo::kNumberNames, name);
    if (numbers.size() <= i) numbers.resize(i + 1, -1);
    numbers[i] = value;
    return *this;
  }
  DescriptionFile& string(std::string_view name, std::string_view value) {
    return offset(name, static_cast<std::uint16_t>(table.size())).append_table(value);
  }
  DescriptionFile& offset(std::string_view name, std::uint16_t value) {
    const std::size_t i = index_of(terminfo::kStringNames, name);
    if (offsets.size() <= i) offsets.resize(i + 1, 0xFFFF);
    offsets[i] = value;
    return *this;
  }
  DescriptionFile& append_table(std::string_view value) {
    table.append(value);
    table.push_back('\0');
    return *this;
  }

  std::string bytes() const {
    std::string out;
    auto put16 = [&out](std::int64_t v) {
      out.push_back(static_cast<char>(v & 0xFF));
      out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto put32 = [&](std::int64_t v) {
      put16(v & 0xFFFF);
      put16((v >> 16) & 0xFFFF);
    };
    const auto size16 = [](std::size_t n) { return static_cast<std::int16_t>(n); };
    const std::size_t names_bytes = names.size() + (terminate_names ? 1 : 0);
    put16(magic);
    put16(names_size.value_or(size16(names_bytes)));
    put16(bool_count.value_or(size16(booleans.size())));
    put16(num_count.value_or(size16(numbers.size())));
    put16(str_count.value_or(size16(offsets.size())));
    put16(table_size.value_or(size16(table.size())));
    out += names;
    if (terminate_names) out.push_back('\0');
    for (std::uint8_t b : booleans) out.push_back(static_cast<char>(b));
    if ((names_bytes + booleans.size()) % 2 != 0) out.push_back('\x55');  // alignment
    for (std::int64_t n : numbers) {
      if (magic == 01036) {
        put32(n);
      } else {
        put16(n);
      }
    }
    for (std::uint16_t o : offsets) put16(o);
    out += table;
    out += trailer;
    return out;
  }
};

// ScratchDir: a fresh directory under the temporary directory, removed with
// everything in it when the object goes away.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<unsigned> counter{0};
    for (;;) {
      path_ = platform::join_path(platform::temp_dir(), "zl-term-test-" +
                                                            std::to_string(platform::process_id()) +
                                                            "-" + std::to_string(counter++));
      if (platform::create_dir_exclusive(path_).ok()) return;
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string at(std::string_view relative) const { return platform::join_path(path_, relative); }

  // write creates `dir_parts` below the scratch directory and the file
  // `name` in the last of them; returns the file's path.
  std::string write(const std::vector<std::string>& dir_parts, std::string_view name,
                    std::string_view bytes) const {
    std::string dir = path_;
    for (const std::string& part : dir_parts) dir = platform::join_path(dir, part);
    if (!platform::create_dir_all(dir).ok()) return {};
    std::string file = platform::join_path(dir, name);
    if (!platform::write_file_nofollow(file, bytes).ok()) return {};
    return file;
  }

 private:
  std::string path_;
};

// MapEnv: an EnvReader over fixed settings; a setting mapped to nullopt is
// "not valid text".
inline EnvReader map_env(std::map<std::string, std::optional<std::string>> settings) {
  return [settings = std::move(settings)](std::string_view name) {
    platform::EnvValue value;
    auto it = settings.find(std::string(name));
    if (it == settings.end()) return value;
    if (!it->second) {
      value.state = platform::EnvValue::State::NotText;
      return value;
    }
    value.state = platform::EnvValue::State::Value;
    value.value = *it->second;
    return value;
  };
}

}  // namespace runner::test
