// Process-wide facts on POSIX (Linux).
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/fs.hpp"
#include "platform/internal/os_helpers.hpp"
#include "platform/internal/posix_support.hpp"
#include "platform/system.hpp"
#include "text/utf8.hpp"

namespace platform {

std::uint32_t process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

bool process_running(std::uint32_t pid) {
  // 0 and ids beyond pid_t would name process groups to kill().
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return true;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno != ESRCH;
}

Result<u128, ClockBeforeEpoch> system_time_nanos() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) {
    // tv_nsec is always in [0, 1e9): the clock is early by -(sec + nsec).
    auto early = std::chrono::seconds(-static_cast<std::int64_t>(ts.tv_sec)) -
                 std::chrono::nanoseconds(ts.tv_nsec);
    return err(ClockBeforeEpoch{early});
  }
  return static_cast<u128>(ts.tv_sec) * 1'000'000'000u + static_cast<u128>(ts.tv_nsec);
}

std::string temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

std::uint64_t current_thread_id() {
  return static_cast<std::uint64_t>(::gettid());
}

void set_os_thread_name(std::string_view name) {
  // Linux keeps at most 15 bytes; never cut inside a UTF-8 sequence.
  std::size_t length = name.size() < 15 ? name.size() : 15;
  if (length < name.size()) {
    while (length > 0 && text::is_continuation_byte(static_cast<unsigned char>(name[length])))
      --length;
  }
  std::string cut(name.substr(0, length));
  ::pthread_setname_np(::pthread_self(), cut.c_str());
}

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

unsigned logical_processors() {
  long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<unsigned>(count) : 0;
}

EnvValue get_env(std::string_view name) {
  EnvValue result;
  if (name.empty() || name.find('=') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return result;
  }
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return result;
  std::string_view bytes(value);
  if (!text::is_valid_utf8(bytes)) {
    result.state = EnvValue::State::NotText;
    return result;
  }
  result.state = EnvValue::State::Value;
  result.value = std::string(bytes);
  return result;
}

namespace {

// The arguments as the C runtime hands them to the functions of .init_array:
// glibc calls each with (argc, argv, envp), so the program's arguments are
// known without main passing them along and without reading them back from
// /proc. They are copied at once: a program may rearrange argv later (an
// option parser that removes what it took). Elsewhere the pointer stays null
// and /proc is read instead. Never freed: the arguments last as long as the
// process.
const std::vector<std::string>* g_arguments = nullptr;

void keep_arguments(int argc, char** argv, char**) {
  if (argc > 0 && argv != nullptr) g_arguments = new std::vector<std::string>(argv, argv + argc);
}

[[gnu::used, gnu::section(".init_array")]] void (*g_keep_arguments)(int, char**,
                                                                    char**) = &keep_arguments;

}  // namespace

namespace internal {

std::vector<std::string> proc_command_line() {
  // An unreadable record gives no arguments, as an empty one would.
  Result<std::string> read = read_file("/proc/self/cmdline");
  const std::string all = read.ok() ? std::move(read).value() : std::string();
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace internal

Result<std::vector<std::string>, InvalidArgument> command_line() {
  std::vector<std::string> args =
      g_arguments != nullptr ? *g_arguments : internal::proc_command_line();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!text::is_valid_utf8(args[i])) {
      return err(InvalidArgument{i, text::decode_lossy(args[i])});
    }
  }
  return args;
}

bool stdout_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

Status<> random_bytes(std::span<unsigned char> out) {
  while (!out.empty()) {
    const ssize_t got = ::getrandom(out.data(), out.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return err(IoError::last_os_error());
    }
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

void ignore_sigpipe() {
  ::signal(SIGPIPE, SIG_IGN);
}

char path_separator() {
  return '/';
}

std::string join_path(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

PathParts split_path(std::string_view path) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, cut + 1)), std::string(path.substr(cut + 1))};
}

namespace internal {
std::size_t page_size() {
  long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}
}  // namespace internal

}  // namespace platform
