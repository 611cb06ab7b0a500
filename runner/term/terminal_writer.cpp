#include "runner/term/terminal_writer.hpp"

#include "runner/model/environment.hpp"
#include "runner/term/console_backend.hpp"
#include "runner/term/database.hpp"
#include "runner/term/output_sink.hpp"
#include "runner/term/terminal_open.hpp"
#include "runner/term/terminfo_backend.hpp"

namespace runner {

std::unique_ptr<TerminalWriter> open_terminal_with(const EnvReader& env,
                                                   std::unique_ptr<ByteSink> out,
                                                   std::unique_ptr<Console> console) {
  if (std::optional<TerminalDescription> description = load_description(env)) {
    return std::make_unique<TerminfoBackend>(std::move(*description), std::move(out));
  }
  return std::make_unique<ConsoleBackend>(std::move(out), std::move(console));
}

namespace {

// DeferredTerminal: standard output that chooses its colour backend on the
// first colour operation. Both backends pass text straight to the sink, so
// until then the sink is written directly, and a run or listing without
// colour never reads a terminal description or queries the console.
class DeferredTerminal final : public TerminalWriter {
 public:
  DeferredTerminal(EnvReader env, std::unique_ptr<ByteSink> out, std::unique_ptr<Console> console)
      : env_(std::move(env)), out_(std::move(out)), console_(std::move(console)) {}

  platform::Status<> write(std::string_view bytes) override {
    return backend_ ? backend_->write(bytes) : out_->write(bytes);
  }
  platform::Status<> flush() override { return backend_ ? backend_->flush() : out_->flush(); }
  platform::Result<bool> set_foreground(TerminalColor color) override {
    return backend().set_foreground(color);
  }
  platform::Result<bool> reset() override { return backend().reset(); }

 private:
  TerminalWriter& backend() {
    if (!backend_) backend_ = open_terminal_with(env_, std::move(out_), std::move(console_));
    return *backend_;
  }

  EnvReader env_;
  std::unique_ptr<ByteSink> out_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<TerminalWriter> backend_;
};

}  // namespace

std::unique_ptr<TerminalWriter> open_terminal_deferred(EnvReader env, std::unique_ptr<ByteSink> out,
                                                       std::unique_ptr<Console> console) {
  return std::make_unique<DeferredTerminal>(std::move(env), std::move(out), std::move(console));
}

std::unique_ptr<TerminalWriter> open_terminal() {
  return open_terminal_deferred(process_env(), std::make_unique<StdoutSink>(),
                                std::make_unique<SystemConsole>());
}

platform::Status<> write_colored(TerminalWriter& out, bool color_enabled, std::string_view word,
                                 TerminalColor color) {
  if (color_enabled) {
    auto applied = out.set_foreground(color);
    if (!applied) return platform::err(std::move(applied).error());
  }
  ZL_TRY(out.write(word));
  if (color_enabled) {
    auto applied = out.reset();
    if (!applied) return platform::err(std::move(applied).error());
  }
  return out.flush();
}

platform::Status<> BatchWriter::write(std::string_view bytes) {
  pending_.append(bytes);
  return {};
}

platform::Result<bool> BatchWriter::set_foreground(TerminalColor color) {
  ZL_TRY(release());
  return out_.set_foreground(color);
}

platform::Result<bool> BatchWriter::reset() {
  ZL_TRY(release());
  return out_.reset();
}

platform::Status<> BatchWriter::release() {
  if (pending_.empty()) return {};
  // The text is dropped also when the write fails: like the pieces it was
  // gathered from, it is never written twice.
  std::string text = std::move(pending_);
  pending_.clear();
  ZL_TRY(out_.write(text));
  return out_.flush();
}

}  // namespace runner
