#include "platform/internal/windows_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.hpp"

namespace platform {
namespace {

// reservation_of: the stack reservation of a thread made with `size`, as the
// thread itself sees it.
std::size_t reservation_of(std::optional<std::size_t> size) {
  std::size_t reserved = 0;
  auto thread = spawn_thread(
      [&] {
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        GetCurrentThreadStackLimits(&low, &high);
        reserved = static_cast<std::size_t>(high - low);
      },
      size);
  if (!thread.ok()) {
    ADD_FAILURE() << thread.error().debug();
    return 0;
  }
  thread->join();
  return reserved;
}

// The whole requested size becomes the stack's reservation: a request of
// 4 GiB or more is not cut to its low 32 bits on the way to the system.
TEST(NativeThreadWindows, TheStackReservationIsTheWholeRequest) {
  struct Case {
    const char* label;
    std::size_t size;
    std::size_t at_least;
    std::size_t below;
  };
  constexpr std::size_t kGiB4 = std::size_t{1} << 32;
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // The system may round a reservation up to whole megabytes.
  const Case cases[] = {
      {"2 MiB", 2 * kMiB, 2 * kMiB, 3 * kMiB},
      {"a tiny request gets 64 KiB", 1, 64 * 1024, 2 * kMiB},
      {"4 GiB", kGiB4, kGiB4, kGiB4 + 2 * kMiB},
      {"4 GiB and a page", kGiB4 + 4096, kGiB4 + 4096, kGiB4 + 2 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t reserved = reservation_of(c.size);
    EXPECT_GE(reserved, c.at_least);
    EXPECT_LT(reserved, c.below);
  }
}

thread_local std::string t_text;

// handle_count: the number of handles this process holds, from the system's
// table of all handles (GetProcessHandleCount is not implemented everywhere
// the tests run). -1 when the table cannot be read.
long handle_count() {
  struct Entry {  // SYSTEM_HANDLE_TABLE_ENTRY_INFO
    ULONG process_id;
    UCHAR object_type;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
  };
  struct Table {  // SYSTEM_HANDLE_INFORMATION
    ULONG count;
    Entry entries[1];
  };
  using Query = LONG(WINAPI*)(int, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  constexpr int kSystemHandleInformation = 16;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  std::vector<unsigned char> buffer(1 << 20);
  LONG status = 0;
  while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                         nullptr)) == kInfoLengthMismatch) {
    buffer.resize(buffer.size() * 2);
  }
  if (status < 0) return -1;
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  long mine = 0;
  for (ULONG i = 0; i < table->count; ++i) {
    if (table->entries[i].process_id == GetCurrentProcessId()) ++mine;
  }
  return mine;
}

// The per-thread state of the runtimes (thread_local storage, the pthreads
// record behind std::mutex and thread ids) is released with each thread: a
// run of many threads leaves no handle behind.
TEST(NativeThreadWindows, ThreadsUsingTheRuntimeLeaveNoHandlesBehind) {
  std::mutex mutex;
  std::atomic<int> ran{0};
  const auto spawn_and_join = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto thread = spawn_thread(
          [&] {
            t_text = "thread " + std::to_string(i);
            std::lock_guard<std::mutex> guard(mutex);
            (void)std::this_thread::get_id();
            ran.fetch_add(1);
          },
          std::size_t{256} * 1024);
      ASSERT_TRUE(thread.ok()) << thread.error().debug();
      thread->join();
    }
  };
  spawn_and_join(8);  // lazily made process-wide objects come into being
  const long before = handle_count();
  ASSERT_GT(before, 0);
  constexpr int kThreads = 100;
  spawn_and_join(kThreads);
  const long after = handle_count();
  EXPECT_EQ(ran.load(), 8 + kThreads);
  // One handle per thread would show as kThreads.
  EXPECT_LT(after, before + 16) << before << " -> " << after;
}

}  // namespace
}  // namespace platform
