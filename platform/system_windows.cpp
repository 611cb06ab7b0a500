// Process-wide facts on Windows.
// <shellapi.h> needs <windows.h> (through the support header) before it.
#include "platform/internal/windows_support.hpp"

#include <bcrypt.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/internal/os_helpers.hpp"
#include "platform/system.hpp"
#include "text/utf8.hpp"

namespace platform {
namespace {

// 100 ns units between 1601-01-01 (the FILETIME origin) and 1970-01-01.
constexpr std::uint64_t kUnixEpochIn100ns = 116444736000000000ULL;

// The longest pipe name that the terminal test accepts, in UTF-16 units.
constexpr std::size_t kMaxPipeNameLength = MAX_PATH;

bool starts_with(std::wstring_view s, std::wstring_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// is_msys_pty_pipe: the pipes through which msys and cygwin terminals talk to
// their programs are named like \msys-<hash>-pty<n>-to-master.
bool is_msys_pty_pipe(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // FILE_NAME_INFO ends in a one-element array that the name runs past, so the buffer has room for
  // the structure plus the longest accepted name. The alignment lets the bytes be read through the
  // structure.
  constexpr std::size_t kBufferSize =
      sizeof(FILE_NAME_INFO) + sizeof(wchar_t) * (kMaxPipeNameLength + 1);
  alignas(FILE_NAME_INFO) unsigned char buffer[kBufferSize] = {};
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer, sizeof buffer)) return false;
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
  // FileNameLength counts bytes and the name need not end in a NUL: 40 bytes are 20 UTF-16 units.
  std::size_t length = info->FileNameLength / sizeof(wchar_t);
  if (length > kMaxPipeNameLength) return false;
  std::wstring_view name(info->FileName, length);
  // The system reports the pipe name with a leading backslash; only the part after the last one is
  // compared with the prefixes.
  std::size_t slash = name.rfind(L'\\');
  if (slash != std::wstring_view::npos) name = name.substr(slash + 1);
  if (!starts_with(name, L"msys-") && !starts_with(name, L"cygwin-")) return false;
  return name.find(L"-pty") != std::wstring_view::npos;
}

}  // namespace

std::uint32_t process_id() {
  return static_cast<std::uint32_t>(GetCurrentProcessId());
}

bool process_running(std::uint32_t pid) {
  // SYNCHRONIZE is the access right that the wait below needs.
  internal::Handle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  // An id no process has is refused as an invalid parameter; any other
  // refusal (access denied) comes from a process that exists.
  if (!process.valid()) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A process object outlives its process while a handle to it is open, so opening it proves
  // little. It becomes signaled when the process ends; a wait of zero milliseconds that times out
  // therefore means it still runs.
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

Result<u128, ClockBeforeEpoch> system_time_nanos() {
  FILETIME ft{};
  GetSystemTimePreciseAsFileTime(&ft);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // Compared before subtracting because both values are unsigned and the difference would wrap. A
  // clock 5 ticks before 1970 is reported as 500 ns early.
  if (ticks < kUnixEpochIn100ns) {
    auto early =
        std::chrono::nanoseconds(static_cast<std::int64_t>(kUnixEpochIn100ns - ticks) * 100);
    return err(ClockBeforeEpoch{early});
  }
  // Widened to 128 bits before the multiplication, so the product cannot overflow: 3 ticks after
  // the epoch give 300.
  return static_cast<u128>(ticks - kUnixEpochIn100ns) * 100u;
}

std::string temp_dir() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  while (true) {
    // On success the length excludes the terminating NUL and is below the buffer size; if the
    // buffer is too small, it is the size needed with the NUL. The loop asks again after growing,
    // as the setting may have changed in between.
    DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    // A failed query gives an empty string, which callers must expect.
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return internal::to_utf8(buffer);
    }
    buffer.resize(length + 1);
  }
}

std::uint64_t current_thread_id() {
  return GetCurrentThreadId();
}

void set_os_thread_name(std::string_view name) {
  // SetThreadDescription exists from Windows 10 1607 on; older systems and
  // some Wine versions lack it, so it is looked up at run time.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Looked up once, on the first call; later calls reuse the pointer, or the null that makes
  // naming a no-op.
  static const SetDescription set_description = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return SetDescription{nullptr};
    return reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  }();
  if (set_description == nullptr) return;
  // The conversion also supplies the terminating NUL, which a string_view does not promise.
  std::wstring wide = internal::to_wide(name);
  set_description(GetCurrentThread(), wide.c_str());
}

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  // `size` goes in as the buffer's capacity with the NUL and comes out as the length without it,
  // ready for the view below.
  if (!GetComputerNameW(name, &size) || size == 0) return "localhost";
  return internal::to_utf8(std::wstring_view(name, size));
}

