// The run driver's test fixture, shared by its portable and its POSIX tests:
// a registry of three checks (one passes and writes to standard output, one
// fails, one is ignored) and a drive with the test's own environment,
// standard output, standard error and terminal.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/capture.hpp"
#include "check/public_names.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "runner/run/driver.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner::driver_testing {

// g_runs counts the check bodies that ran; g_seen_handler is the terminate
// handler the passing check ran under.
inline std::atomic<int> g_runs{0};
inline std::atomic<std::terminate_handler> g_seen_handler{nullptr};

inline std::optional<std::string> passing_body() {
  ++g_runs;
  g_seen_handler = std::get_terminate();
  (void)check::print_out("alpha out\n");
  return std::nullopt;
}

inline std::optional<std::string> failing_body() {
  ++g_runs;
  check::raise_failure("beta went wrong", {"tests/x.cpp", 7, 9});
}

inline std::optional<std::string> ignored_body() {
  ++g_runs;
  return std::nullopt;
}

inline std::vector<check::CheckDescriptor> make_registry() {
  std::vector<check::CheckDescriptor> r(3);
  r[0].name = "alpha_pass";
  r[0].run = passing_body;
  r[1].name = "beta_fail";
  r[1].run = failing_body;
  r[2].name = "gamma_ignored";
  r[2].run = ignored_body;
  r[2].ignore = true;
  for (auto& d : r) d.kind = check::CheckKind::Integration;
  return r;
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override { g_runs = 0; }

  int drive_with(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    DriverIo io;
    io.env = [this](std::string_view name) {
      auto it = env.find(std::string(name));
      if (it == env.end()) return platform::EnvValue{};
      return platform::EnvValue{platform::EnvValue::State::Value, it->second};
    };
    io.out = [this](std::string_view bytes) -> platform::Status<> {
      plain_out.append(bytes);
      return {};
    };
    io.open_stdout = [this] { return std::make_unique<ForwardWriter>(terminal); };
    io.err = [this](std::string_view bytes) -> platform::Status<> {
      err.append(bytes);
      return {};
    };
    io.stdout_is_terminal = [this] { return is_terminal; };
    io.settle = [this](platform::StdStream written) {
      settles.push_back(Settle{written, err.size(), terminal.text().size()});
    };
    return drive(registry, args, io);
  }

  std::vector<check::CheckDescriptor> registry = make_registry();
  std::map<std::string, std::string> env;
  std::string plain_out;
  BufferWriter terminal;
  std::string err;
  bool is_terminal = false;
  // Settle: one wait at a switch of streams, with how much standard error
  // and the terminal had got by then.
  struct Settle {
    platform::StdStream written;
    std::size_t err_bytes;
    std::size_t terminal_bytes;
    bool operator==(const Settle&) const = default;
  };
  std::vector<Settle> settles;
};

// ci_file_path: a path in the temporary directory for a JUnit file.
inline std::string ci_file_path(std::string_view name) {
  return platform::join_path(
      platform::temp_dir(),
      std::string(name) + "-" + std::to_string(platform::process_id()) + ".xml");
}

}  // namespace runner::driver_testing
