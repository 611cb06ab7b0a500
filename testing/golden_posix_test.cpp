// Whole-program tests that need POSIX tools: the JUnit documents of the
// golden runs are well-formed for xmllint; a standard output that is full
// (/dev/full) or a pipe without a reader ends the program with the I/O error
// line and status 101, never a signal or a silent 0; and on a real terminal
// (script(1)) the automatic colour choice colours "ok" green.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/golden_cases.hpp"

// Runs the built program under conditions that only a POSIX system offers and checks its exit
// status and output. Most tests start it through the shared golden helpers, while the
// unwritable-output test uses run_with_sink, which calls posix_spawn itself to choose descriptor 1
// and the signal state. child_env turns the environment declared here, plus a test's changes, into
// the list for that call. POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace {

using golden::CaseRun;
using golden::Format;
using golden::GoldenCase;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A log file in a missing directory: the whole error line as POSIX words it.
TEST(ProgramExit, LogFileInMissingDirectoryPosixError) {
  golden::ScratchArea area;
  for (const golden::LogInMissingDirectoryRun& run :
       golden::run_with_log_in_missing_directory(area)) {
    SCOPED_TRACE(run.mode);
    const zl_testing::ProgramResult& r = run.result;
    EXPECT_EQ(r.exit_code, std::optional<std::int32_t>(101));
    EXPECT_EQ(r.stderr_bytes,
              "error: io error when listing tests: Os { code: 2, kind: NotFound, message: \"No "
              "such file or directory\" }\n");
  }
}

// Only runs are checked, as a listing is skipped even when its format is JUnit. Each document
// overwrites the same scratch file before xmllint reads it, so the write has to succeed before the
// lint result means anything.
TEST(GoldenJunit, EveryRunDocumentIsWellFormed) {
  golden::ScratchArea area;
  const std::string file = platform::join_path(area.path(), "report.xml");
  int documents = 0;
  for (const GoldenCase& c : golden::golden_cases()) {
    const bool listing = std::find(c.args.begin(), c.args.end(), "--list") != c.args.end();
    if (c.format != Format::Junit || listing) continue;
    SCOPED_TRACE(c.name);
    const CaseRun run = golden::run_case(c);
    ASSERT_EQ(run.result.error, "");
    // A text with several lines fails because find stops at the first line feed, and one without a
    // line feed gives npos. For an empty document both sides are npos, so that case is left to
    // xmllint.
    const std::string document = golden::without_logfile_warning(c, run.result.stdout_bytes);
    // One line: the only line feed is the last byte.
    EXPECT_EQ(document.find('\n'), document.size() - 1) << document;
    ASSERT_TRUE(platform::write_file_nofollow(file, document).ok());
    const zl_testing::ProgramResult lint =
        zl_testing::run_program("/usr/bin/xmllint", {"--noout", file});
    ASSERT_EQ(lint.error, "") << "xmllint could not be started";
    EXPECT_EQ(lint.exit_code, std::optional<std::int32_t>(0)) << lint.stderr_bytes << document;
    EXPECT_EQ(lint.stderr_bytes, "");
    ++documents;
  }
  // Without a lower bound the test would also pass if the filter above skipped every case.
  EXPECT_GE(documents, 10);
}

enum class Sink { DevFull, PipeWithoutReader };

// After a normal exit exit_code is set and signal stays 0; after a fatal signal it is the other
// way round. If the program could not be started, both keep their initial values.
struct SpawnResult {
  std::string stderr_bytes;
  std::optional<int> exit_code;  // absent when a signal ended the program
  int signal = 0;
};

// child_env: this process's environment with `changes` applied.
std::vector<std::string> child_env(const golden::EnvChanges& changes) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t eq = text.find('=');
    // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c". An entry without
    // '=' is dropped.
    if (eq != std::string::npos) vars[text.substr(0, eq)] = text.substr(eq + 1);
  }
  // A change without a value removes the variable, which is different from setting it to an empty
  // string.
  for (const auto& [name, value] : changes) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

