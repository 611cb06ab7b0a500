/*
 * Holds the process-wide output lock through each platform write, so other holders of that lock
 * wait for it.
 */
#include "runner/term/output_sink.hpp"

#include <mutex>

#include "platform/stdio.hpp"

namespace runner {

platform::Status<> StdoutSink::write(std::string_view bytes) {
  std::lock_guard<std::recursive_mutex> guard(platform::stdout_lock());
  return platform::write_stdout(bytes);
}

platform::Status<> StdoutSink::flush() {
  return {};
}

}  // namespace runner
