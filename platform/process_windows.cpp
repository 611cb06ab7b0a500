// run_process on Windows: CreateProcessW with a quoted command line, the
// null device as standard input, two pipes, and exactly the child's three
// handles inherited (STARTUPINFOEX with PROC_THREAD_ATTRIBUTE_HANDLE_LIST), so
// that a concurrently started child never holds another child's pipe open.
// Standard error is drained on a helper thread while this thread reads
// standard output. With a time limit the child starts suspended inside a job
// object (ended when its last handle closes), and a watchdog thread
// terminates the job, and with it every process the child started, when the
// limit passes.
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/internal/environment.hpp"
#include "platform/internal/output_collector.hpp"
#include "platform/internal/windows_support.hpp"
#include "platform/process.hpp"

namespace platform {
namespace {

constexpr DWORD kPipeBufferSize = 1u << 20;
using internal::Handle;

ProcessError stage_error(ProcessError::Stage stage) {
  return ProcessError{stage, IoError::last_os_error()};
}

ProcessError start_error() {
  return stage_error(ProcessError::Stage::Start);
}

// make_pipe: a pipe whose writing end is inheritable (it goes into the
// child's handle list) and whose reading end is not.
bool make_pipe(Handle& read_end, Handle& write_end) {
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(read_end.out(), write_end.out(), &sa, kPipeBufferSize)) return false;
  return SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// environment_block: the inherited environment with the changes applied
// (names compare case-insensitively), sorted by name as Windows expects, as
// one block of NUL-terminated entries ending in an extra NUL.
bool environment_block(const ProcessSpec& spec, std::wstring& block) {
  internal::EnvironmentChanges<wchar_t> changes;
  for (const auto& [name, value] : spec.env_changes) {
    changes.emplace_back(
        internal::to_wide(name),
        value ? std::optional<std::wstring>(internal::to_wide(*value)) : std::nullopt);
  }
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings == nullptr) return false;
  std::vector<std::wstring_view> inherited;
  for (const wchar_t* p = strings; *p != L'\0';) {
    inherited.emplace_back(p);
    p += inherited.back().size() + 1;
  }
  std::vector<std::wstring> entries = internal::merge_environment(inherited, changes, same_name);
  FreeEnvironmentStringsW(strings);

  std::stable_sort(
      entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        std::wstring_view na = internal::environment_entry_name(std::wstring_view(a));
        std::wstring_view nb = internal::environment_entry_name(std::wstring_view(b));
        return CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                                    static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
      });
  block.clear();
  for (const auto& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  if (entries.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return true;
}

std::wstring command_line_of(const ProcessSpec& spec) {
  std::string line = quote_windows_argument(spec.program);
  for (const auto& arg : spec.args) {
    line.push_back(' ');
    line += quote_windows_argument(arg);
  }
  return internal::to_wide(line);
}

// HandleSource: the read-some primitive of a pipe's reading end.
class HandleSource final : public internal::ByteSource {
 public:
  explicit HandleSource(HANDLE h) : h_(h) {}
  internal::ReadSome read_some(char* data, std::size_t size) override {
    return internal::read_some_handle(h_, data, size);
  }

 private:
  HANDLE h_;
};

// AttributeList owns an initialised PROC_THREAD_ATTRIBUTE_LIST.
class AttributeList {
 public:
  bool init(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
    initialised_ = true;
    return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     count * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }
  ~AttributeList() {
    if (initialised_) DeleteProcThreadAttributeList(get());
  }

 private:
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
};

// Watchdog terminates a job when a time limit passes before stop() is called.
class Watchdog {
 public:
  Watchdog() = default;
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() { stop(); }

  // start: false when the event or the thread cannot be had.
  bool start(HANDLE job, std::chrono::milliseconds limit) {
    stop_event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop_event_.valid()) return false;
    try {
      thread_ = std::thread([this, job, limit] {
        // One wait lasts at most INFINITE - 1 milliseconds; a longer limit
        // is waited for in pieces.
        const bool stopped = internal::wait_until(
            std::chrono::steady_clock::now() + limit, std::chrono::milliseconds(INFINITE - 1),
            [] { return std::chrono::steady_clock::now(); },
            [this](std::chrono::milliseconds piece) {
              return WaitForSingleObject(stop_event_.get(), static_cast<DWORD>(piece.count())) !=
                     WAIT_TIMEOUT;
            });
        if (!stopped) {
          fired_ = true;
          TerminateJobObject(job, 1);
        }
      });
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  // stop ends the watchdog; afterwards fired() says whether it terminated
  // the job.
  void stop() {
    if (!thread_.joinable()) return;
    SetEvent(stop_event_.get());
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  Handle stop_event_;
  std::thread thread_;
  bool fired_ = false;
};

// make_job: a job object whose processes all end when its handle is closed.
bool make_job(Handle& job) {
  job.reset(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return false;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  return SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits)) != 0;
}

// inheritable_copy: `copy` becomes an inheritable duplicate of one of this
// process's standard handles, or stays empty when it has none.
void inheritable_copy(DWORD which, Handle& copy) {
  HANDLE original = GetStdHandle(which);
  if (original == nullptr || original == INVALID_HANDLE_VALUE) return;
  if (!DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), copy.out(), 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    copy.reset();
  }
}

// create_process: CreateProcessW, started again (up to three more times)
// when it fails with ERROR_INTERNAL_ERROR. Wine reports so a new process that
// failed to come up before it ran anything (seen under heavy load); no
// process exists then, so the start can simply be repeated.
BOOL create_process(const wchar_t* application, wchar_t* command_line, DWORD flags,
                    void* environment, const wchar_t* working_dir, STARTUPINFOW* startup,
                    PROCESS_INFORMATION* info) {
  for (int attempt = 0;; ++attempt) {
    if (CreateProcessW(application, command_line, nullptr, nullptr, TRUE, flags, environment,
                       working_dir, startup, info)) {
      return TRUE;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_INTERNAL_ERROR || attempt == 3) {
      SetLastError(code);
      return FALSE;
    }
    Sleep(20);
  }
}

}  // namespace

struct ChildProcess::State {
  Handle process;
  Handle job;
  Handle channel;
  Watchdog watchdog;
  bool waited = false;
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::~ChildProcess() {
  if (!state_) return;
  if (!state_->waited) {
    TerminateJobObject(state_->job.get(), 1);
    WaitForSingleObject(state_->process.get(), INFINITE);
  }
  state_->watchdog.stop();
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const ChildSpec& spec) {
  auto state = std::make_unique<State>();
  Handle write_end;
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(state->channel.out(), write_end.out(), &sa, kPipeBufferSize) ||
      !SetHandleInformation(state->channel.get(), HANDLE_FLAG_INHERIT, 0)) {
    return err(IoError::last_os_error());
  }

