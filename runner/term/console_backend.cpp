#include "runner/term/console_backend.hpp"

#include "platform/console.hpp"

namespace runner {

namespace {

// The three colour bits swap red and blue between the two numberings; the
// table is its own inverse.
constexpr std::uint16_t kSwapRedBlue[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint16_t kIntensity = 8;

}  // namespace

std::optional<std::uint16_t> SystemConsole::attributes() {
  return platform::console_attributes();
}

void SystemConsole::set_attributes(std::uint16_t attributes) {
  platform::set_console_attributes(attributes);
}

std::uint16_t console_bits(TerminalColor color) {
  std::uint16_t bits = kSwapRedBlue[color & 7];
  if ((color & 8) != 0) bits |= kIntensity;
  return bits;
}

TerminalColor color_from_console_bits(std::uint16_t bits) {
  TerminalColor color = kSwapRedBlue[bits & 7];
  if ((bits & kIntensity) != 0) color += 8;
  return color;
}

ConsoleBackend::ConsoleBackend(std::unique_ptr<ByteSink> out, std::unique_ptr<Console> console)
    : out_(std::move(out)), console_(std::move(console)) {
  if (std::optional<std::uint16_t> attributes = console_->attributes()) {
    default_foreground_ = color_from_console_bits(*attributes & 0xF);
    default_background_ = color_from_console_bits((*attributes >> 4) & 0xF);
  }
  foreground_ = default_foreground_;
  background_ = default_background_;
}

platform::Result<bool> ConsoleBackend::set_foreground(TerminalColor color) {
  foreground_ = color;
  apply();
  return true;
}

platform::Result<bool> ConsoleBackend::reset() {
  foreground_ = default_foreground_;
  background_ = default_background_;
  apply();
  return true;
}

void ConsoleBackend::apply() {
  // Text already written keeps the old colour; a failed flush does not stop
  // the colour change.
  (void)out_->flush();
  console_->set_attributes(
      static_cast<std::uint16_t>(console_bits(foreground_) | (console_bits(background_) << 4)));
}

}  // namespace runner
