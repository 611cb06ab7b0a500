// Each check in a process of its own, on request: the program starts a
// child process of its own executable for every try of a check, and the child
// runs exactly that check the way a thread of the program would (on its own
// thread named after it, its output captured) and hands its output and result
// back over a channel (runner/run/child_protocol.hpp). A child that crashes,
// exits early or runs past the check time limit costs that one check: it is
// reported as failed with what it wrote and a line that says how it ended.
//
// The child learns what to run from one environment variable that the
// program sets for it alone; the variable is removed before the check runs,
// so the check sees the program's environment.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "check/public_names.hpp"
#include "platform/process.hpp"
#include "runner/run/check_try.hpp"

namespace runner {

inline constexpr std::string_view kChildChannelVariable = "ZELVANE_CHECK_CHILD_CHANNEL";

// run_try_in_child: one try of the job's check in a child process, and its
// result. Blocks until the child has ended.
CompletedCheck run_try_in_child(const CheckJob& job);

// child_end_line: the line that says how a child that did not finish its
// check ended (with its line feed). `crash_code` is the code the child
// reported while it crashed, when it could.
std::string child_end_line(const platform::ChildEnd& end, std::optional<std::uint32_t> crash_code);

// timeout_line: the line of a check stopped by the check time limit.
std::string timeout_line(std::uint64_t seconds);

// child_instruction: in a child process that run_try_in_child started, what
// its variable says; nothing in any other process.
std::optional<std::string> child_instruction();

// run_check_child: the whole life of a child process: runs the one check
// that `instruction` names from `registry`, hands its output and result to
// the program that started it, and ends the process.
[[noreturn]] void run_check_child(std::span<const check::CheckDescriptor> registry,
                                  const std::string& instruction);

}  // namespace runner
