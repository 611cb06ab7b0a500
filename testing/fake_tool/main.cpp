// fake-zelvane: a scriptable stand-in for the zelvane tool, used by our own
// tests to produce every kind of tool behaviour on purpose. It ignores its
// arguments except for recording them; environment variables decide what it
// does, in this order:
//
//   FAKE_ZELVANE_RECORD=<path>       write a record file: `arg <value>` per
//                                    argument, `cwd <dir>`, then
//                                    `manifest absent` or `manifest <n>` and
//                                    the n bytes of ./zelvane.toml
//   FAKE_ZELVANE_STDOUT=<text>       these bytes to standard output
//   FAKE_ZELVANE_STDOUT_FILE=<path>  the bytes of that file to standard output
//   FAKE_ZELVANE_STDOUT_BYTES=<n>    n filler bytes to standard output and
//   FAKE_ZELVANE_STDERR_BYTES=<n>    n to standard error, in 64 KiB chunks
//                                    alternating between the two streams
//   FAKE_ZELVANE_STDERR=<text>       these bytes to standard error
//   FAKE_ZELVANE_CHILD_DELAY_MS=<n>  start a child that holds standard output
//                                    and standard error open while it sleeps
//                                    n milliseconds, and go on without
//                                    waiting for it
//   FAKE_ZELVANE_CHILD_NEW_SESSION   POSIX only: that child leaves the
//                                    process group (setsid)
//   FAKE_ZELVANE_DELAY_MS=<n>        sleep n milliseconds
//   FAKE_ZELVANE_SIGNAL=<n>          POSIX only: end by signal n
//   FAKE_ZELVANE_EXIT=<n>            exit code, -2147483648..4294967295, taken
//                                    bit for bit as 32 bits (default 0)
//
// A malformed number is reported on standard error and ends the program with
// exit code 125. Every write goes straight to the OS, complete.
//
// This is a test program, so its few OS differences stay inside this file.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

constexpr int kBadSetting = 125;
constexpr std::size_t kChunk = 64 * 1024;

enum class Stream { Out, Err };

#ifdef _WIN32

std::string to_utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::wstring to_wide(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                 nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::optional<std::string> env(const char* name) {
  std::wstring wname = to_wide(name);
  SetLastError(0);
  DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), size);
  value.resize(got);
  return to_utf8(value.data(), value.size());
}

// Splits a command line the way the C runtime does: 2n backslashes before a
// quote give n backslashes and toggle quoting, 2n+1 give n and a literal
// quote; a doubled quote inside quotes is a literal quote. The program name
// (first token) ends at the next quote or blank, with no escapes.
std::vector<std::string> arguments() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"') ++p;
    if (*p == L'"') ++p;
  } else {
    while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
  }
  std::vector<std::string> out;
  for (;;) {
    while (*p == L' ' || *p == L'\t') ++p;
    if (*p == L'\0') break;
    std::wstring arg;
    bool quoted = false;
    while (*p != L'\0' && (quoted || (*p != L' ' && *p != L'\t'))) {
      if (*p == L'\\') {
        std::size_t slashes = 0;
        while (*p == L'\\') {
          ++slashes;
          ++p;
        }
        if (*p == L'"') {
          arg.append(slashes / 2, L'\\');
          if (slashes % 2 == 1) {
            arg.push_back(L'"');
            ++p;
          }
        } else {
          arg.append(slashes, L'\\');
        }
      } else if (*p == L'"') {
        if (quoted && p[1] == L'"') {
          arg.push_back(L'"');
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg.push_back(*p++);
      }
    }
    out.push_back(to_utf8(arg.data(), arg.size()));
  }
  return out;
}

std::string current_dir() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(size, L'\0');
  DWORD got = GetCurrentDirectoryW(size, dir.data());
  dir.resize(got);
  return to_utf8(dir.data(), dir.size());
}

bool write_handle(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), part, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool write_stream(Stream stream, std::string_view bytes) {
  return write_handle(GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE),
                      bytes);
}

