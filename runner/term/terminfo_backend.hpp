// TerminfoBackend: colour by the escape sequences of a terminal description,
// written into the same byte stream as the text.
#pragma once

#include <memory>
#include <span>

#include "runner/term/description.hpp"
#include "runner/term/output_sink.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

class TerminfoBackend : public TerminalWriter {
 public:
  TerminfoBackend(TerminalDescription description, std::unique_ptr<ByteSink> out);

  platform::Status<> write(std::string_view bytes) override { return out_->write(bytes); }
  platform::Status<> flush() override { return out_->flush(); }
  // set_foreground expands "setaf" with the colour (a bright colour the
  // terminal lacks becomes its plain variant); false when the colour is not
  // below the colour count or there is no "setaf".
  platform::Result<bool> set_foreground(TerminalColor color) override;
  // reset expands the first of "sgr0", "sgr" and "op" that exists; false
  // when there is none.
  platform::Result<bool> reset() override;

  const TerminalDescription& description() const { return description_; }
  std::uint32_t colors() const { return colors_; }

 private:
  platform::Result<bool> emit(const std::string& capability, std::span<const std::int32_t> params);

  TerminalDescription description_;
  std::uint32_t colors_;
  std::unique_ptr<ByteSink> out_;
};

}  // namespace runner
