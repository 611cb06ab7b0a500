// The two outside things the command line reads and writes besides the
// arguments: the environment (an EnvReader, see runner/model/environment.hpp)
// and standard output. Both are passed in as functions so that tests can
// supply their own and see what was read or written.
#pragma once

#include <functional>
#include <string_view>

#include "runner/model/environment.hpp"
#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// OutputSink: writes bytes to standard output.
using OutputSink = std::function<platform::Status<>(std::string_view bytes)>;

// process_stdout: the process's own standard output (platform::write_stdout).
OutputSink process_stdout();

}  // namespace runner
