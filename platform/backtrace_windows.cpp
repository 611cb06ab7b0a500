// Stack frames through CaptureStackBackTrace; function starts from the x64
// unwind tables (RtlLookupFunctionEntry); names from dbghelp's SymFromAddr
// where symbols can be loaded, demangled.
#include "platform/backtrace.hpp"

#include <windows.h>
#include <dbghelp.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// dbghelp is not thread-safe: every call goes through this lock.
std::mutex& dbghelp_lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

bool symbols_ready() {
  static const bool ready = [] {
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    return SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
  }();
  return ready;
}

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  if (status == 0 && demangled) return demangled.get();
  // Itanium names may come with the extra leading underscore of some tools.
  if (name[0] == '_' && name[1] == '_' && name[2] == 'Z') return demangle(name + 1);
  return name;
}

std::string symbol_at(std::uintptr_t address) {
  std::lock_guard<std::mutex> guard(dbghelp_lock());
  if (!symbols_ready()) return {};
  alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 1024];
  auto* info = reinterpret_cast<SYMBOL_INFO*>(storage);
  info->SizeOfStruct = sizeof(SYMBOL_INFO);
  info->MaxNameLen = 1024;
  DWORD64 displacement = 0;
  if (!SymFromAddr(GetCurrentProcess(), address, &displacement, info)) return {};
  return demangle(info->Name);
}

}  // namespace

[[gnu::noinline]] std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
  std::vector<void*> addresses(max_frames);
  // Skip frame 0, capture_backtrace itself.
  const USHORT count = CaptureStackBackTrace(1, static_cast<DWORD>(max_frames),
                                             addresses.data(), nullptr);
  std::vector<StackFrame> frames;
  for (USHORT i = 0; i < count; ++i) {
    StackFrame frame;
    frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    DWORD64 image_base = 0;
    // The byte before a return address belongs to the calling function.
    if (const PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(frame.address - 1, &image_base, nullptr)) {
      frame.function_start = static_cast<std::uintptr_t>(image_base + entry->BeginAddress);
    }
    frame.symbol = symbol_at(frame.address - 1);
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace platform
