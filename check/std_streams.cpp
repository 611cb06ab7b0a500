// The standard streams on first use (see check/std_streams.hpp).
#include "check/std_streams.hpp"

#include <cstdio>
#include <ios>

#if defined(__GLIBCXX__)
// The streams' definitions in the C++ library, named by their symbols, so
// that this file need not include <iostream> and its start-up object.
extern std::ostream zl_std_cout __asm__("_ZSt4cout");
extern std::ostream zl_std_cerr __asm__("_ZSt4cerr");
extern std::ostream zl_std_clog __asm__("_ZSt4clog");
#else
// Other C++ libraries set the streams up their own way: the header is all
// this file can use there.
#include <iostream>
#define zl_std_cout std::cout
#define zl_std_cerr std::cerr
#define zl_std_clog std::clog
#endif

namespace check {

StandardStreams standard_streams() {
  // The library's own set-up object: it sets the streams up once per
  // process (counting the objects of every translation unit that included
  // <iostream>), and flushes them when the last one is destroyed at exit.
  static const std::ios_base::Init set_up;
  return StandardStreams{zl_std_cout, zl_std_cerr, zl_std_clog};
}

void flush_standard_streams() {
  const StandardStreams streams = standard_streams();
  streams.out.flush();
  streams.err.flush();
  streams.log.flush();
  std::fflush(nullptr);
}

}  // namespace check
