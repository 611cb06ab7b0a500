/*
 * Turns colour requests into escape bytes: a capability is looked up in the description, expanded
 * with its parameters and written to the owned sink, in order with the text. A false result means
 * nothing was written.
 */
#include "runner/term/terminfo_backend.hpp"

#include "runner/term/expansion.hpp"
#include "zelvane/platform/io_error.hpp"

namespace runner {

// colors_ reads the member description_, not the moved-from parameter, so description_ must stay
// declared before it.
TerminfoBackend::TerminfoBackend(TerminalDescription description, std::unique_ptr<ByteSink> out)
    : description_(std::move(description)),
      colors_(color_count(description_)),
      out_(std::move(out)) {}

platform::Result<bool> TerminfoBackend::emit(const std::string& capability,
                                             std::span<const std::int32_t> params) {
  auto expanded = expand_capability(capability, params);
  if (!expanded) {
    return platform::err(platform::IoError::with_message(platform::ErrorKind::InvalidData,
                                                         expanded.error().message()));
  }
  ZL_TRY(out_->write(expanded.value()));
  return true;
}

platform::Result<bool> TerminfoBackend::set_foreground(TerminalColor color) {
  // With 8 colours 12 becomes 4; with 16 it stays 12; with 4 it becomes 4 and is still refused.
  if (color >= 8 && color <= 15 && color >= colors_) color -= 8;
  const std::string* setaf = description_.string("setaf");
  if (color >= colors_ || setaf == nullptr) return false;
  const std::int32_t param = static_cast<std::int32_t>(color);
  return emit(*setaf, std::span<const std::int32_t>(&param, 1));
}

platform::Result<bool> TerminfoBackend::reset() {
  for (const char* name : {"sgr0", "sgr", "op"}) {
    if (const std::string* capability = description_.string(name)) return emit(*capability, {});
  }
  return false;
}

}  // namespace runner
