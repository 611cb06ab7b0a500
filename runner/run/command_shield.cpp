#include "runner/run/command_shield.hpp"

#include <thread>

#include "platform/system.hpp"

namespace runner {

platform::Result<std::string> shield_token() {
  unsigned char bytes[16];
  ZL_TRY(platform::random_bytes(bytes));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    token.push_back(kDigits[b >> 4]);
    token.push_back(kDigits[b & 0xF]);
  }
  return token;
}

void settle_stream(platform::StdStream written) {
  if (platform::std_streams_shared() || !platform::std_stream_is_pipe(platform::StdStream::Out) ||
      !platform::std_stream_is_pipe(platform::StdStream::Err)) {
    return;
  }
  (void)platform::wait_until_read(written, kSettleLimit);
  std::this_thread::sleep_for(kSettlePause);
}

platform::Status<> CommandShield::begin() {
  begun_ = true;
  ZL_TRY(io_.err("::stop-commands::" + token_ + "\n"));
  io_.settle(platform::StdStream::Err);
  return {};
}

platform::Status<> CommandShield::end(std::string_view annotations) {
  if (!begun_ || ended_) return {};
  ended_ = true;
  // What a check wrote through the C or C++ streams and left in their
  // buffers would otherwise reach the pipe only at the program's exit,
  // after the resume line.
  io_.flush();
  io_.settle(platform::StdStream::Out);
  return io_.err("::" + token_ + "::\n" + std::string(annotations));
}

}  // namespace runner
