// ByteSink: the plain byte stream under a TerminalWriter backend. The real
// one writes to standard output; tests use StringSink.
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

// StringSink collects the bytes in memory and counts flushes.
class StringSink : public ByteSink {
 public:
  platform::Status<> write(std::string_view bytes) override {
    text_.append(bytes);
    return {};
  }
  platform::Status<> flush() override {
    ++flushes_;
    return {};
  }
  const std::string& text() const { return text_; }
  std::size_t flushes() const { return flushes_; }

 private:
  std::string text_;
  std::size_t flushes_ = 0;
};

}  // namespace runner
