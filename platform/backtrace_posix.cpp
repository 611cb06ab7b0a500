// Stack frames through glibc's backtrace(); names from backtrace_symbols()
// (only symbols the dynamic symbol table exports have names), demangled.
#include "platform/backtrace.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <unwind.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform {
namespace {

// symbol_name extracts and demangles "name" from a backtrace_symbols line of
// the form "module(name+0x1f) [0x...]"; empty when the line carries no name.
std::string symbol_name(std::string_view line) {
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) return {};
  const std::size_t end = line.find_first_of("+)", open + 1);
  if (end == std::string_view::npos || end == open + 1) return {};
  const std::string mangled(line.substr(open + 1, end - open - 1));
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status == 0 && demangled) return demangled.get();
  return mangled;
}

}  // namespace

[[gnu::noinline]] std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
  std::vector<void*> addresses(max_frames + 1);
  const int count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
  std::vector<StackFrame> frames;
  if (count <= 1) return frames;
  std::unique_ptr<char*, void (*)(void*)> lines(::backtrace_symbols(addresses.data(), count),
                                                std::free);
  // Frame 0 is capture_backtrace itself.
  for (int i = 1; i < count; ++i) {
    StackFrame frame;
    frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    // A return address may lie just past the end of its function when the
    // call was the function's last instruction; look up the byte before it.
    void* inside = reinterpret_cast<void*>(frame.address - 1);
    frame.function_start = reinterpret_cast<std::uintptr_t>(_Unwind_FindEnclosingFunction(inside));
    if (lines) frame.symbol = symbol_name(lines.get()[i]);
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace platform
