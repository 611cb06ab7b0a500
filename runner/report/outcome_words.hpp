// The words and colour of each check outcome, in one table for every report
// and the log file.
#pragma once

#include <string_view>

#include "runner/model/outcome.hpp"
#include "runner/term/terminal_writer.hpp"

namespace runner {

struct OutcomeWords {
  // console: the word after "test name ... " in the pretty form (an ignored
  // check adds ", " and its ignore message; a benchmark adds ": " and its
  // samples).
  std::string_view console;
  TerminalColor color;
  // log: the word that starts its log-file line (": " and the message
  // follow for a failure with a message and an ignored check with one); empty
  // for a benchmark, whose samples text stands there instead.
  std::string_view log;
  // json_event: the "event" member of its JSON line; empty for a benchmark,
  // whose line is of type "bench" and has no event.
  std::string_view json_event;
  // terse_mark: its mark in the terse form; empty when the check gets a line
  // of its own there.
  std::string_view terse_mark;
  // junit_type: the `type` of its JUnit `failure` element; empty for an
  // outcome that is no failure.
  std::string_view junit_type;
};

// outcome_words: the row of `kind`.
const OutcomeWords& outcome_words(CheckOutcome::Kind kind);

}  // namespace runner
