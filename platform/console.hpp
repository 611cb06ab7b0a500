// The Windows console's text attributes of standard output. On POSIX there is
// no console: reading fails and setting does nothing.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// console_attributes reads the attribute word of the console screen buffer
// behind standard output; absent when the query fails (not a console).
std::optional<std::uint16_t> console_attributes();

// set_console_attributes sets the attribute word; the result is ignored, so on
// a handle that is not a console nothing happens.
void set_console_attributes(std::uint16_t attributes);

}  // namespace platform
