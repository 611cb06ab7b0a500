// Test doubles of the output layer, for tests only: StringSink (a ByteSink
// that keeps the bytes), BufferWriter (a TerminalWriter that keeps the
// text and marks where colour was applied) and ForwardWriter (hands all to a
// BufferWriter the test keeps).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runner/term/output_sink.hpp"
#include "runner/term/terminal_writer.hpp"
#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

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

// BufferWriter: collects writes in memory; colour operations are recorded as
// "{fg N}" and "{reset}" markers so tests can see where colour was applied.
// A failing writer is made with fail_after(n): the (n+1)-th write fails.
class BufferWriter : public TerminalWriter {
 public:
  platform::Status<> write(std::string_view bytes) override {
    if (writes_ >= fail_after_) {
      // Once failing, the writer stays failed, like a closed pipe.
      return platform::err(platform::IoError::kind_only(platform::ErrorKind::BrokenPipe));
    }
    ++writes_;
    text_.append(bytes);
    return {};
  }
  platform::Status<> flush() override {
    ++flushes_;
    return {};
  }
  platform::Result<bool> set_foreground(TerminalColor color) override {
    text_ += "{fg " + std::to_string(color) + "}";
    return true;
  }
  platform::Result<bool> reset() override {
    text_ += "{reset}";
    return true;
  }

  const std::string& text() const { return text_; }
  std::size_t writes() const { return writes_; }
  std::size_t flushes() const { return flushes_; }
  void fail_after(std::size_t writes) { fail_after_ = writes; }

 private:
  std::string text_;
  std::size_t writes_ = 0;
  std::size_t flushes_ = 0;
  std::size_t fail_after_ = static_cast<std::size_t>(-1);
};

// ForwardWriter hands everything to a writer the test keeps, for code that
// takes ownership of the writer it is given.
class ForwardWriter : public TerminalWriter {
 public:
  explicit ForwardWriter(BufferWriter& target) : target_(target) {}
  platform::Status<> write(std::string_view bytes) override { return target_.write(bytes); }
  platform::Status<> flush() override { return target_.flush(); }
  platform::Result<bool> set_foreground(TerminalColor color) override {
    return target_.set_foreground(color);
  }
  platform::Result<bool> reset() override { return target_.reset(); }

 private:
  BufferWriter& target_;
};

}  // namespace runner