unsigned logical_processors() {
  // Counts the processors of all groups, while the GetSystemInfo fallback sees only the current
  // group.
  DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (count == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
  }
  return static_cast<unsigned>(count);
}

EnvValue get_env(std::string_view name) {
  EnvValue result;
  // An embedded NUL would end the name early at c_str(), so that a different variable would be
  // read. Such names count as absent, as on POSIX.
  if (name.empty() || name.find('=') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return result;
  }
  std::wstring wide_name = internal::to_wide(name);
  std::wstring buffer(256, L'\0');
  while (true) {
    // A zero length means either absent or empty, and only the last error tells them apart.
    // Without this reset, a stale ERROR_ENVVAR_NOT_FOUND could make an empty variable look absent.
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return result;
      buffer.clear();  // present and empty
      break;
    }
    // A value of 300 units first returns 301, the buffer grows to 301, and the second call returns
    // 300, which fits. Looping also covers a value that another thread lengthens between the
    // calls.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);  // length includes the terminating NUL here
  }
  bool valid = true;
  std::string value = internal::to_utf8(buffer, &valid);
  // The converted text holds replacement characters at this point, so it is dropped and `value`
  // stays empty.
  if (!valid) {
    result.state = EnvValue::State::NotText;
    return result;
  }
  result.state = EnvValue::State::Value;
  result.value = std::move(value);
  return result;
}

Result<std::vector<std::string>, InvalidArgument> command_line() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  // If the command line cannot be split, the result is a successful but empty list, so callers
  // must check before taking the program path.
  if (argv == nullptr) return args;
  std::optional<InvalidArgument> invalid;
  for (int i = 0; i < count; ++i) {
    bool valid = true;
    args.push_back(internal::to_utf8(argv[i], &valid));
    // Only the first bad argument is kept, with its text already converted. The loop goes on
    // instead of returning, so that LocalFree below runs on this path too.
    if (!valid && !invalid) invalid = InvalidArgument{static_cast<std::size_t>(i), args.back()};
  }
  LocalFree(argv);
  if (invalid) return err(std::move(*invalid));
  return args;
}

bool stdout_is_terminal() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  // A process without a standard output gets a null handle.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  // This succeeds only for a console handle; files and pipes fail it and go on to the pipe name
  // test.
  if (GetConsoleMode(handle, &mode)) return true;
  return is_msys_pty_pipe(handle);
}

Status<> random_bytes(std::span<unsigned char> out) {
  // bcrypt.dll is loaded on first use only, so that a program that never
  // asks for random bytes does not load it (nor what it loads in turn).
  using GenRandom = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
  // Resolved once, and the library is never unloaded, so the pointer stays valid. A failed lookup
  // is remembered as well and is not retried.
  static const GenRandom gen_random = [] {
    HMODULE bcrypt = LoadLibraryW(L"bcrypt.dll");
    if (bcrypt == nullptr) return GenRandom{nullptr};
    return reinterpret_cast<GenRandom>(
        reinterpret_cast<void*>(GetProcAddress(bcrypt, "BCryptGenRandom")));
  }();
  if (gen_random == nullptr) return err(IoError::last_os_error());
  // BCryptGenRandom takes a 32-bit count: large requests go in pieces.
  constexpr std::size_t kPiece = 1u << 20;
  while (!out.empty()) {
    // For 2.5 MiB the pieces are 1 MiB, 1 MiB and 0.5 MiB.
    const std::size_t piece = out.size() < kPiece ? out.size() : kPiece;
    const NTSTATUS status =
        gen_random(nullptr, out.data(), static_cast<ULONG>(piece), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // Negative NTSTATUS values are failures. Earlier pieces may already be filled by then, so
    // after an error the buffer must not be used as random data.
    if (status < 0) {
      return err(IoError::os(static_cast<std::int32_t>(status), ErrorKind::Other,
                             "the system's random source failed"));
    }
    out = out.subspan(piece);
  }
  return {};
}

void ignore_sigpipe() {}

char path_separator() {
  return '\\';
}

std::string join_path(std::string_view a, std::string_view b) {
  std::string out(a);
  // An empty `a` gets no separator, so a relative `b` stays relative. "C:" does get one: joined
  // with "x" it gives "C:\x".
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out.push_back('\\');
  out.append(b);
  return out;
}

PathParts split_path(std::string_view path) {
  // "C:name" is cut after the colon into "C:" and "name". Put such parts together by plain
  // concatenation, because join_path would insert a backslash and name a file in the drive's root.
  const std::size_t cut = path.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, cut + 1)), std::string(path.substr(cut + 1))};
}

namespace internal {
std::size_t page_size() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  // The fallback keeps the result from ever being zero.
  return info.dwPageSize != 0 ? info.dwPageSize : 4096;
}
}  // namespace internal

}  // namespace platform
