// POSIX has no console attributes: reading yields nothing, setting does
// nothing. Colour there comes only from terminal descriptions.
#include "platform/console.hpp"

namespace platform {

std::optional<std::uint16_t> console_attributes() {
  return std::nullopt;
}

void set_console_attributes(std::uint16_t) {}

}  // namespace platform