  // The child's standard handles are this process's own, as inheritable
  // copies; with the channel they are the only handles it inherits.
  Handle std_in, std_out, std_err;
  inheritable_copy(STD_INPUT_HANDLE, std_in);
  inheritable_copy(STD_OUTPUT_HANDLE, std_out);
  inheritable_copy(STD_ERROR_HANDLE, std_err);
  HANDLE inherited[4];
  std::size_t count = 0;
  for (Handle* h : {&std_in, &std_out, &std_err, &write_end}) {
    if (h->valid()) inherited[count++] = h->get();
  }
  AttributeList attributes;
  if (!attributes.init(inherited, count)) return err(IoError::last_os_error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std_in.get();
  startup.StartupInfo.hStdOutput = std_out.get();
  startup.StartupInfo.hStdError = std_err.get();
  startup.lpAttributeList = attributes.get();

  ProcessSpec env_spec;
  env_spec.env_changes.emplace_back(
      spec.channel_variable, std::to_string(reinterpret_cast<std::uintptr_t>(write_end.get())) +
                                 ":" + std::to_string(GetCurrentProcessId()) + ":" +
                                 spec.channel_suffix);
  std::wstring environment;
  if (!environment_block(env_spec, environment)) return err(IoError::last_os_error());

  ProcessSpec line_spec;
  line_spec.program = spec.program;
  line_spec.args = spec.args;
  std::wstring application = internal::to_wide(spec.program);
  std::wstring command_line = command_line_of(line_spec);

  if (!make_job(state->job)) return err(IoError::last_os_error());
  PROCESS_INFORMATION info{};
  if (!create_process(application.c_str(), command_line.data(),
                      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                      environment.data(), nullptr, &startup.StartupInfo, &info)) {
    return err(IoError::last_os_error());
  }
  state->process.reset(info.hProcess);
  Handle thread(info.hThread);
  // The child joins the job before it runs a single instruction, so that
  // everything it starts belongs to the job too.
  if (!AssignProcessToJobObject(state->job.get(), state->process.get()) ||
      (spec.time_limit && !state->watchdog.start(state->job.get(), *spec.time_limit))) {
    IoError error = IoError::last_os_error();
    TerminateProcess(state->process.get(), 1);
    WaitForSingleObject(state->process.get(), INFINITE);
    state->waited = true;
    return err(std::move(error));
  }
  ResumeThread(thread.get());
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state)));
}

