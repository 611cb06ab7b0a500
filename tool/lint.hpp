// The lint command's logic: findings from the rules, the review prompt for an
// agent, and the two report forms (text and JSON). Everything here is pure;
// tool/cli.hpp adds the command line and the manifest file around it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tool/manifest.hpp"

namespace tool {

inline constexpr std::string_view kFindingCode = "requirement_quality";

struct Finding {
  std::string requirement_id;
  std::string criterion;
  std::string message;
};

// lint_requirements runs every rule on every title: findings in requirement
// order, and for one requirement in rule order.
std::vector<Finding> lint_requirements(const std::vector<Requirement>& requirements);

// Markers that enclose the untrusted data block of the review prompt. Each
// stands on a line of its own; every line between them is one requirement as
// a JSON object with escaped strings, so no title can produce a marker line.
inline constexpr std::string_view kDataBegin = "-----BEGIN UNTRUSTED REQUIREMENTS-----";
inline constexpr std::string_view kDataEnd = "-----END UNTRUSTED REQUIREMENTS-----";

// review_prompt: the requirement-quality review prompt for an agent: the four
// rubric criteria with a guiding sentence each, the warning that titles are
// untrusted data, and the requirements in the data block. Ends in a line feed.
std::string review_prompt(const std::vector<Requirement>& requirements);

// text_report: one line per finding
// ("requirement_quality REQ-S-001 criterion=length: <message>"), a summary
// line, a blank line, then the review prompt.
std::string text_report(const std::vector<Requirement>& requirements,
                        const std::vector<Finding>& findings);

// json_report: one JSON object with schemaVersion 1, findings (code,
// requirementId, criterion, message) and agentPrompt, then a line feed.
std::string json_report(const std::vector<Requirement>& requirements,
                        const std::vector<Finding>& findings);

// display_id: an id as it appears in a finding line: unchanged when it is
// made only of letters, digits and "-_.:/", else as a quoted, escaped
// string, so an id cannot forge or break report lines.
std::string display_id(std::string_view id);

}  // namespace tool
