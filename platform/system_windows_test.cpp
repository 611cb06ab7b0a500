/*
 * Runs the platform layer's Windows functions against the real system: environment lookup, path
 * joining and splitting, the clock, terminal detection, console attributes and process liveness.
 * Several tests change state shared by the whole process (environment variables, standard handles,
 * the console) and put it back after use. The functions that query or write standard output take
 * no handle, so StdoutRedirect points the process's standard output at a pipe or screen buffer
 * while they run.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/console.hpp"
#include "platform/stdio.hpp"
#include "platform/system.hpp"

namespace platform {
namespace {

// StdoutRedirect makes `h` the standard output handle for the life of the object.
class StdoutRedirect {
 public:
  // The old handle is read in the initializer list, before the body replaces it. The object does
  // not own `h`: the caller closes it, after the redirect has ended.
  explicit StdoutRedirect(HANDLE h) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, h);
  }
  ~StdoutRedirect() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

TEST(SystemWindows, GetEnvReadsValuesAndRejectsUnpairedSurrogates) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZL_PLAT_TEST_VALUE", L"caf\u00e9 \U0001F600"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZL_PLAT_TEST_EMPTY", L""));
  const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  ASSERT_TRUE(SetEnvironmentVariableW(L"ZL_PLAT_TEST_BAD", bad));
  EnvValue value = get_env("ZL_PLAT_TEST_VALUE");
  EnvValue empty = get_env("ZL_PLAT_TEST_EMPTY");
  EnvValue invalid = get_env("ZL_PLAT_TEST_BAD");
  EnvValue long_value;
  // Long enough that a lookup cutting the value at a smaller fixed buffer would fail the
  // comparison below.
  std::wstring big(5000, L'x');
  SetEnvironmentVariableW(L"ZL_PLAT_TEST_LONG", big.c_str());
  long_value = get_env("ZL_PLAT_TEST_LONG");
  // A null value deletes the variable, whereas the L"" above defines an empty one.
  for (const wchar_t* name :
       {L"ZL_PLAT_TEST_VALUE", L"ZL_PLAT_TEST_EMPTY", L"ZL_PLAT_TEST_BAD", L"ZL_PLAT_TEST_LONG"}) {
    SetEnvironmentVariableW(name, nullptr);
  }

  EXPECT_EQ(value.state, EnvValue::State::Value);
  // U+00E9 becomes two bytes; U+1F600, a surrogate pair in UTF-16, becomes four.
  EXPECT_EQ(value.value, "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(empty.state, EnvValue::State::Value);
  EXPECT_EQ(empty.value, "");
  EXPECT_EQ(invalid.state, EnvValue::State::NotText);
  EXPECT_EQ(long_value.value, std::string(5000, 'x'));
}

TEST(SystemWindows, JoinPathAcceptsBothSeparators) {
  // A separator is added only when the directory does not already end in one of either kind.
  EXPECT_EQ(join_path("C:\\Temp\\", "x"), "C:\\Temp\\x");
  EXPECT_EQ(join_path("C:\\Temp/", "x"), "C:\\Temp/x");
  EXPECT_EQ(join_path("C:\\Temp", "x"), "C:\\Temp\\x");
}

TEST(SystemWindows, SystemTimeCountsWholeHundredsOfNanoseconds) {
  auto now = system_time_nanos();
  ASSERT_TRUE(now.ok());
  // Windows counts system time in 100 ns ticks, so a finer remainder would mean a wrong
  // conversion.
  EXPECT_EQ(*now % 100, 0u);
}

TEST(SystemWindows, MsysPseudoTerminalPipesCountAsTerminals) {
  struct Case {
    const wchar_t* name;
    bool terminal;
  };
  // The third name has the msys prefix but no pty part, so the prefix alone must not be enough.
  const Case cases[] = {
      {L"\\\\.\\pipe\\msys-1888ae32e00d56aa-pty0-to-master", true},
      {L"\\\\.\\pipe\\cygwin-e022582115c10879-pty4-from-master", true},
      {L"\\\\.\\pipe\\msys-1888ae32e00d56aa-nopt-to-master", false},
      {L"\\\\.\\pipe\\zl-plat-plain-pipe", false},
  };
  for (const auto& c : cases) {
    // The server end has to exist before the client can open the name. Data flows inbound, from
    // client to server, so the client is the writable end that can stand in for standard output.
    HANDLE server =
        CreateNamedPipeW(c.name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE client = CreateFileW(c.name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    bool terminal;
    {
      StdoutRedirect redirect(client);
      terminal = stdout_is_terminal();
    }
    CloseHandle(client);
    CloseHandle(server);
    EXPECT_EQ(terminal, c.terminal);
  }
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  {
    StdoutRedirect redirect(write_end);
    EXPECT_FALSE(stdout_is_terminal());
    EXPECT_EQ(console_attributes(), std::nullopt);
    set_console_attributes(0x1E);  // ignored on a pipe
  }
  CloseHandle(read_end);
  CloseHandle(write_end);
}

TEST(SystemWindows, ConsoleAttributesRoundTripOnAScreenBuffer) {
  // Without a console of its own (run with redirected output) the test makes
  // one; AllocConsole replaces the standard handles, so they are kept aside.
  HANDLE saved[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                     GetStdHandle(STD_ERROR_HANDLE)};
  // True only if this test made the console, so that FreeConsole never detaches one that was there
  // before.
  bool allocated = GetConsoleWindow() == nullptr && AllocConsole();
  SetStdHandle(STD_INPUT_HANDLE, saved[0]);
  SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
  SetStdHandle(STD_ERROR_HANDLE, saved[2]);
  HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) {
    if (allocated) FreeConsole();
    GTEST_SKIP() << "no console";
  }
  {
    StdoutRedirect redirect(buffer);
    // Two different values are set in turn, so a getter returning a constant would fail.
    set_console_attributes(0x1E);
    EXPECT_EQ(console_attributes(), 0x1E);
    set_console_attributes(0x07);
    EXPECT_EQ(console_attributes(), 0x07);
    EXPECT_TRUE(stdout_is_terminal());
    // Text to a console goes through the UTF-16 path.
    ASSERT_TRUE(write_stdout("caf\xC3\xA9").ok());
    // The five UTF-8 bytes fill four cells, read from the origin, where a new buffer's cursor
    // starts.
    wchar_t cells[4] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(buffer, cells, 4, COORD{0, 0}, &read));
    EXPECT_EQ(std::wstring(cells, read), L"caf\u00e9");
  }
  CloseHandle(buffer);
  if (allocated) FreeConsole();
}

TEST(SystemWindows, ProcessRunningTellsAnEndedChildFromALiveOne) {
  // A suspended copy of this test program: it exists until it is ended.
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // CreateProcessW may write to its command line, hence the mutable command.data().
  ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                             nullptr, nullptr, &startup, &child));
  const auto pid = static_cast<std::uint32_t>(child.dwProcessId);
  EXPECT_TRUE(process_running(pid));
  ASSERT_TRUE(TerminateProcess(child.hProcess, 3));
  // TerminateProcess only starts the ending, so the wait is needed before asking again.
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 10000), WAIT_OBJECT_0);
  // An open handle keeps the process object alive, so its existence alone must not count as
  // running.
  EXPECT_FALSE(process_running(pid)) << "ended, its handle still open";
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_FALSE(process_running(pid)) << "ended and gone";
}

TEST(SystemWindows, SplitPathCutsAtEitherSeparatorOrADrivesColon) {
  EXPECT_EQ(split_path("C:\\out\\report.xml").dir, "C:\\out\\");
  EXPECT_EQ(split_path("C:\\out/report.xml").dir, "C:\\out/");
  // The cut falls after the colon with no backslash added: "C:\" would name the drive's root
  // instead of its current directory.
  EXPECT_EQ(split_path("C:report.xml").dir, "C:");
  EXPECT_EQ(split_path("C:report.xml").name, "report.xml");
  EXPECT_EQ(split_path("report.xml").dir, "");
}

}  // namespace
}  // namespace platform
