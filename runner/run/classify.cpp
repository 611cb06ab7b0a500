/*
 * Settles a check's outcome in stages. The failure expectation is judged first, from the mode and
 * payload; a Passed result is then held against the critical duration of the check's kind.
 * apply_join_rule takes an outcome already made and looks at how the thread ended. The last two
 * stages replace nothing but Passed, so a failure keeps its own message.
 */
#include "runner/run/classify.hpp"

#include <string_view>
#include <utility>

#include "text/quote.hpp"

namespace runner {

namespace {

using Mode = check::ExpectedFailure::Mode;

// did_not_fail_message: the message of an expected failure that did not
// happen, with the check's declaration when its file is known.
std::string did_not_fail_message(const check::CheckDescriptor& check) {
  std::string message = "test did not panic as expected";
  if (!check.span.file.empty()) {
    message += " at ";
    message += check.span.file;
    message += ':';
    message += std::to_string(check.span.start_line);
    message += ':';
    message += std::to_string(check.span.start_column);
  }
  return message;
}

// A missing failure is dealt with before the payload's type matters, so the code after that check
// sees text or another exception. Under Mode::No the payload's text does not enter the outcome.
CheckOutcome by_expectation(const check::CheckDescriptor& check, const FailurePayload& payload) {
  const check::ExpectedFailure& expected = check.expected_failure;
  const bool failed = !std::holds_alternative<std::monostate>(payload);

  if (expected.mode == Mode::No) {
    return failed ? CheckOutcome::failed() : CheckOutcome::passed();
  }
  if (!failed) {
    return CheckOutcome::failed_with(did_not_fail_message(check));
  }
  if (expected.mode == Mode::Yes) {
    return CheckOutcome::passed();
  }

  // YesWithMessage: the failure must be text holding the expected message.
  if (const auto* text = std::get_if<TextPayload>(&payload)) {
    // The search is case-sensitive, and an empty expected message is found at position 0 of any
    // text, so every text failure then passes.
    if (std::string_view(text->text).find(expected.message) != std::string_view::npos) {
      return CheckOutcome::passed();
    }
    return CheckOutcome::failed_with(
        "panic did not contain expected string\n      panic message: " +
        text::quote_debug(text->text) +
        "\n expected substring: " + text::quote_debug(expected.message));
  }
  // std::get cannot throw here: monostate and TextPayload have both returned above.
  const auto& other = std::get<OtherPayload>(payload);
  return CheckOutcome::failed_with(
      "expected panic with string value,\n found non-string value: `" + other.type_name +
      "`\n     expected substring: " + text::quote_debug(expected.message));
}

}  // namespace

CheckOutcome classify_outcome(const check::CheckDescriptor& check, const FailurePayload& payload,
                              const std::optional<TimeLimitOptions>& time_limits,
                              std::optional<Duration> exec_time) {
  CheckOutcome outcome = by_expectation(check, payload);
  // Reaching the limit counts: at a critical duration of 1000 ms, 999 ms passes and 1000 ms does
  // not.
  if (outcome.kind == CheckOutcome::Kind::Passed && time_limits && time_limits->fail_on_excess &&
      exec_time && *exec_time >= time_limits->threshold_for(check.kind).critical) {
    return CheckOutcome::time_limit_exceeded();
  }
  return outcome;
}

CheckOutcome apply_join_rule(CheckOutcome outcome, bool failed_after_send) {
  if (failed_after_send && outcome.kind == CheckOutcome::Kind::Passed) {
    return CheckOutcome::failed_with(kFailedAfterSuccess);
  }
  return outcome;
}

}  // namespace runner
