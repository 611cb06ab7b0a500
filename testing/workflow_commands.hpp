// A reader of GitHub Actions' workflow commands, for the whole-program tests
// that prove a run's output cannot fake one, and what those tests expect of
// the trial program's run of a_passes, i_flaky and p_prints_commands.
//
// From GitHub's documentation of workflow commands: a command is a line
// "::NAME PROPERTIES::DATA" (PROPERTIES optional: "key=value" pairs joined by
// ','); in property values "%25", "%0D", "%0A", "%3A" and "%2C" stand for
// '%', CR, LF, ':' and ','; in the data the first three. Commands are only
// recognised at the start of a line (the runner passes over leading blanks,
// and so does this reader, which makes it find more, never less).
// "::stop-commands::TOKEN" stops the processing of commands: until a line
// "::TOKEN::" no line is a command.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.hpp"
#include "platform/system.hpp"

namespace zl_testing {

struct Command {
  std::string name;
  std::map<std::string, std::string> properties;
  std::string data;

  // property: the value of `key`, "<none>" when the command has none.
  std::string property(const std::string& key) const {
    auto it = properties.find(key);
    return it == properties.end() ? std::string("<none>") : it->second;
  }
};

inline std::string unescape(std::string text, bool property) {
  auto replace_all = [&text](std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  replace_all("%0D", "\r");
  replace_all("%0A", "\n");
  if (property) {
    replace_all("%3A", ":");
    replace_all("%2C", ",");
  }
  replace_all("%25", "%");
  return text;
}

class CommandReader {
 public:
  // read reads every line of `text` in order.
  void read(std::string_view text) {
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      read_line(line);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
  }

  void read_line(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return;
    line.remove_prefix(start);
    if (line.substr(0, 2) != "::") return;
    const std::size_t info_end = line.find("::", 2);
    if (info_end == std::string_view::npos) return;
    const std::string_view info = line.substr(2, info_end - 2);
    const std::string data(line.substr(info_end + 2));
    const std::size_t space = info.find(' ');
    const std::string name(info.substr(0, space));
    if (name.empty()) return;
    if (stop_token_) {
      // Stopped: only the token's own line counts.
      if (name == *stop_token_ && data.empty() && space == std::string_view::npos) {
        stop_token_.reset();
      }
      return;
    }
    if (name == "stop-commands") {
      stop_token_ = data;
      ++stops_;
      return;
    }
    Command command{name, {}, unescape(data, false)};
    if (space != std::string_view::npos) {
      std::string_view rest = info.substr(space + 1);
      while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos) {
          command.properties[std::string(pair.substr(0, equals))] =
              unescape(std::string(pair.substr(equals + 1)), true);
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    }
    commands_.push_back(std::move(command));
  }

  const std::vector<Command>& commands() const { return commands_; }
  bool stopped() const { return stop_token_.has_value(); }
  int stops() const { return stops_; }

 private:
  std::vector<Command> commands_;
  std::optional<std::string> stop_token_;
  int stops_ = 0;
};

// read_commands: the commands of the streams read one after the other.
inline CommandReader read_commands(std::initializer_list<std::string_view> streams) {
  CommandReader reader;
  for (std::string_view s : streams) reader.read(s);
  return reader;
}

// ---- the trial program's annotations -------------------------------------

// declared_at: "LINE:COLUMN" of the name of the check `name` in the trial
// checks' source, where the runner places the check.
inline std::string declared_at(const std::string& name) {
  auto source =
      platform::read_file(platform::join_path(ZL_SOURCE_DIR, "testing/trials/trial_checks.cpp"));
  EXPECT_TRUE(source.ok());
  if (!source.ok()) return {};
  const std::string marker = "CHECK_TEST(" + name;
  const std::size_t at = source.value().find(marker);
  EXPECT_NE(at, std::string::npos) << name;
  if (at == std::string::npos) return {};
  const std::size_t line_start = source.value().rfind('\n', at) + 1;
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(
                                   source.value().begin(), source.value().begin() + at, '\n'));
  return std::to_string(line) + ":" + std::to_string(at - line_start + 1 + 11);
}

// expect_own_annotations: `reader` found exactly the run's own annotations,
// and ended with commands going again.
inline void expect_own_annotations(const CommandReader& reader, const std::string& how) {
  ASSERT_EQ(reader.commands().size(), 2u) << how;
  const Command& error = reader.commands()[0];
  EXPECT_EQ(error.name, "error") << how;
  EXPECT_EQ(error.property("file"), "trial_checks.cpp") << how;
  EXPECT_EQ(error.property("line") + ":" + error.property("col"), declared_at("p_prints_commands"))
      << how;
  EXPECT_EQ(error.property("title"), "p_prints_commands") << how;
  EXPECT_THAT(error.data, ::testing::StartsWith("assertion `left == right` failed\n")) << how;
  EXPECT_THAT(error.data, ::testing::HasSubstr("100% | done: a, b")) << how;
  EXPECT_THAT(error.data, ::testing::HasSubstr("(failed all 2 tries)")) << how;

  const Command& warning = reader.commands()[1];
  EXPECT_EQ(warning.name, "warning") << how;
  EXPECT_EQ(warning.property("title"), "i_flaky") << how;
  EXPECT_EQ(warning.property("line") + ":" + warning.property("col"), declared_at("i_flaky"))
      << how;
  EXPECT_THAT(warning.data, ::testing::HasSubstr("flaky: passed on try 2")) << how;
  EXPECT_THAT(warning.data, ::testing::HasSubstr("fails on odd tries")) << how;
  EXPECT_FALSE(reader.stopped()) << how;
}

}  // namespace zl_testing
