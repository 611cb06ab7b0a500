// ConsoleBackend: colour by the text attributes of the Windows console behind
// standard output. Attribute changes are flushed in order with the text; on a
// handle that is not a console (and on POSIX) they do nothing and the text
// stays plain.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "runner/term/output_sink.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

// Console: the attribute word of the console screen buffer (low four bits the
// foreground, the next four the background, each with blue = 1, green = 2,
// red = 4 and intensity = 8).
class Console {
 public:
  virtual ~Console() = default;
  // attributes: absent when the query fails.
  virtual std::optional<std::uint16_t> attributes() = 0;
  // set_attributes: failures are ignored.
  virtual void set_attributes(std::uint16_t attributes) = 0;
};

// SystemConsole: the console of standard output (platform/console.hpp).
class SystemConsole : public Console {
 public:
  std::optional<std::uint16_t> attributes() override;
  void set_attributes(std::uint16_t attributes) override;
};

// console_bits / color_from_console_bits translate between colour numbers
// (red = 1, blue = 4) and the console's four colour bits (red = 4, blue = 1).
std::uint16_t console_bits(TerminalColor color);
TerminalColor color_from_console_bits(std::uint16_t bits);

class ConsoleBackend : public TerminalWriter {
 public:
  // The console's attributes are read once here; white on black when the
  // query fails.
  ConsoleBackend(std::unique_ptr<ByteSink> out, std::unique_ptr<Console> console);

  platform::Status<> write(std::string_view bytes) override { return out_->write(bytes); }
  platform::Status<> flush() override { return out_->flush(); }
  platform::Result<bool> set_foreground(TerminalColor color) override;
  // reset restores the foreground and background read at opening.
  platform::Result<bool> reset() override;

 private:
  void apply();

  std::unique_ptr<ByteSink> out_;
  std::unique_ptr<Console> console_;
  TerminalColor default_foreground_ = 7;
  TerminalColor default_background_ = 0;
  TerminalColor foreground_;
  TerminalColor background_;
};

}  // namespace runner
