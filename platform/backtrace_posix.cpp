// Stack frames through glibc's backtrace(). Function starts come from the
// unwind tables. Names come from backtrace_symbols() (which knows only the
// symbols a module exports) and, for the program's own functions, from the
// static symbol table of the running executable; they are demangled.
#include "platform/backtrace.hpp"

#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform {
namespace {

std::string demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : name;
}

// exported_name extracts "name" from a backtrace_symbols line of the form
// "module(name+0x1f) [0x...]"; empty when the line carries no name.
std::string exported_name(std::string_view line) {
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) return {};
  const std::size_t end = line.find_first_of("+)", open + 1);
  if (end == std::string_view::npos || end == open + 1) return {};
  return demangle(std::string(line.substr(open + 1, end - open - 1)));
}

bool read_at(int fd, void* out, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// ProgramSymbols: the functions of the executable's static symbol table, by
// run-time address. Empty when the table is missing (a stripped program) or
// unreadable.
class ProgramSymbols {
 public:
  static const ProgramSymbols& get() {
    static const ProgramSymbols* symbols = new ProgramSymbols();  // read once, never freed
    return *symbols;
  }

  // name_of: the mangled name of the function that contains `address`.
  std::string name_of(std::uintptr_t address) const {
    auto it = std::upper_bound(functions_.begin(), functions_.end(), address,
                               [](std::uintptr_t a, const Function& f) { return a < f.start; });
    if (it == functions_.begin()) return {};
    --it;
    if (address >= it->start + std::max<std::uint64_t>(it->size, 1)) return {};
    return std::string(names_.data() + it->name_offset);
  }

 private:
  struct Function {
    std::uintptr_t start;
    std::uint64_t size;
    std::size_t name_offset;
  };

  ProgramSymbols() {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    load(fd, program_base());
    ::close(fd);
  }

  static std::uintptr_t program_base() {
    std::uintptr_t base = 0;
    // The first object that dl_iterate_phdr reports is the program itself.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
          *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
          return 1;
        },
        &base);
    return base;
  }

  void load(int fd, std::uintptr_t base) {
    Elf64_Ehdr header;
    if (!read_at(fd, &header, sizeof header, 0)) return;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
      return;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (sections.empty() ||
        !read_at(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) {
      return;
    }
    for (const Elf64_Shdr& table : sections) {
      if (table.sh_type != SHT_SYMTAB || table.sh_link >= sections.size()) continue;
      const Elf64_Shdr& strings = sections[table.sh_link];
      names_.resize(strings.sh_size + 1, '\0');
      if (!read_at(fd, names_.data(), strings.sh_size, strings.sh_offset)) return;
      std::vector<Elf64_Sym> symbols(table.sh_size / sizeof(Elf64_Sym));
      if (!read_at(fd, symbols.data(), symbols.size() * sizeof(Elf64_Sym), table.sh_offset)) return;
      for (const Elf64_Sym& symbol : symbols) {
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 ||
            symbol.st_name >= strings.sh_size) {
          continue;
        }
        functions_.push_back({base + symbol.st_value, symbol.st_size, symbol.st_name});
      }
      std::sort(functions_.begin(), functions_.end(),
                [](const Function& a, const Function& b) { return a.start < b.start; });
      return;
    }
  }

  std::vector<Function> functions_;
  std::string names_;
};

}  // namespace

[[gnu::noinline]] std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
  // Room for frame 0 (capture_backtrace itself) and `max_frames` more, as far
  // as backtrace's int count reaches. The room starts small and doubles while
  // the stack fills it, so a generous limit costs nothing on a shallow stack.
  constexpr std::size_t kMostAddresses = INT_MAX;
  const std::size_t wanted = max_frames < kMostAddresses ? max_frames + 1 : kMostAddresses;
  std::vector<void*> addresses(std::min<std::size_t>(wanted, 256));
  int count = 0;
  while (true) {
    count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
    if (static_cast<std::size_t>(count) < addresses.size() || addresses.size() == wanted) break;
    addresses.resize(addresses.size() < wanted / 2 ? addresses.size() * 2 : wanted);
  }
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
    const std::uintptr_t inside = frame.address - 1;
    frame.function_start = reinterpret_cast<std::uintptr_t>(
        _Unwind_FindEnclosingFunction(reinterpret_cast<void*>(inside)));
    if (lines) frame.symbol = exported_name(lines.get()[i]);
    if (frame.symbol.empty()) {
      const std::string name = ProgramSymbols::get().name_of(inside);
      if (!name.empty()) frame.symbol = demangle(name);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace platform
