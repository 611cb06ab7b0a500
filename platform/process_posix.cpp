// run_process on POSIX: posix_spawn with close-on-exec pipes, a poll loop
// that drains both pipes together, and waitpid. With a time limit the child
// leads a process group of its own, and the whole group is killed when the
// limit passes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/internal/environment.hpp"
#include "platform/internal/output_collector.hpp"
#include "platform/internal/posix_support.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace platform {
namespace {

constexpr int kPipeSize = 1024 * 1024;

using internal::Fd;

ProcessError start_error(int number) {
  return ProcessError{ProcessError::Stage::Start, internal::errno_error(number)};
}

// make_pipe creates a close-on-exec pipe whose descriptors are all above 2,
// so that moving the child's end onto 1 or 2 is never a no-op dup2 that would
// keep the close-on-exec flag (a parent with closed standard streams).
int make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  for (Fd* fd : {&read_end, &write_end}) {
    if (fd->get() > 2) continue;
    int moved = ::fcntl(fd->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return errno;
    fd->reset(moved);
  }
  return 0;
}

// child_environment: the inherited environment with the changes applied; the
// parent's own environment is never modified (other threads read it).
std::vector<std::string> child_environment(const ProcessSpec& spec) {
  std::vector<std::string_view> inherited;
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) inherited.emplace_back(*p);
  return internal::merge_environment(inherited, spec.env_changes,
                                     [](std::string_view a, std::string_view b) { return a == b; });
}

// FdSource: the read-some primitive of a pipe's reading end.
class FdSource final : public internal::ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  internal::ReadSome read_some(char* data, std::size_t size) override {
    return internal::read_some_fd(fd_, data, size);
  }

 private:
  int fd_;
};

// kAfterKill: how long the pipes are still read after the process group was
// killed. Everything in the group is gone by then; a process that left the
// group and holds a pipe open must not keep the caller waiting.
constexpr std::chrono::milliseconds kAfterKill{500};

// Deadline: the time limit of one run, and what happens when it passes.
struct Deadline {
  std::optional<std::chrono::steady_clock::time_point> at;
  pid_t group = -1;
  bool killed = false;

  // poll_timeout: the milliseconds poll may wait (-1: no limit). Kills the
  // group when the limit has passed; after the kill only the grace period
  // remains, and 0 means the reading stops.
  int poll_timeout() {
    if (!at) return -1;
    auto now = std::chrono::steady_clock::now();
    if (!killed && now >= *at) {
      ::kill(-group, SIGKILL);
      killed = true;
      at = now + kAfterKill;
    }
    if (now >= *at) return 0;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - now).count();
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
  }
};

// drain reads both pipes until both reach end of file (or, with a deadline,
// until the grace period after the kill ends); a read error ends it at once.
std::optional<IoError> drain(Fd& out_fd, Fd& err_fd, ProcessOutput& output, Deadline& deadline) {
  internal::OutputCollector collectors[2];
  Fd* fds[2] = {&out_fd, &err_fd};
  while (fds[0]->get() >= 0 || fds[1]->get() >= 0) {
    pollfd polled[2];
    int which[2];
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i) {
      if (fds[i]->get() < 0) continue;
      which[count] = i;
      polled[count++] = pollfd{fds[i]->get(), POLLIN, 0};
    }
    const int timeout = deadline.poll_timeout();
    if (timeout == 0 && deadline.killed) break;
    int ready = ::poll(polled, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return internal::errno_error(errno);
    }
    if (ready == 0) continue;
    for (nfds_t k = 0; k < count; ++k) {
      if (polled[k].revents == 0) continue;
      internal::OutputCollector& collector = collectors[which[k]];
      FdSource source(polled[k].fd);
      if (collector.read_once(source)) continue;
      if (collector.error()) return collector.error();
      fds[which[k]]->reset();
    }
  }
  output.stdout_bytes = collectors[0].take();
  output.stderr_bytes = collectors[1].take();
  return std::nullopt;
}

int wait_child(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// wait_child_until: wait_child, but a child still running when the deadline
// passes (one that closed its output and lives on) has its group killed.
int wait_child_until(pid_t pid, int& status, Deadline& deadline) {
  if (!deadline.at || deadline.killed) return wait_child(pid, status);
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return 0;
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (std::chrono::steady_clock::now() >= *deadline.at) {
      ::kill(-pid, SIGKILL);
      deadline.killed = true;
      return wait_child(pid, status);
    }
    ::usleep(10 * 1000);
  }
}

// SpawnSetup owns the posix_spawn attribute and file-action objects.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool actions_ready = false;
  bool attr_ready = false;
  ~SpawnSetup() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attr_ready) posix_spawnattr_destroy(&attr);
  }
};

