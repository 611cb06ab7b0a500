// The text attributes of the console behind standard output.
#include "platform/internal/windows_support.hpp"

#include "platform/console.hpp"

namespace platform {

std::optional<std::uint16_t> console_attributes() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
  return static_cast<std::uint16_t>(info.wAttributes);
}

void set_console_attributes(std::uint16_t attributes) {
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), attributes);
}

}  // namespace platform
