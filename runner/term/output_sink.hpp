// ByteSink: the runner's one interface of an output byte stream. The plain
// stream under a terminal backend is one (the real one writes to standard
// output; tests use StringSink, test_doubles.hpp); TerminalWriter
// (terminal_writer.hpp) is one with colour added.
#pragma once

#include <string>
#include <string_view>

#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual platform::Status<> write(std::string_view bytes) = 0;
  virtual platform::Status<> flush() = 0;
};

// StdoutSink hands every write straight to the OS under the process-wide
// standard-output lock; there is no buffer, so flush has nothing to do.
class StdoutSink : public ByteSink {
 public:
  platform::Status<> write(std::string_view bytes) override;
  platform::Status<> flush() override;
};

}  // namespace runner