Result<std::size_t> ChildProcess::read(char* data, std::size_t size) {
  State& s = *state_;
  while (s.channel.valid()) {
    internal::ReadSome got = internal::read_some_handle(s.channel.get(), data, size);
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
  if (WaitForSingleObject(s.process.get(), INFINITE) == WAIT_FAILED) {
    return err(IoError::last_os_error());
  }
  s.waited = true;
  s.watchdog.stop();
  // Whatever the child started ends with it.
  TerminateJobObject(s.job.get(), 1);
  DWORD code = 0;
  if (!GetExitCodeProcess(s.process.get(), &code)) return err(IoError::last_os_error());
  return ChildEnd{ChildEnd::Kind::Exited, static_cast<std::uint32_t>(code)};
}

bool ChildProcess::timed_out() const {
  return state_->watchdog.fired();
}

Result<std::string> self_executable() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return err(IoError::last_os_error());
    if (length < path.size()) {
      path.resize(length);
      return internal::to_utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

Result<ProcessOutput, ProcessError> run_process(const ProcessSpec& spec) {
  Handle out_r, out_w, err_r, err_w;
  if (!make_pipe(out_r, out_w) || !make_pipe(err_r, err_w)) return err(start_error());

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null_in.valid()) return err(start_error());

  HANDLE child_handles[3] = {null_in.get(), out_w.get(), err_w.get()};
  AttributeList attributes;
  if (!attributes.init(child_handles, 3)) return err(start_error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in.get();
  startup.StartupInfo.hStdOutput = out_w.get();
  startup.StartupInfo.hStdError = err_w.get();
  startup.lpAttributeList = attributes.get();

  std::wstring environment;
  if (!spec.env_changes.empty() && !environment_block(spec, environment)) return err(start_error());

  // A program given with a directory part is started exactly from that path;
  // a bare name is looked up the way the command line's first word is.
  std::wstring application = internal::to_wide(spec.program);
  bool bare_name = spec.program.find_first_of("\\/:") == std::string::npos;
  std::wstring command_line = command_line_of(spec);
  std::wstring working_dir = internal::to_wide(spec.working_dir);

  Handle job;
  if (spec.time_limit && !make_job(job)) return err(start_error());

  PROCESS_INFORMATION info{};
  const DWORD suspended = spec.time_limit ? CREATE_SUSPENDED : 0;
  BOOL started = create_process(
      bare_name ? nullptr : application.c_str(), command_line.data(),
      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | suspended,
      environment.empty() ? nullptr : environment.data(),
      spec.working_dir.empty() ? nullptr : working_dir.c_str(), &startup.StartupInfo, &info);
  if (!started) return err(start_error());
  Handle process(info.hProcess);
  Handle thread(info.hThread);

  // With a time limit the child joins the job before it runs a single
  // instruction, so everything it starts belongs to the job too.
  Watchdog watchdog;
  if (spec.time_limit) {
    if (!AssignProcessToJobObject(job.get(), process.get()) ||
        !watchdog.start(job.get(), *spec.time_limit)) {
      ProcessError error = start_error();
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
      return err(std::move(error));
    }
    ResumeThread(thread.get());
  }

  // Only the child keeps the writing ends and the null device.
  out_w.reset();
  err_w.reset();
  null_in.reset();

  // Standard error is drained on a helper thread, standard output here; both
  // with the collector every system uses.
  internal::OutputCollector out_bytes;
  internal::OutputCollector err_bytes;
  std::thread err_reader;
  try {
    err_reader = std::thread([&] {
      HandleSource source(err_r.get());
      err_bytes.drain(source);
    });
  } catch (const std::exception&) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    return err(ProcessError{ProcessError::Stage::Read, IoError::kind_only(ErrorKind::OutOfMemory)});
  }
  {
    HandleSource source(out_r.get());
    out_bytes.drain(source);
  }
  // After a read error nobody reads standard output any more: closing it
  // lets the child's writes fail instead of blocking for ever.
  out_r.reset();
  err_reader.join();
  err_r.reset();
  ProcessOutput output;
  output.stdout_bytes = out_bytes.take();
  output.stderr_bytes = err_bytes.take();
  const std::optional<IoError>& read_error =
      out_bytes.error() ? out_bytes.error() : err_bytes.error();

  if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) {
    return err(stage_error(ProcessError::Stage::Wait));
  }
  watchdog.stop();
  if (watchdog.fired()) {
    // Whatever the job still holds ends with it; the exit code is the
    // watchdog's, not the tool's, so none is reported.
    TerminateJobObject(job.get(), 1);
    output.timed_out = true;
    if (!read_error) return output;
  }
  if (read_error) return err(ProcessError{ProcessError::Stage::Read, *read_error});
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return err(stage_error(ProcessError::Stage::Wait));
  output.exit_code = static_cast<std::int32_t>(code);
  return output;
}

}  // namespace platform
