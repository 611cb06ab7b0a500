// Whole-program tests of GitHub Actions' annotations where the streams'
// order across each other counts.
//  - A reader that works like GitHub's runner: both pipes read as the bytes
//    come, in rounds, and each round's standard-error lines handled before
//    its standard-output lines. Only the waits of the program's shield at
//    each switch of streams keep the check's commands in the captured output
//    at the report's end from being handled after the resume line.
//  - Both streams in one pipe (`2>&1`): the exact order of the writes.
//  - Standard output to a file, which GitHub does not read: that file holds
//    exactly what it holds without GitHub.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.hpp"
#include "testing/golden_cases.hpp"
#include "testing/golden_mask.hpp"
#include "testing/run_program.hpp"
#include "testing/workflow_commands.hpp"

extern char** environ;

namespace zl_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// environment_with: this process's environment with `changes` applied.
std::vector<std::string> environment_with(const EnvChanges& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  for (const auto& [name, value] : changes) {
    std::erase_if(entries, [&name = name](const std::string& entry) {
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// RunnerRead: the commands a runner-like reader found, and the streams.
struct RunnerRead {
  CommandReader reader;
  std::string out;
  std::string err;
  int status = -1;
};

// read_like_the_runner starts `program` with `args` and `env` on two pipes
// and reads them in rounds 10 ms apart, each round taking whatever both
// pipes hold (standard error first in one round, standard output first in
// the next), then handing the round's complete standard-error lines to the
// command reader before its standard-output lines.
RunnerRead read_like_the_runner(const std::string& program, std::vector<std::string> args,
                                const EnvChanges& env) {
  RunnerRead read;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return read;
  }
  std::vector<std::string> environment = environment_with(env);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return read;
  }

  struct Stream {
    int fd;
    std::string* all;
    std::string partial;
    bool open = true;
  };
  Stream out{out_pipe[0], &read.out, {}, true};
  Stream err{err_pipe[0], &read.err, {}, true};
  for (Stream* s : {&out, &err}) ::fcntl(s->fd, F_SETFL, O_NONBLOCK);
  // take: what `s` holds now, its complete lines appended to `lines`.
  auto take = [](Stream& s, std::string& lines) {
    char buffer[4096];
    while (s.open) {
      const ssize_t n = ::read(s.fd, buffer, sizeof buffer);
      if (n > 0) {
        s.all->append(buffer, static_cast<std::size_t>(n));
        s.partial.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        s.open = false;
      } else if (errno != EINTR) {
        break;
      }
    }
    if (s.partial.empty()) return;
    // At the end of the stream an unfinished last line counts too.
    const std::size_t end = s.open ? s.partial.rfind('\n') : s.partial.size() - 1;
    if (end == std::string::npos) return;
    lines += s.partial.substr(0, end + 1);
    s.partial.erase(0, end + 1);
  };
  for (int round = 0; out.open || err.open; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string out_lines;
    std::string err_lines;
    if (round % 2 == 0) {
      take(err, err_lines);
      take(out, out_lines);
    } else {
      take(out, out_lines);
      take(err, err_lines);
    }
    read.reader.read(err_lines);
    read.reader.read(out_lines);
  }
  ::close(out.fd);
  ::close(err.fd);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  read.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return read;
}

class GithubStreams : public ::testing::Test {
 protected:
  void SetUp() override { temp_ = make_temp_dir("zl-github-posix-test-"); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(temp_), ignored);
  }

  // env: a fresh area's settings for the trial program's three checks, with
  // `more` last.
  EnvChanges env(EnvChanges more) {
    const std::string area = platform::join_path(temp_, "run" + std::to_string(++runs_));
    const std::string counters = platform::join_path(area, "counters");
    EXPECT_TRUE(platform::create_dir_all(counters).ok());
    EnvChanges all = {{"GITHUB_ACTIONS", std::nullopt},
                      {"GITHUB_STEP_SUMMARY", std::nullopt},
                      {"CHECK_RETRIES", "1"},
                      {"TRIAL_COUNTER_DIR", counters},
                      {"TRIAL_C_STDIO", "1"}};
    all.insert(all.end(), more.begin(), more.end());
    return golden::pinned_env(area, all);
  }

  // run: the trial program's run of the three checks through sh, with
  // `redirect` after its command, GitHub's setting present or not.
  ProgramResult run(const std::string& redirect, bool github) {
    std::string command = "exec " + shell_quoted(build_path("trial-checks")) +
                          " --test-threads 1 --exact a_passes i_flaky p_prints_commands";
    command += " " + redirect;
    EnvChanges more;
    if (github) more.emplace_back("GITHUB_ACTIONS", "true");
    return run_program("/bin/sh", {"-c", command}, env(more));
  }

  std::string temp_;
  int runs_ = 0;
};

TEST_F(GithubStreams, ARunnerThatReadsTwoPipesInRoundsFindsOnlyTheRunsAnnotations) {
  struct Case {
    const char* isolation;
    bool capture;
  };
  for (const Case& c : {Case{"thread", true}, Case{"thread", false}, Case{"process", true}}) {
    std::vector<std::string> args = {"--test-threads", "1",       "--exact",
                                     "a_passes",       "i_flaky", "p_prints_commands"};
    if (!c.capture) args.insert(args.begin(), "--nocapture");
    const RunnerRead read =
        read_like_the_runner(build_path("trial-checks"), args,
                             env({{"GITHUB_ACTIONS", "true"}, {"CHECK_ISOLATION", c.isolation}}));
    const std::string how = std::string(c.isolation) + (c.capture ? "" : ", --nocapture");
    EXPECT_EQ(read.status, 101) << how;
    // The check's lines were there to be read.
    EXPECT_THAT(read.out + read.err, HasSubstr("::error::fake error on stdout\n")) << how;
    expect_own_annotations(read.reader, how);
    EXPECT_EQ(read.reader.stops(), 1) << how;
  }
}

TEST_F(GithubStreams, BothStreamsInOnePipe) {
  const ProgramResult result = run("2>&1", true);
  EXPECT_EQ(result.exit_code, std::optional<std::int32_t>(101));
  EXPECT_EQ(result.stderr_bytes, "");
  EXPECT_THAT(result.stdout_bytes, StartsWith("::stop-commands::"));
  EXPECT_THAT(result.stdout_bytes, HasSubstr("::error::fake error on stderr\n"));
  const CommandReader reader = read_commands({result.stdout_bytes});
  expect_own_annotations(reader, "one pipe");
  EXPECT_EQ(reader.stops(), 1);
}

TEST_F(GithubStreams, StandardOutputToAFileStaysAsItWas) {
  const std::string with = platform::join_path(temp_, "with.out");
  const std::string without = platform::join_path(temp_, "without.out");
  const ProgramResult github = run("> " + shell_quoted(with), true);
  const ProgramResult plain = run("> " + shell_quoted(without), false);
  EXPECT_EQ(github.exit_code, std::optional<std::int32_t>(101));
  auto with_text = platform::read_file(with);
  auto without_text = platform::read_file(without);
  ASSERT_TRUE(with_text.ok() && without_text.ok());
  MaskOptions mask;
  EXPECT_EQ(mask_varying(with_text.value(), mask), mask_varying(without_text.value(), mask));
  EXPECT_THAT(with_text.value(), HasSubstr("::error::fake error on stdout\n"));

  // Standard error: the stop line first, then the resume and the
  // annotations, all on this one stream.
  EXPECT_EQ(plain.stderr_bytes, "");
  EXPECT_THAT(github.stderr_bytes, StartsWith("::stop-commands::"));
  expect_own_annotations(read_commands({github.stderr_bytes}), "stderr, stdout to a file");
}

}  // namespace
}  // namespace zl_testing
