// The C++ standard streams (std::cout, std::cerr, std::clog), set up when
// first used instead of as the program starts.
//
// <iostream> gives every translation unit that includes it a static object
// that sets the streams and the classic locale's facets up before main, a
// cost of its own in every start (tens of page faults on a static program)
// that a run which never writes to the streams, a listing, need not pay.
// The runner's own sources therefore never include <iostream> and reach the
// streams only through here; a check's source that includes it still gets
// them from the start, as the language promises.
#pragma once

#include <ostream>

namespace check {

// The three streams, set up on the first call (thread-safe, idempotent).
struct StandardStreams {
  std::ostream& out;
  std::ostream& err;
  std::ostream& log;
};
StandardStreams standard_streams();

// flush_standard_streams flushes the three streams and every C stream (the
// C++ streams are set up first if nothing has set them up yet, so that
// nothing a check wrote before is lost).
void flush_standard_streams();

}  // namespace check
