/*
 * Wraps platform::write_stdout as an OutputSink that passes its status back.
 */
#include "runner/options/environment.hpp"

#include "platform/stdio.hpp"

namespace runner {

OutputSink process_stdout() {
  return [](std::string_view bytes) { return platform::write_stdout(bytes); };
}

}  // namespace runner
