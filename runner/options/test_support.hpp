// Test doubles for the command line's environment and standard output: an
// environment that records every name read, and an output that keeps (or
// refuses) what is written.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/capture.hpp"
#include "runner/options/environment.hpp"
#include "zelvane/platform/io_error.hpp"

namespace runner::test_support {

class FakeEnv {
 public:
  FakeEnv() = default;
  FakeEnv(std::initializer_list<std::pair<const std::string, std::string>> values) {
    for (const auto& [name, value] : values) set(name, value);
  }

  void set(const std::string& name, std::string value) {
    values_[name] = platform::EnvValue{platform::EnvValue::State::Value, std::move(value)};
  }
  void set_not_text(const std::string& name) {
    values_[name] = platform::EnvValue{platform::EnvValue::State::NotText, {}};
  }

  EnvReader reader() {
    return [this](std::string_view name) {
      reads_.emplace_back(name);
      auto found = values_.find(std::string(name));
      return found == values_.end() ? platform::EnvValue{} : found->second;
    };
  }
  const std::vector<std::string>& reads() const { return reads_; }

 private:
  std::map<std::string, platform::EnvValue> values_;
  std::vector<std::string> reads_;
};

class FakeOut {
 public:
  OutputSink sink() {
    return [this](std::string_view bytes) -> platform::Status<> {
      if (broken_)
        return platform::err(platform::IoError::kind_only(platform::ErrorKind::BrokenPipe));
      text_ += bytes;
      return {};
    };
  }
  void break_pipe() { broken_ = true; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool broken_ = false;
};

// QuietFailures: while alive, failure reports raised on this thread go to a
// capture buffer instead of standard error.
class QuietFailures {
 public:
  QuietFailures()
      : buffer_(std::make_shared<check::CaptureBuffer>()),
        previous_(check::set_current_capture(buffer_)) {}
  ~QuietFailures() { check::set_current_capture(previous_); }
  QuietFailures(const QuietFailures&) = delete;
  QuietFailures& operator=(const QuietFailures&) = delete;

  std::string report() const { return buffer_->copy(); }

 private:
  check::CaptureTarget buffer_;
  check::CaptureTarget previous_;
};

}  // namespace runner::test_support
