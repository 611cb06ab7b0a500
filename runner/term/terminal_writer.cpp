#include "runner/term/terminal_writer.hpp"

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

std::unique_ptr<TerminalWriter> open_terminal() {
  return open_terminal_with(system_environment(), std::make_unique<StdoutSink>(),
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

platform::Status<> BufferWriter::write(std::string_view bytes) {
  if (writes_ >= fail_after_) {
    // Once failing, the writer stays failed, like a closed pipe.
    return platform::err(platform::IoError::kind_only(platform::ErrorKind::BrokenPipe));
  }
  ++writes_;
  text_.append(bytes);
  return {};
}

platform::Status<> BufferWriter::flush() {
  ++flushes_;
  return {};
}

platform::Result<bool> BufferWriter::set_foreground(TerminalColor color) {
  text_ += "{fg " + std::to_string(color) + "}";
  return true;
}

platform::Result<bool> BufferWriter::reset() {
  text_ += "{reset}";
  return true;
}

}  // namespace runner