// run_with_sink starts `program` with its standard output on `sink`, its
// standard error on a pipe that is read to the end, default signal
// dispositions (so an unhandled SIGPIPE would kill it), and waits for it.
SpawnResult run_with_sink(const std::string& program, const std::vector<std::string>& args,
                          const golden::EnvChanges& changes, Sink sink) {
  SpawnResult result;
  int err_pipe[2];
  // -1 marks the pipe as not opened, which the close after the spawn checks for.
  int out_pipe[2] = {-1, -1};
  // With O_CLOEXEC the program does not inherit the pipe's own descriptors. The copies that dup2
  // makes on 1 and 2 lack the flag and stay open.
  EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (sink == Sink::DevFull) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  } else {
    // The reading end is gone before the program starts: every write to
    // its standard output fails with EPIPE (or raises SIGPIPE).
    EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    ::close(out_pipe[0]);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals and the signal mask survive an exec. If the test process ignored or blocked
  // SIGPIPE, the program would inherit that, and a missing SIGPIPE handling would go unnoticed.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // The two sets above take effect only when their flags are set.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv and envp point into these strings, so the vectors that own them must stay unchanged until
  // posix_spawn returns.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_env(changes);
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent gives up its writing ends before it reads. While it held the one for standard
  // error, the loop below would never see the end of the file.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  EXPECT_EQ(rc, 0) << "cannot start " << program;
  char buffer[4096];
  // Reading comes before waitpid: a program that filled the pipe would otherwise block in its
  // write while the parent waited for it to end.
  for (;;) {
    const ssize_t got = ::read(err_pipe[0], buffer, sizeof buffer);
    if (got > 0) {
      result.stderr_bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(err_pipe[0]);
  // Without a child there is nothing to wait for.
  if (rc != 0) return result;
  int status = 0;
  // A wait interrupted by a signal is started again, or status would be read before it is filled
  // in.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Crosses both sinks with eight argument lists and adds one help run for each sink, 18 runs in
// all. Runs and listings must end with the same error line, which differs only in the operating
// system's code and message.
TEST(ProgramExit, UnwritableStandardOutput) {
  struct SinkCase {
    Sink sink;
    const char* label;
    std::string error;
  };
  const SinkCase sinks[] = {
      {Sink::DevFull, "/dev/full",
       "Os { code: 28, kind: StorageFull, message: \"No space left on device\" }"},
      {Sink::PipeWithoutReader, "pipe without reader",
       "Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }"},
  };
  struct Mode {
    const char* label;
    std::vector<std::string> args;
  };
  const Mode modes[] = {
      {"run pretty", {"--test-threads", "1"}},
      {"run terse", {"--format", "terse"}},
      {"run json", {"-Z", "unstable-options", "--format", "json"}},
      {"run junit", {"-Z", "unstable-options", "--format", "junit"}},
      {"list pretty", {"--list"}},
      {"list terse", {"--list", "--format", "terse"}},
      {"list json", {"-Z", "unstable-options", "--list", "--format", "json"}},
      {"empty list pretty", {"--list", "no_such_check"}},
  };
  golden::ScratchArea area;
  // CHECK_PREVIEW is needed by the modes with -Z. Without it the command line is rejected, also
  // with status 101, before any report is written.
  const golden::EnvChanges env =
      golden::pinned_env(area.path(), {{"CHECK_PREVIEW", "1"}, {"FAKE_ZELVANE_EXIT", "1"}});
  for (const SinkCase& s : sinks) {
    for (const Mode& m : modes) {
      SCOPED_TRACE(std::string(s.label) + ", " + m.label);
      const SpawnResult r =
          run_with_sink(zl_testing::build_path(golden::kFake), m.args, env, s.sink);
      EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
      EXPECT_EQ(r.exit_code, std::optional<int>(101));
      EXPECT_EQ(r.stderr_bytes, "error: io error when listing tests: " + s.error + "\n");
    }
    // The help text cannot be written either: a failure report of the main
    // thread, status 101.
    SCOPED_TRACE(std::string(s.label) + ", help");
    const SpawnResult help =
        run_with_sink(zl_testing::build_path(golden::kFake), {"--help"}, env, s.sink);
    EXPECT_EQ(help.signal, 0);
    EXPECT_EQ(help.exit_code, std::optional<int>(101));
    // Only the start is compared, because the thread id that follows the parenthesis varies.
    EXPECT_THAT(help.stderr_bytes, StartsWith("\nthread 'main' ("));
  }
}

TEST(TerminalColour, AutoColoursOnATerminalOnly) {
  if (!platform::path_exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed";
  const bool described = platform::path_exists("/usr/share/terminfo/x/xterm-256color") ||
                         platform::path_exists("/lib/terminfo/x/xterm-256color") ||
                         platform::path_exists("/etc/terminfo/x/xterm-256color");
  if (!described) GTEST_SKIP() << "no terminal description for xterm-256color";
  golden::ScratchArea area;
  // TERMINFO and TERMINFO_DIRS are removed so that they cannot lead the lookup away from the
  // system directories checked above.
  const golden::EnvChanges env = golden::pinned_env(
      area.path(),
      {{"TERM", "xterm-256color"}, {"TERMINFO", std::nullopt}, {"TERMINFO_DIRS", std::nullopt}});
  const std::string program = zl_testing::build_path(golden::kStandIn);
  // script hands this text to a shell, so the path is quoted to remain one word.
  const std::string command = zl_testing::shell_quoted(program) + " --color auto --test-threads 1";
  // script runs the command on a pseudo-terminal: -q drops its own messages, -e passes on the
  // command's exit status, and the typescript goes to /dev/null.
  const zl_testing::ProgramResult tty =
      zl_testing::run_program("/usr/bin/script", {"-qfec", command, "/dev/null"}, env);
  ASSERT_EQ(tty.error, "");
  EXPECT_EQ(tty.exit_code, std::optional<std::int32_t>(0)) << tty.stdout_bytes << tty.stderr_bytes;
  EXPECT_THAT(tty.stdout_bytes,
              HasSubstr("test lint_clean_manifest_exits_zero_and_emits_prompt ... \x1b[32mok"));
  EXPECT_THAT(tty.stdout_bytes, HasSubstr("test result: \x1b[32mok"));

  const zl_testing::ProgramResult piped =
      zl_testing::run_program(program, {"--color", "auto", "--test-threads", "1"}, env);
  ASSERT_EQ(piped.error, "");
  EXPECT_EQ(piped.exit_code, std::optional<std::int32_t>(0));
  // The line feed directly after "ok" leaves no room for a colour reset sequence.
  EXPECT_THAT(piped.stdout_bytes, HasSubstr(" ... ok\n"));
  EXPECT_THAT(piped.stdout_bytes, Not(HasSubstr("\x1b")));
}

}  // namespace
