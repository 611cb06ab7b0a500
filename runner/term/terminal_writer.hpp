// TerminalWriter: a byte sink (standard output) with two colour operations
// added. Reports write through it; a test hands them a BufferWriter
// (test_doubles.hpp) instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runner/term/output_sink.hpp"
#include "zelvane/platform/io_error.hpp"
#include "zelvane/platform/result.hpp"

namespace runner {

// TerminalColor: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white; 8 to 15 the bright variants.
using TerminalColor = std::uint32_t;
namespace color {
inline constexpr TerminalColor kRed = 1;
inline constexpr TerminalColor kGreen = 2;
inline constexpr TerminalColor kYellow = 3;
inline constexpr TerminalColor kCyan = 6;
}  // namespace color

class TerminalWriter : public ByteSink {
 public:
  // set_foreground: true when applied, false when the backend cannot apply it.
  virtual platform::Result<bool> set_foreground(TerminalColor color) = 0;
  // reset: back to the terminal's default attributes.
  virtual platform::Result<bool> reset() = 0;
};

// open_terminal: the writer for standard output (a terminal-description
// backend when TERM names a description that is found, else the console
// backend). The choice is made at the first colour operation, so output
// without colour costs no description lookup.
std::unique_ptr<TerminalWriter> open_terminal();

// write_colored writes one coloured word: set_foreground when `color_enabled`,
// the word, reset when `color_enabled`, then a flush.
platform::Status<> write_colored(TerminalWriter& out, bool color_enabled, std::string_view word,
                                 TerminalColor color);

// BatchWriter: gathers the text written through it and hands it to `out` in
// one write when release() is called, so that a report line or a listing
// costs one system call instead of one per piece. flush() alone does not
// release: the owner calls release() at every point where the text must be
// out (before anything else may write to the stream). A colour operation
// releases first so that text and colour stay in order.
class BatchWriter : public TerminalWriter {
 public:
  explicit BatchWriter(TerminalWriter& out) : out_(out) {}
  platform::Status<> write(std::string_view bytes) override;
  platform::Status<> flush() override { return {}; }
  platform::Result<bool> set_foreground(TerminalColor color) override;
  platform::Result<bool> reset() override;

  // release writes the gathered text (if any) to `out` and flushes it.
  platform::Status<> release();
  std::size_t pending() const { return pending_.size(); }

 private:
  TerminalWriter& out_;
  std::string pending_;
};

}  // namespace runner
