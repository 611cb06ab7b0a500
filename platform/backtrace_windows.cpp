// Stack frames through CaptureStackBackTrace. Function starts come from the
// x64 unwind tables (RtlLookupFunctionEntry). Names come from the COFF symbol
// table that the program's own file carries (present unless it was
// stripped), else from dbghelp's SymFromAddr; they are demangled.
#include "platform/backtrace.hpp"

// <dbghelp.h> needs <windows.h> (through the support header) before it.
#include "platform/internal/windows_support.hpp"

#include <dbghelp.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::string demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : name;
}

// ProgramSymbols: the functions of the program file's COFF symbol table, by
// run-time address.
class ProgramSymbols {
 public:
  static const ProgramSymbols& get() {
    static const ProgramSymbols* symbols = new ProgramSymbols();  // read once, never freed
    return *symbols;
  }

  // name_of: the mangled name of the program's function that starts at
  // `start`; empty for functions of other modules.
  std::string name_of(std::uintptr_t start) const {
    auto it = std::lower_bound(functions_.begin(), functions_.end(), start,
                               [](const Function& f, std::uintptr_t a) { return f.address < a; });
    return it != functions_.end() && it->address == start ? it->name : std::string();
  }

 private:
  struct Function {
    std::uintptr_t address;
    std::string name;
  };

  template <class T>
  static bool read(const std::string& file, std::size_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
  }

  ProgramSymbols() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path)) return;
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    load(file, reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)));
    std::sort(functions_.begin(), functions_.end(),
              [](const Function& a, const Function& b) { return a.address < b.address; });
  }

  void load(const std::string& file, std::uintptr_t base) {
    IMAGE_DOS_HEADER dos;
    if (!read(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    const std::size_t header_at = static_cast<std::size_t>(dos.e_lfanew) + sizeof(DWORD);
    if (!read(file, static_cast<std::size_t>(dos.e_lfanew), signature) ||
        signature != IMAGE_NT_SIGNATURE || !read(file, header_at, header) ||
        header.PointerToSymbolTable == 0) {
      return;
    }
    const std::size_t sections_at =
        header_at + sizeof(IMAGE_FILE_HEADER) + header.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (!read(file, sections_at + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) return;
    }
    const std::size_t symbols_at = header.PointerToSymbolTable;
    const std::size_t strings_at =
        symbols_at + std::size_t{header.NumberOfSymbols} * IMAGE_SIZEOF_SYMBOL;
    for (std::size_t i = 0; i < header.NumberOfSymbols; ++i) {
      IMAGE_SYMBOL symbol;
      if (!read(file, symbols_at + i * IMAGE_SIZEOF_SYMBOL, symbol)) return;
      i += symbol.NumberOfAuxSymbols;
      if (!ISFCN(symbol.Type) || symbol.SectionNumber <= 0 ||
          static_cast<std::size_t>(symbol.SectionNumber) > sections.size()) {
        continue;
      }
      std::string name;
      if (symbol.N.Name.Short != 0) {
        const char* chars = reinterpret_cast<const char*>(symbol.N.ShortName);
        name.assign(chars, strnlen(chars, sizeof symbol.N.ShortName));
      } else {
        const std::size_t at = strings_at + symbol.N.Name.Long;
        if (at >= file.size()) continue;
        name.assign(file.data() + at, strnlen(file.data() + at, file.size() - at));
      }
      const IMAGE_SECTION_HEADER& section = sections[symbol.SectionNumber - 1];
      functions_.push_back({base + section.VirtualAddress + symbol.Value, std::move(name)});
    }
  }

  std::vector<Function> functions_;
};

// dbghelp is not thread-safe: every call goes through this lock.
std::mutex& dbghelp_lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::string dbghelp_name(std::uintptr_t address) {
  std::lock_guard<std::mutex> guard(dbghelp_lock());
  static const bool ready = [] {
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    return SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
  }();
  if (!ready) return {};
  alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 1024];
  auto* info = reinterpret_cast<SYMBOL_INFO*>(storage);
  info->SizeOfStruct = sizeof(SYMBOL_INFO);
  info->MaxNameLen = 1024;
  DWORD64 displacement = 0;
  if (!SymFromAddr(GetCurrentProcess(), address, &displacement, info)) return {};
  return info->Name;
}

}  // namespace

[[gnu::noinline]] std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
  // One capture returns at most a 16-bit count of frames, so a deeper stack
  // is taken in pieces, each skipping frame 0 (capture_backtrace itself) and
  // the frames already taken.
  constexpr std::size_t kPiece = 0xFFFF;
  std::vector<void*> addresses;
  while (addresses.size() < max_frames && addresses.size() < MAXDWORD) {
    const std::size_t taken = addresses.size();
    const std::size_t wanted = std::min(max_frames - taken, kPiece);
    addresses.resize(taken + wanted);
    const USHORT got = CaptureStackBackTrace(
        static_cast<DWORD>(taken + 1), static_cast<DWORD>(wanted), &addresses[taken], nullptr);
    addresses.resize(taken + got);
    if (got < wanted) break;
  }
  std::vector<StackFrame> frames;
  frames.reserve(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    StackFrame frame;
    frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
    // The byte before a return address belongs to the calling function.
    const std::uintptr_t inside = frame.address - 1;
    DWORD64 image_base = 0;
    if (const PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(inside, &image_base, nullptr)) {
      frame.function_start = static_cast<std::uintptr_t>(image_base + entry->BeginAddress);
    }
    std::string name;
    if (frame.function_start != 0) name = ProgramSymbols::get().name_of(frame.function_start);
    if (name.empty()) name = dbghelp_name(inside);
    if (!name.empty()) frame.symbol = demangle(name);
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace platform
