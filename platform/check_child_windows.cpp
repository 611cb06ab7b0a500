// The child's side of a check process on Windows: the channel is an
// inherited pipe handle, made non-inheritable at once; error boxes are off,
// and an unhandled exception runs the crash hook and ends the process with
// the exception's code, before any post-mortem debugger could be started.
#include <stdlib.h>

#include <string>

#include "platform/check_child.hpp"
#include "platform/internal/windows_support.hpp"

namespace platform {

namespace {

CrashHook g_hook = nullptr;

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info != nullptr && info->ExceptionRecord != nullptr
                         ? info->ExceptionRecord->ExceptionCode
                         : static_cast<DWORD>(EXCEPTION_NONCONTINUABLE_EXCEPTION);
  if (g_hook != nullptr) g_hook(static_cast<std::uint32_t>(code));
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

bool parse_number(std::string_view text, unsigned long long& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long long>(c - '0');
  }
  return true;
}

}  // namespace

Status<> ChildChannel::write(std::string_view bytes) const {
  return internal::write_all_handle(reinterpret_cast<HANDLE>(handle_), bytes);
}

Result<AdoptedChannel, std::string> adopt_child_channel(std::string_view value) {
  // The value is "<handle>:<parent pid>:<suffix>"; the parent's job object
  // ends this process when the parent ends, so the pid is not needed here.
  const std::size_t first = value.find(':');
  const std::size_t second =
      first == std::string_view::npos ? std::string_view::npos : value.find(':', first + 1);
  unsigned long long handle = 0;
  if (second == std::string_view::npos || !parse_number(value.substr(0, first), handle)) {
    return err(std::string("the channel to the program that started this check is malformed"));
  }
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
  if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0)) {
    return err(std::string("the channel to the program that started this check is not open"));
  }
  return AdoptedChannel{ChildChannel(static_cast<std::intptr_t>(handle)),
                        std::string(value.substr(second + 1))};
}

void remove_env(std::string_view name) {
  // The C runtime keeps a copy of the environment for getenv: remove the
  // variable there as well as from the process's own block.
  const std::wstring wide = internal::to_wide(name);
  _wputenv((wide + L"=").c_str());
  SetEnvironmentVariableW(wide.c_str(), nullptr);
}

void prepare_check_child(CrashHook hook) {
  g_hook = hook;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(&on_unhandled_exception);
  prepare_crash_thread();
}

void prepare_crash_thread() {
  // Room for the filter to run after a stack overflow.
  ULONG guarantee = 64 * 1024;
  SetThreadStackGuarantee(&guarantee);
}

std::string signal_name(int /*number*/) {
  return {};
}

}  // namespace platform
