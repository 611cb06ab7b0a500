// open_terminal_with: the backend choice of open_terminal with the
// environment, the output stream and the console supplied by the caller.
#pragma once

#include <memory>

#include "runner/term/console_backend.hpp"
#include "runner/term/database.hpp"
#include "runner/term/output_sink.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

// open_terminal_with returns a TerminfoBackend when load_description finds a
// description, else a ConsoleBackend on `console` (which is then queried
// once). It never fails.
std::unique_ptr<TerminalWriter> open_terminal_with(const EnvReader& env,
                                                   std::unique_ptr<ByteSink> out,
                                                   std::unique_ptr<Console> console);

// open_terminal_deferred: the writer open_terminal returns. Text goes to `out`
// directly; the first colour operation makes the choice of open_terminal_with
// (reading `env` and querying `console` only then) and uses it from there on.
std::unique_ptr<TerminalWriter> open_terminal_deferred(EnvReader env, std::unique_ptr<ByteSink> out,
                                                       std::unique_ptr<Console> console);

}  // namespace runner
