/*
 * Pins down the outcome rules with two tables and a few single cases. The first table turns the
 * time rule off and varies mode and payload; the second fixes the mode at No and varies time, kind
 * and enforcement. Single tests then cover where the rules meet: configured thresholds, an
 * expected failure that ran too long, and the join rule. All descriptors come from one helper, so
 * expected messages share its source position.
 */
#include "runner/run/classify.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace runner {
namespace {

using namespace std::chrono_literals;
using Kind = CheckOutcome::Kind;
using Mode = check::ExpectedFailure::Mode;

// The start position 31:4 is what the did-not-fail messages in the table end with; the end
// position 31:14 appears in none of them. The kind is Integration unless a test overwrites it,
// which decides the threshold that applies.
check::CheckDescriptor descriptor(Mode mode, std::string_view message = {},
                                  std::string_view file = "tests/lint.cpp") {
  check::CheckDescriptor d;
  d.name = "some_check";
  d.span = {file, 31, 4, 31, 14};
  d.expected_failure = {mode, message};
  d.kind = check::CheckKind::Integration;
  return d;
}

// One row: the inputs of the expectation stage, then the kind and exact message they must give. An
// empty message stands for an outcome that carries no text, as for a plain pass or a failure under
// Mode::No.
struct ExpectationCase {
  const char* label;
  Mode mode;
  std::string_view expected_message;
  FailurePayload payload;
  Kind kind;
  std::string message;
};

class ExpectationTable : public ::testing::TestWithParam<ExpectationCase> {};

TEST_P(ExpectationTable, ClassifiesByModeAndPayload) {
  const ExpectationCase& c = GetParam();
  // Without limits and without a time the time rule cannot apply, so the result is that of the
  // expectation alone.
  const CheckOutcome outcome = classify_outcome(descriptor(c.mode, c.expected_message), c.payload,
                                                std::nullopt, std::nullopt);
  EXPECT_EQ(outcome.kind, c.kind);
  EXPECT_EQ(outcome.message, c.message);
}

// The rows cover each mode with no failure, a text failure and another exception. "ile bo" spans
// the word break in "while booting", which shows that matching goes by characters and not by
// words. The quoted rows fix the escaping: a newline in the failure text must appear as backslash
// and n, so that the message keeps its three lines. The labels become test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Classify, ExpectationTable,
    ::testing::Values(
        ExpectationCase{"no_absent", Mode::No, {}, std::monostate{}, Kind::Passed, ""},
        ExpectationCase{"no_text", Mode::No, {}, TextPayload{"boom"}, Kind::Failed, ""},
        ExpectationCase{"no_other", Mode::No, {}, OtherPayload{"std::bad_alloc"}, Kind::Failed, ""},
        ExpectationCase{"yes_text", Mode::Yes, {}, TextPayload{"boom"}, Kind::Passed, ""},
        ExpectationCase{"yes_other", Mode::Yes, {}, OtherPayload{"int"}, Kind::Passed, ""},
        ExpectationCase{"yes_absent",
                        Mode::Yes,
                        {},
                        std::monostate{},
                        Kind::FailedWithMessage,
                        "test did not panic as expected at tests/lint.cpp:31:4"},
        ExpectationCase{"with_message_absent", Mode::YesWithMessage, "boom", std::monostate{},
                        Kind::FailedWithMessage,
                        "test did not panic as expected at tests/lint.cpp:31:4"},
        ExpectationCase{"contained_in_middle", Mode::YesWithMessage, "ile bo",
                        TextPayload{"while booting"}, Kind::Passed, ""},
        ExpectationCase{"empty_expected_in_any_text", Mode::YesWithMessage, "", TextPayload{""},
                        Kind::Passed, ""},
        ExpectationCase{"case_counts", Mode::YesWithMessage, "Boom", TextPayload{"boom"},
                        Kind::FailedWithMessage,
                        "panic did not contain expected string\n"
                        "      panic message: \"boom\"\n"
                        " expected substring: \"Boom\""},
        ExpectationCase{"quoted_debug_forms", Mode::YesWithMessage, "a\"b",
                        TextPayload{"line\nnext"}, Kind::FailedWithMessage,
                        "panic did not contain expected string\n"
                        "      panic message: \"line\\nnext\"\n"
                        " expected substring: \"a\\\"b\""},
        ExpectationCase{"non_text", Mode::YesWithMessage, "boom",
                        OtherPayload{"std::runtime_error"}, Kind::FailedWithMessage,
                        "expected panic with string value,\n"
                        " found non-string value: `std::runtime_error`\n"
                        "     expected substring: \"boom\""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Classify, DidNotFailMessageOmitsAnEmptySourceFile) {
  // With an empty file name the whole " at file:line:column" part must go, not just the name;
  // otherwise the message would end in a bare position.
  const CheckOutcome outcome =
      classify_outcome(descriptor(Mode::Yes, {}, ""), std::monostate{}, std::nullopt, std::nullopt);
  EXPECT_EQ(outcome.message, "test did not panic as expected");
}

// One row of the time rule. An empty exec_time means that no time was measured, which differs from
// a time of zero.
struct TimeCase {
  const char* label;
  bool fail_on_excess;
  std::optional<Duration> exec_time;
  FailurePayload payload;
  check::CheckKind kind;
  Kind expected;
};

class TimeRule : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeRule, AppliesOnlyToPassedChecksUnderEnforcement) {
  const TimeCase& c = GetParam();
  TimeLimitOptions limits;
  limits.fail_on_excess = c.fail_on_excess;
  // Under Mode::No an empty payload passes and a text payload fails, so the row's payload alone
  // decides whether the time rule has a Passed outcome to act on.
  check::CheckDescriptor d = descriptor(Mode::No);
  d.kind = c.kind;
  EXPECT_EQ(classify_outcome(d, c.payload, limits, c.exec_time).kind, c.expected);
}

// These rows rely on the default limits of TimeLimitOptions, so changing a default can break them.
// The pairs 999 ms and 1000 ms for Integration, and 119 s and 120 s for Unknown, fix the critical
// value from both sides; Unit is tried only at 100 ms. At 5 s a check still passes when
// enforcement is off, and one that failed stays Failed.
INSTANTIATE_TEST_SUITE_P(
    Classify, TimeRule,
    ::testing::Values(TimeCase{"below_critical", true, 999ms, std::monostate{},
                               check::CheckKind::Integration, Kind::Passed},
                      TimeCase{"equal_counts_as_reached", true, 1000ms, std::monostate{},
                               check::CheckKind::Integration, Kind::TimeLimitExceeded},
                      TimeCase{"report_only", false, 5s, std::monostate{},
                               check::CheckKind::Integration, Kind::Passed},
                      TimeCase{"failure_is_final", true, 5s, TextPayload{"boom"},
                               check::CheckKind::Integration, Kind::Failed},
                      TimeCase{"no_time", true, std::nullopt, std::monostate{},
                               check::CheckKind::Integration, Kind::Passed},
                      TimeCase{"unit_threshold", true, 100ms, std::monostate{},
                               check::CheckKind::Unit, Kind::TimeLimitExceeded},
                      TimeCase{"unknown_below_120s", true, 119s, std::monostate{},
                               check::CheckKind::Unknown, Kind::Passed},
                      TimeCase{"unknown_at_120s", true, 120s, std::monostate{},
                               check::CheckKind::Unknown, Kind::TimeLimitExceeded}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Classify, TimeRuleUsesConfiguredThresholds) {
  TimeLimitOptions limits;
  limits.fail_on_excess = true;
  // The second value is the critical one: 399 ms is well past 200 ms and still passes, while 400
  // ms does not.
  limits.integration = {200ms, 400ms};
  const check::CheckDescriptor d = descriptor(Mode::No);
  EXPECT_EQ(classify_outcome(d, std::monostate{}, limits, 399ms).kind, Kind::Passed);
  EXPECT_EQ(classify_outcome(d, std::monostate{}, limits, 400ms).kind, Kind::TimeLimitExceeded);
}

TEST(Classify, TimeRuleFollowsAnExpectedFailureThatPassed) {
  TimeLimitOptions limits;
  limits.fail_on_excess = true;
  // The failure "x" is expected, so the first stage gives Passed; 2 s is then over the default
  // Integration limit of 1000 ms and replaces it.
  EXPECT_EQ(classify_outcome(descriptor(Mode::Yes), TextPayload{"x"}, limits, 2s).kind,
            Kind::TimeLimitExceeded);
}

TEST(JoinRule, OnlyAPassedOutcomeOfAThreadThatFailedAfterSendingChanges) {
  const CheckOutcome changed = apply_join_rule(CheckOutcome::passed(), true);
  EXPECT_EQ(changed.kind, Kind::FailedWithMessage);
  EXPECT_EQ(changed.message, "panicked after reporting success");

  // The unchanged cases follow: a thread that ended normally keeps its pass, and a late failure
  // leaves Failed and TimeLimitExceeded as they were.
  EXPECT_EQ(apply_join_rule(CheckOutcome::passed(), false).kind, Kind::Passed);
  EXPECT_EQ(apply_join_rule(CheckOutcome::failed(), true).kind, Kind::Failed);
  EXPECT_EQ(apply_join_rule(CheckOutcome::time_limit_exceeded(), true).kind,
            Kind::TimeLimitExceeded);
  // The first message must survive, since it tells why the check failed before its thread did.
  const CheckOutcome kept = apply_join_rule(CheckOutcome::failed_with("first"), true);
  EXPECT_EQ(kept.message, "first");
}

}  // namespace
}  // namespace runner
