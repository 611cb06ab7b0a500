// The child's side of a check process on POSIX: the channel is a descriptor
// that only this process holds once it is marked close-on-exec; Linux's
// parent-death signal ties the child to the thread that started it; the
// fatal signals run the crash hook on an alternate stack and then take their
// default action again.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/check_child.hpp"
#include "platform/internal/posix_support.hpp"

namespace platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

CrashHook g_hook = nullptr;

// on_fatal_signal: the handler of the fatal signals. SA_RESETHAND has put
// the default action back, so raising the signal again after the hook ends
// the process by it (a synchronous fault would also recur on return).
void on_fatal_signal(int number) {
  if (g_hook != nullptr) g_hook(static_cast<std::uint32_t>(number));
  ::raise(number);
}

// parse_number: the decimal digits at the front of `text`, nothing else.
bool parse_number(std::string_view text, long long& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

Status<> ChildChannel::write(std::string_view bytes) const {
  return internal::write_all_fd(static_cast<int>(handle_), bytes);
}

Result<AdoptedChannel, std::string> adopt_child_channel(std::string_view value) {
  // The value is "<descriptor>:<parent pid>:<suffix>".
  const std::size_t first = value.find(':');
  const std::size_t second =
      first == std::string_view::npos ? std::string_view::npos : value.find(':', first + 1);
  long long fd = 0;
  long long parent = 0;
  if (second == std::string_view::npos || !parse_number(value.substr(0, first), fd) ||
      !parse_number(value.substr(first + 1, second - first - 1), parent)) {
    return err(std::string("the channel to the program that started this check is malformed"));
  }
  const int descriptor = static_cast<int>(fd);
  if (::fcntl(descriptor, F_SETFD, FD_CLOEXEC) != 0) {
    return err(std::string("the channel to the program that started this check is not open"));
  }
  // Killed with the thread that started this process; a parent that ended
  // before this line took effect is seen as a parent id of another process.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (static_cast<long long>(::getppid()) != parent) {
    return err(std::string("the program that started this check is gone"));
  }
  return AdoptedChannel{ChildChannel(descriptor), std::string(value.substr(second + 1))};
}

void remove_env(std::string_view name) {
  ::unsetenv(std::string(name).c_str());
}

void prepare_check_child(CrashHook hook) {
  if (hook == nullptr) return;
  g_hook = hook;
  struct sigaction action {};
  action.sa_handler = &on_fatal_signal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int number : kFatalSignals) ::sigaction(number, &action, nullptr);
  prepare_crash_thread();
}

void prepare_crash_thread() {
  // The stack lives as long as the process: a thread that crashes never
  // gives it back, and a check process runs one check.
  constexpr std::size_t kSize = 64 * 1024;
  if (g_hook == nullptr) return;
  // A thread that already has an alternate stack (a sanitizer's run time
  // gives every thread one, and takes it back itself) keeps it.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t stack{};
  stack.ss_sp = std::malloc(kSize);
  if (stack.ss_sp == nullptr) return;
  stack.ss_size = kSize;
  ::sigaltstack(&stack, nullptr);
}

std::string signal_name(int number) {
  const char* abbreviation = ::sigabbrev_np(number);
  if (abbreviation == nullptr) return {};
  return std::string("SIG") + abbreviation;
}

}  // namespace platform
