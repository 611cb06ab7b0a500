// The cost of collecting a child's output: run_process starting fake-zelvane
// that writes 256 MiB to each stream and collecting all of it, against
//  - a bare collector: the same child started with posix_spawn, both pipes
//    drained by one poll loop straight into a reserve mapped once (huge pages
//    asked for), with no copy and no decoding, and
//  - the same child with both streams sent to the null device.
// Each iteration times all three one after the other, so the ratios compare
// runs made under the same machine load; CPU time and page faults (of this
// process and its children) are counted beside the wall time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.hpp"

extern char** environ;

namespace {

constexpr std::size_t kBytesPerStream = 256u * 1024 * 1024;
const char* const kFakeTool = ZL_BUILD_DIR "/fake-zelvane";

platform::ProcessSpec collect_spec() {
  platform::ProcessSpec spec;
  spec.program = kFakeTool;
  spec.env_changes = {{"FAKE_ZELVANE_STDOUT_BYTES", std::to_string(kBytesPerStream)},
                      {"FAKE_ZELVANE_STDERR_BYTES", std::to_string(kBytesPerStream)}};
  return spec;
}

platform::ProcessSpec null_spec() {
  platform::ProcessSpec spec = collect_spec();
  spec.program = "/bin/sh";
  spec.args = {"-c", "exec \"$0\" >/dev/null 2>&1", kFakeTool};
  return spec;
}

// Usage: CPU time (user + system) and minor page faults of this process and
// of the children it has waited for, so that a part's own work can be told
// apart from the machine's load (wall time on a shared machine includes
// others' work) and from the luck of getting huge pages.
struct Usage {
  double cpu = 0;
  double faults = 0;
};

Usage usage_now() {
  Usage total;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    ::getrusage(who, &usage);
    for (const timeval& t : {usage.ru_utime, usage.ru_stime}) {
      total.cpu += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    }
    total.faults += static_cast<double>(usage.ru_minflt);
  }
  return total;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double seconds_of(const platform::ProcessSpec& spec, bool expect_output) {
  auto start = std::chrono::steady_clock::now();
  auto run = platform::run_process(spec);
  double elapsed = seconds_since(start);
  if (!run.ok() || run->exit_code != 0) {
    std::fprintf(
        stderr, "child failed: %s\n",
        run.ok() ? run->stderr_bytes.substr(0, 200).c_str() : run.error().error.debug().c_str());
    std::abort();
  }
  std::size_t expected = expect_output ? kBytesPerStream : 0;
  if (run->stdout_bytes.size() != expected || run->stderr_bytes.size() != expected) {
    std::fprintf(stderr, "lost output: %zu + %zu bytes\n", run->stdout_bytes.size(),
                 run->stderr_bytes.size());
    std::abort();
  }
  return elapsed;
}

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::abort();
}

// bare_collect: the floor, written as a C program would be.
double bare_collect_seconds() {
  auto start = std::chrono::steady_clock::now();
  constexpr std::size_t kReserve = 1u << 30;
  char* reserve[2];
  std::size_t length[2] = {0, 0};
  for (char*& r : reserve) {
    void* mapped = ::mmap(nullptr, kReserve, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) fail("mmap");
    ::madvise(mapped, kReserve, MADV_HUGEPAGE);
    r = static_cast<char*>(mapped);
  }
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) fail("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  static std::string out_setting = "FAKE_ZELVANE_STDOUT_BYTES=" + std::to_string(kBytesPerStream);
  static std::string err_setting = "FAKE_ZELVANE_STDERR_BYTES=" + std::to_string(kBytesPerStream);
  std::size_t env_count = 0;
  while (environ[env_count] != nullptr) ++env_count;
  char** env = static_cast<char**>(std::calloc(env_count + 3, sizeof(char*)));
  for (std::size_t i = 0; i < env_count; ++i) env[i] = environ[i];
  env[env_count] = out_setting.data();
  env[env_count + 1] = err_setting.data();
  char* argv[] = {const_cast<char*>(kFakeTool), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, kFakeTool, &actions, nullptr, argv, env) != 0) fail("posix_spawn");
  posix_spawn_file_actions_destroy(&actions);
  std::free(env);
  ::close(out[1]);
  ::close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int s = 0; s < 2; ++s) {
      if (fds[s].fd < 0 || fds[s].revents == 0) continue;
      ssize_t n = ::read(fds[s].fd, reserve[s] + length[s], kReserve - length[s]);
      if (n > 0) {
        length[s] += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[s].fd);
        fds[s].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) fail("waitpid");
  double elapsed = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || length[0] != kBytesPerStream ||
      length[1] != kBytesPerStream) {
    std::fprintf(stderr, "bare collector: status %d, %zu + %zu bytes\n", status, length[0],
                 length[1]);
    std::abort();
  }
  ::munmap(reserve[0], kReserve);
  ::munmap(reserve[1], kReserve);
  return elapsed;
}

void BM_CollectVersusBare(benchmark::State& state) {
  const platform::ProcessSpec collect = collect_spec();
  const platform::ProcessSpec null = null_spec();
  double collect_total = 0;
  double bare_total = 0;
  double null_total = 0;
  Usage collect_usage;
  Usage bare_usage;
  auto add_since = [](Usage& sum, const Usage& start) {
    const Usage now = usage_now();
    sum.cpu += now.cpu - start.cpu;
    sum.faults += now.faults - start.faults;
  };
  auto time_collect = [&] {
    const Usage start = usage_now();
    collect_total += seconds_of(collect, true);
    add_since(collect_usage, start);
  };
  auto time_bare = [&] {
    const Usage start = usage_now();
    bare_total += bare_collect_seconds();
    add_since(bare_usage, start);
  };
  // Which of the two goes first alternates between repetitions: the first
  // one meets memory as the previous repetition left it.
  static int repetition = 0;
  const bool bare_first = repetition++ % 2 == 1;
  for (auto _ : state) {
    if (bare_first) time_bare();
    time_collect();
    if (!bare_first) time_bare();
    null_total += seconds_of(null, false);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["collect_ms"] = collect_total / n * 1e3;
  state.counters["bare_ms"] = bare_total / n * 1e3;
  state.counters["null_ms"] = null_total / n * 1e3;
  state.counters["ratio_bare"] = collect_total / bare_total;
  state.counters["ratio_null"] = collect_total / null_total;
  state.counters["collect_cpu_ms"] = collect_usage.cpu / n * 1e3;
  state.counters["bare_cpu_ms"] = bare_usage.cpu / n * 1e3;
  state.counters["ratio_bare_cpu"] = collect_usage.cpu / bare_usage.cpu;
  state.counters["collect_faults"] = collect_usage.faults / n;
  state.counters["bare_faults"] = bare_usage.faults / n;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kBytesPerStream));
}

BENCHMARK(BM_CollectVersusBare)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