int prepare(SpawnSetup& setup, const ProcessSpec& spec, int out_w, int err_w) {
  int rc = posix_spawn_file_actions_init(&setup.actions);
  if (rc != 0) return rc;
  setup.actions_ready = true;
  rc = posix_spawnattr_init(&setup.attr);
  if (rc != 0) return rc;
  setup.attr_ready = true;

  if ((rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0)) != 0 ||
      (rc = posix_spawn_file_actions_adddup2(&setup.actions, out_w, 1)) != 0 ||
      (rc = posix_spawn_file_actions_adddup2(&setup.actions, err_w, 2)) != 0) {
    return rc;
  }
  if (!spec.working_dir.empty()) {
    rc = posix_spawn_file_actions_addchdir_np(&setup.actions, spec.working_dir.c_str());
    if (rc != 0) return rc;
  }
  // The parent ignores SIGPIPE, and ignored signals stay ignored across exec:
  // give the child default dispositions and an empty signal mask.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (spec.time_limit) {
    // A group of its own, so that a kill reaches whatever the child started.
    rc = posix_spawnattr_setpgroup(&setup.attr, 0);
    if (rc != 0) return rc;
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  if ((rc = posix_spawnattr_setsigdefault(&setup.attr, &all)) != 0 ||
      (rc = posix_spawnattr_setsigmask(&setup.attr, &none)) != 0 ||
      (rc = posix_spawnattr_setflags(&setup.attr, flags)) != 0) {
    return rc;
  }
  return 0;
}

// program_path: a relative path with a slash names a file relative to this
// process's current directory, not to the child's working directory.
std::string program_path(const std::string& program) {
  if (program.empty() || program[0] == '/' || program.find('/') == std::string::npos) {
    return program;
  }
  // Without a current directory the path is passed on as it is.
  Result<std::string> absolute = absolute_path(program);
  return absolute ? std::move(*absolute) : program;
}

// kSelf: the running executable, as the kernel shows it to this process; it
// names the same file even when the path it was started from has changed.
constexpr const char* kSelf = "/proc/self/exe";

}  // namespace

struct ChildProcess::State {
  pid_t pid = -1;
  Fd channel;
  Deadline deadline;
  bool waited = false;
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::~ChildProcess() {
  if (!state_ || state_->waited) return;
  ::kill(-state_->pid, SIGKILL);
  int status = 0;
  wait_child(state_->pid, status);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const ChildSpec& spec) {
  Fd read_end, write_end;
  if (int rc = make_pipe(read_end, write_end); rc != 0) return err(internal::errno_error(rc));
  ::fcntl(read_end.get(), F_SETPIPE_SZ, kPipeSize);

  SpawnSetup setup;
  int rc = posix_spawn_file_actions_init(&setup.actions);
  if (rc != 0) return err(internal::errno_error(rc));
  setup.actions_ready = true;
  rc = posix_spawnattr_init(&setup.attr);
  if (rc != 0) return err(internal::errno_error(rc));
  setup.attr_ready = true;
  // The channel moves to a fixed descriptor other than its own, so that the
  // move clears its close-on-exec flag in the child only.
  const int target = write_end.get() == 3 ? 4 : 3;
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  if ((rc = posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), target)) != 0 ||
      (rc = posix_spawnattr_setpgroup(&setup.attr, 0)) != 0 ||
      (rc = posix_spawnattr_setsigdefault(&setup.attr, &all)) != 0 ||
      (rc = posix_spawnattr_setsigmask(&setup.attr, &none)) != 0 ||
      (rc = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                      POSIX_SPAWN_SETPGROUP)) != 0) {
    return err(internal::errno_error(rc));
  }

  ProcessSpec env_spec;
  env_spec.env_changes.emplace_back(
      spec.channel_variable,
      std::to_string(target) + ":" + std::to_string(::getpid()) + ":" + spec.channel_suffix);
  std::vector<std::string> env_storage = child_environment(env_spec);
  std::vector<char*> envp;
  envp.reserve(env_storage.size() + 1);
  for (auto& entry : env_storage) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program = program_path(spec.program);
  std::vector<char*> argv;
  argv.reserve(spec.args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  auto state = std::make_unique<State>();
  rc = posix_spawn(&state->pid, program.c_str(), &setup.actions, &setup.attr, argv.data(),
                   envp.data());
  if (rc != 0) return err(internal::errno_error(rc));
  state->channel.reset(read_end.release());
  if (spec.time_limit) {
    state->deadline.at = std::chrono::steady_clock::now() + *spec.time_limit;
    state->deadline.group = state->pid;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state)));
}