std::optional<std::string> read_file(const std::string& path) {
  HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buffer[kChunk];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      CloseHandle(file);
      return std::nullopt;
    }
    if (got == 0) break;
    out.append(buffer, got);
  }
  CloseHandle(file);
  return out;
}

bool write_file(const std::string& path, std::string_view bytes) {
  HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = write_handle(file, bytes);
  return CloseHandle(file) && ok;
}

void sleep_ms(std::uint64_t ms) {
  while (ms > 0) {
    DWORD part = static_cast<DWORD>(std::min<std::uint64_t>(ms, 0xFFFFFFF0u));
    Sleep(part);
    ms -= part;
  }
}

void end_by_signal(int) {}  // signals do not exist on Windows

// start_sleeper starts this program again as a sleeper (kSleeperSetting) that
// inherits the standard handles.
void start_sleeper(std::uint64_t ms) {
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  SetEnvironmentVariableW(L"FAKE_ZELVANE_SLEEPER_MS", to_wide(std::to_string(ms)).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  std::wstring command = L"fake-zelvane";
  if (CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  SetEnvironmentVariableW(L"FAKE_ZELVANE_SLEEPER_MS", nullptr);
}

[[noreturn]] void exit_with(std::uint32_t code) { ExitProcess(code); }

#else  // POSIX

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> g_args;

std::vector<std::string> arguments() { return g_args; }

std::string current_dir() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "<unknown: getcwd failed>";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool write_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool write_stream(Stream stream, std::string_view bytes) {
  return write_fd(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO, bytes);
}

std::optional<std::string> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  std::vector<char> buffer(kChunk);
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return out;
}

bool write_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_fd(fd, bytes);
  return ::close(fd) == 0 && ok;
}

void sleep_ms(std::uint64_t ms) {
  timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// start_sleeper forks a child that keeps the standard streams and sleeps.
void start_sleeper(std::uint64_t ms);

void end_by_signal(int signal_number) {
  // Restore the default action and unblock the signal so that it ends the
  // process even when the parent left it ignored or blocked.
  ::signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
}

[[noreturn]] void exit_with(std::uint32_t code) { std::_Exit(static_cast<int>(code)); }

void start_sleeper(std::uint64_t ms) {
  if (::fork() == 0) {
    // Out of the tool's process group, the way a daemon leaves it.
    if (env("FAKE_ZELVANE_CHILD_NEW_SESSION")) ::setsid();
    sleep_ms(ms);
    std::_Exit(0);
  }
}

#endif

void warn(const std::string& text) {
  write_stream(Stream::Err, "fake-zelvane: " + text + "\n");
}

// parse_number reads a decimal integer in [min, max]; absent when the text is
// not one.
std::optional<std::int64_t> parse_number(const std::string& text, std::int64_t min,
                                         std::int64_t max) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // The magnitude is bounded far above any setting's range so that the
  // negation below cannot overflow.
  const text::DecimalResult parsed = text::parse_decimal(digits, false, std::uint64_t{1} << 40);
  if (parsed.error) return std::nullopt;
  std::int64_t value = static_cast<std::int64_t>(parsed.value);
  if (negative) value = -value;
  if (value < min || value > max) return std::nullopt;
  return value;
}

// number_setting reads an environment setting that holds a number; ends the
// program when it is malformed.
std::optional<std::int64_t> number_setting(const char* name, std::int64_t min,
                                           std::int64_t max) {
  std::optional<std::string> text = env(name);
  if (!text) return std::nullopt;
  std::optional<std::int64_t> value = parse_number(*text, min, max);
  if (!value) {
    warn(std::string("invalid ") + name + " value \"" + *text + "\"");
    exit_with(kBadSetting);
  }
  return value;
}

void record(const std::string& path) {
  std::string out;
  for (const std::string& arg : arguments()) out += "arg " + arg + "\n";
  out += "cwd " + current_dir() + "\n";
  std::optional<std::string> manifest = read_file("zelvane.toml");
  if (manifest) {
    out += "manifest " + std::to_string(manifest->size()) + "\n";
    out += *manifest;
  } else {
    out += "manifest absent\n";
  }
  if (!write_file(path, out)) {
    warn("cannot write the record file " + path);
    exit_with(kBadSetting);
  }
}

