// Turning what a check's run left behind into its outcome.
//
// A check ends in one of three ways: it returns without a failure, it
// returns or raises a failure whose payload is text, or it lets some other
// exception escape. FailurePayload models the three:
//   - std::monostate: no failure;
//   - TextPayload: a caught check::CheckFailure (its message is the text) or a
//     failure text returned by the run function;
//   - OtherPayload: any other exception, known only by the name of its type.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "check/public_names.hpp"
#include "runner/model/outcome.hpp"

namespace runner {

struct TextPayload {
  std::string text;
};

struct OtherPayload {
  std::string type_name;  // how the type is shown in the non-text message
};

using FailurePayload = std::variant<std::monostate, TextPayload, OtherPayload>;

// classify_outcome: the outcome of a check from its expected-failure mode and
// payload, followed by the time rule (a Passed check whose execution time
// reached its kind's critical duration while time limits are enforced becomes
// TimeLimitExceeded). Pure; runs on the check's thread.
CheckOutcome classify_outcome(const check::CheckDescriptor& check, const FailurePayload& payload,
                              const std::optional<TimeLimitOptions>& time_limits,
                              std::optional<Duration> exec_time);

// kFailedAfterSuccess: the message of a Passed check whose thread failed
// after its result had been sent.
inline constexpr const char* kFailedAfterSuccess = "panicked after reporting success";

// apply_join_rule: the outcome after the check's thread has been joined.
// `failed_after_send` tells whether the thread ended by a failure raised
// after the result was sent; only a Passed outcome changes.
CheckOutcome apply_join_rule(CheckOutcome outcome, bool failed_after_send);

}  // namespace runner