Result<std::size_t> ChildProcess::read(char* data, std::size_t size) {
  State& s = *state_;
  while (s.channel.get() >= 0) {
    pollfd polled{s.channel.get(), POLLIN, 0};
    const int timeout = s.deadline.poll_timeout();
    if (timeout == 0 && s.deadline.killed) break;
    const int ready = ::poll(&polled, 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return err(internal::errno_error(errno));
    }
    if (ready == 0) continue;
    internal::ReadSome got = internal::read_some_fd(s.channel.get(), data, size);
    if (got.error) return err(std::move(*got.error));
    if (got.end) break;
    if (got.bytes > 0) return got.bytes;
  }
  s.channel.reset();
  return std::size_t{0};
}

Result<ChildEnd> ChildProcess::wait() {
  State& s = *state_;
  s.channel.reset();
  int status = 0;
  int wait_error = 0;
  if (!s.deadline.at || s.deadline.killed) {
    wait_error = wait_child(s.pid, status);
  } else {
    // A child normally ends right after its channel did; the naps grow from
    // a twentieth of a millisecond so that this costs nothing then, and the
    // time limit still ends one that lives on.
    useconds_t nap = 50;
    while (true) {
      const pid_t done = ::waitpid(s.pid, &status, WNOHANG);
      if (done == s.pid) break;
      if (done < 0 && errno != EINTR) {
        wait_error = errno;
        break;
      }
      if (std::chrono::steady_clock::now() >= *s.deadline.at) {
        ::kill(-s.pid, SIGKILL);
        s.deadline.killed = true;
        wait_error = wait_child(s.pid, status);
        break;
      }
      ::usleep(nap);
      nap = nap >= 10000 ? 10000 : nap * 2;
    }
  }
  s.waited = true;
  // Whatever the child started and left behind ends with it after a stop.
  if (s.deadline.killed) ::kill(-s.pid, SIGKILL);
  if (wait_error != 0) return err(internal::errno_error(wait_error));
  if (WIFSIGNALED(status)) {
    return ChildEnd{ChildEnd::Kind::Signaled, static_cast<std::uint32_t>(WTERMSIG(status))};
  }
  return ChildEnd{ChildEnd::Kind::Exited, static_cast<std::uint32_t>(WEXITSTATUS(status))};
}

bool ChildProcess::timed_out() const {
  return state_->deadline.killed;
}

Result<std::string> self_executable() {
  return std::string(kSelf);
}

Result<ProcessOutput, ProcessError> run_process(const ProcessSpec& spec) {
  Fd out_r, out_w, err_r, err_w;
  if (int rc = make_pipe(out_r, out_w); rc != 0) return err(start_error(rc));
  if (int rc = make_pipe(err_r, err_w); rc != 0) return err(start_error(rc));
  // Larger pipe buffers mean fewer switches between a writing child and this
  // reader; the system may refuse (a per-user limit), which costs only speed.
  ::fcntl(out_r.get(), F_SETPIPE_SZ, kPipeSize);
  ::fcntl(err_r.get(), F_SETPIPE_SZ, kPipeSize);

  SpawnSetup setup;
  if (int rc = prepare(setup, spec, out_w.get(), err_w.get()); rc != 0) {
    return err(start_error(rc));
  }

  std::string program = program_path(spec.program);
  std::vector<char*> argv;
  argv.reserve(spec.args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_storage;
  std::vector<char*> envp;
  char** env = environ;
  if (!spec.env_changes.empty()) {
    env_storage = child_environment(spec);
    envp.reserve(env_storage.size() + 1);
    for (auto& entry : env_storage) envp.push_back(entry.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = -1;
  bool search = program.find('/') == std::string::npos;
  int rc = search
               ? posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), env)
               : posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), env);
  if (rc != 0) return err(start_error(rc));

  // Only the child keeps the writing ends; end of file arrives when it (and
  // anything it started) closes them.
  out_w.reset();
  err_w.reset();

  Deadline deadline;
  if (spec.time_limit) {
    deadline.at = std::chrono::steady_clock::now() + *spec.time_limit;
    deadline.group = pid;
  }
  ProcessOutput output;
  std::optional<IoError> read_error = drain(out_r, err_r, output, deadline);
  out_r.reset();
  err_r.reset();

  int status = 0;
  int wait_error = wait_child_until(pid, status, deadline);
  // The child ended on its own while a process it started kept the pipes
  // open past the limit: the rest of the group is ended all the same.
  if (deadline.killed) {
    ::kill(-pid, SIGKILL);
    output.timed_out = true;
    if (wait_error == 0 && !read_error) return output;
  }
  if (read_error) return err(ProcessError{ProcessError::Stage::Read, std::move(*read_error)});
  if (wait_error != 0) {
    return err(ProcessError{ProcessError::Stage::Wait, internal::errno_error(wait_error)});
  }
  if (WIFEXITED(status)) {
    output.exit_code = static_cast<std::int32_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    output.signal = WTERMSIG(status);
  }
  return output;
}

}  // namespace platform