// filler returns n bytes of the flood pattern starting at offset `from`:
// 'o' (or 'e'), with a line feed as every 64th byte.
std::string filler(char letter, std::uint64_t from, std::size_t n) {
  std::string out(n, letter);
  for (std::size_t i = 0; i < n; ++i) {
    if ((from + i + 1) % 64 == 0) out[i] = '\n';
  }
  return out;
}

void flood(std::uint64_t out_bytes, std::uint64_t err_bytes) {
  std::uint64_t out_done = 0;
  std::uint64_t err_done = 0;
  bool out_ok = true;
  bool err_ok = true;
  while ((out_ok && out_done < out_bytes) || (err_ok && err_done < err_bytes)) {
    if (out_ok && out_done < out_bytes) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, out_bytes - out_done));
      out_ok = write_stream(Stream::Out, filler('o', out_done, n));
      out_done += n;
    }
    if (err_ok && err_done < err_bytes) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, err_bytes - err_done));
      err_ok = write_stream(Stream::Err, filler('e', err_done, n));
      err_done += n;
    }
  }
}

int run() {
  // The sleeper that FAKE_ZELVANE_CHILD_DELAY_MS starts (Windows: this
  // program again) only sleeps.
  std::optional<std::int64_t> sleeper = number_setting("FAKE_ZELVANE_SLEEPER_MS", 0, 86400000);
  if (sleeper) {
    sleep_ms(static_cast<std::uint64_t>(*sleeper));
    exit_with(0);
  }
  std::optional<std::int64_t> child_delay =
      number_setting("FAKE_ZELVANE_CHILD_DELAY_MS", 0, 86400000);
  if (child_delay) start_sleeper(static_cast<std::uint64_t>(*child_delay));

  if (std::optional<std::string> path = env("FAKE_ZELVANE_RECORD")) record(*path);

  if (std::optional<std::string> text = env("FAKE_ZELVANE_STDOUT")) {
    write_stream(Stream::Out, *text);
  }
  if (std::optional<std::string> path = env("FAKE_ZELVANE_STDOUT_FILE")) {
    std::optional<std::string> bytes = read_file(*path);
    if (!bytes) {
      warn("cannot read FAKE_ZELVANE_STDOUT_FILE " + *path);
      exit_with(kBadSetting);
    }
    write_stream(Stream::Out, *bytes);
  }
  constexpr std::int64_t kMaxFlood = std::int64_t{1} << 36;
  std::optional<std::int64_t> out_bytes = number_setting("FAKE_ZELVANE_STDOUT_BYTES", 0, kMaxFlood);
  std::optional<std::int64_t> err_bytes = number_setting("FAKE_ZELVANE_STDERR_BYTES", 0, kMaxFlood);
  flood(static_cast<std::uint64_t>(out_bytes.value_or(0)),
        static_cast<std::uint64_t>(err_bytes.value_or(0)));
  if (std::optional<std::string> text = env("FAKE_ZELVANE_STDERR")) {
    write_stream(Stream::Err, *text);
  }

  std::optional<std::int64_t> delay = number_setting("FAKE_ZELVANE_DELAY_MS", 0, 86400000);
  if (delay) sleep_ms(static_cast<std::uint64_t>(*delay));

  std::optional<std::int64_t> signal_number = number_setting("FAKE_ZELVANE_SIGNAL", 1, 64);
  if (signal_number) end_by_signal(static_cast<int>(*signal_number));

  std::optional<std::int64_t> code =
      number_setting("FAKE_ZELVANE_EXIT", -2147483648LL, 4294967295LL);
  exit_with(static_cast<std::uint32_t>(code.value_or(0)));
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
#else
  // A closed pipe must not end the fake tool before its scripted exit.
  ::signal(SIGPIPE, SIG_IGN);
  g_args.assign(argv + 1, argv + argc);
#endif
  return run();
}
