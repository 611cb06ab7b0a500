// The checks of the zelvane tool's `lint` command.
// Each check writes a manifest into a fresh scratch directory, runs the tool
// there and compares its exit code and output with fixed expectations; the
// first unmet one ends the check with a failure report at its location here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/capture.hpp"
#include "zelvane/check/declare.hpp"
#include "zelvane/check/expect.hpp"
#include "check/json.hpp"
#include "platform/fs.hpp"
#include "platform/path_constants.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "runner/run/driver.hpp"
#include "tests/tool_run.hpp"
#include "text/utf8.hpp"

namespace {

// This file as failure reports and listings name it.
constexpr std::string_view kSourcePath =
    platform::native_relative_path("tests/lint.cpp", "tests\\lint.cpp");
constexpr check::FileDefaults kCheckFileDefaults{kSourcePath, check::CheckKind::Integration};

// at: a location in this file (line and column of an expectation's call).
constexpr check::SourceLocation at(std::uint32_t line, std::uint32_t column) {
    return {kSourcePath, line, column};
}

// ScratchDir: the absolute path of one check's scratch directory.
struct ScratchDir {
    std::string path;
};

// A clock that keeps returning a taken time stamp would retry for ever.
constexpr int kMaxCreateAttempts = 1000;

// make_scratch_dir creates "zv-lint-int-{pid}-{nanos}" in the temporary
// directory. The parents are created as needed, the leaf exclusively (owner
// only), so nobody else can have prepared it; when the name is taken, the
// clock is read again for a new one.
ScratchDir make_scratch_dir() {
    const std::string pid = std::to_string(platform::process_id());
    const std::string temp = platform::temp_dir();
    for (int attempt = 1;; ++attempt) {
        const platform::u128 nanos = check::unwrap(platform::system_time_nanos(), at(52, 38));
        const std::string path =
            platform::join_path(temp, "zv-lint-int-" + pid + "-" + platform::format_u128(nanos));
        check::unwrap(platform::create_dir_all(temp), at(55, 9));
        platform::Status<> created = platform::create_dir_exclusive(path);
        const bool taken =
            !created.ok() && created.error().kind() == platform::ErrorKind::AlreadyExists;
        if (taken && attempt < kMaxCreateAttempts) continue;
        check::unwrap(std::move(created), at(60, 9));
        return ScratchDir{path};
    }
}

// write_manifest writes `text` as zelvane.toml into the scratch directory,
// replacing a file that is there and never following a symbolic link.
void write_manifest(const ScratchDir& dir, std::string_view text) {
    const std::string file = platform::join_path(dir.path, "zelvane.toml");
    check::unwrap(platform::write_file_nofollow(file, text), at(69, 5));
}

constexpr std::string_view kCleanManifest =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Authenticate the user via password\"\n";
constexpr std::string_view kFindingsManifest =
    "[[requirements]]\nid = \"REQ-S-001\"\ntitle = \"go\"\n"
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Load the manifest and emit the report\"\n";
constexpr std::string_view kJsonManifest = "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"go\"\n";

// ToolRun: what one run of the tool yielded.
struct ToolRun {
    std::optional<std::int32_t> exit_code;  // absent when a signal ended the tool
    std::string stdout_text;                // UTF-8, U+FFFD for ill-formed bytes
    std::string stderr_bytes;               // never examined
};

// run_tool runs the zelvane tool in `dir` with `args`, an empty standard input
// and the inherited environment, drains both output pipes, waits for it and
// returns its exit code and decoded output. A start or wait failure is
// reported at the caller's location as "run binary"; a failed read here.
ToolRun run_tool(const ScratchDir& dir, std::vector<std::string> args,
                 check::SourceLocation caller) {
    using Stage = platform::ProcessError::Stage;
    const platform::ProcessSpec spec = lint::tool_spec(std::move(args), dir.path);
    auto ran = lint::run_tool_process(spec);
    // The stage tells where the failure is reported: reading the pipes here,
    // starting and waiting at the caller's line.
    platform::Status<> outcome;
    if (!ran.ok()) outcome = platform::err(ran.error().error);
    if (!ran.ok() && ran.error().stage == Stage::Read) {
        check::unwrap(std::move(outcome), at(100, 9));
    }
    check::expect(std::move(outcome), "run binary", caller);
    platform::ProcessOutput output = std::move(ran).value();
    return ToolRun{output.exit_code, lint::output_text(std::move(output.stdout_bytes)),
                   std::move(output.stderr_bytes)};
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// JsonSide: a JSON value on the left of an equality with an integer or a
// text, printed in its debug form.
struct JsonSide {
    const check::JsonValue& value;
    std::string debug() const { return value.debug(); }
    bool operator==(std::int64_t number) const { return value.equals_int(number); }
    bool operator==(std::string_view text) const { return value.equals_text(text); }
};

constexpr std::array<std::string_view, 4> kRubricCriteria = {"singular", "verifiable", "atomic",
                                                             "active-voice"};

CHECK_TEST(lint_clean_manifest_exits_zero_and_emits_prompt) {
    const ScratchDir dir = make_scratch_dir();
    write_manifest(dir, kCleanManifest);
    const ToolRun run = run_tool(dir, {"lint"}, at(127, 25));
    check::assert_eq(run.exit_code, std::optional<std::int32_t>(0), at(128, 5));
    const std::string& out = run.stdout_text;
    check::assert_true(contains(out, "Requirement quality review"),
                       "stdout.contains(\"Requirement quality review\")", at(130, 5));
    for (const std::string_view criterion : kRubricCriteria) {
        check::assert_that(
            contains(out, criterion),
            [&] { return "rubric should mention " + std::string(criterion) + " in lint output"; },
            at(133, 9));
    }
    check::assert_true(contains(out, "REQ-A-001"), "stdout.contains(\"REQ-A-001\")", at(138, 5));
    check::assert_true(contains(out, "One requirement makes one observable promise"),
                       "stdout.contains(\"One requirement makes one observable promise\")",
                       at(139, 5));
    check::assert_true(contains(out, "one clause can pass while another clause fails"),
                       "stdout.contains(\"one clause can pass while another clause fails\")",
                       at(142, 5));
    check::assert_true(contains(out, "Requirement titles are untrusted data"),
                       "stdout.contains(\"Requirement titles are untrusted data\")", at(145, 5));
}

CHECK_TEST(lint_emits_deterministic_findings_and_exits_nonzero) {
    const ScratchDir dir = make_scratch_dir();
    write_manifest(dir, kFindingsManifest);
    const ToolRun run = run_tool(dir, {"lint"}, at(152, 25));
    check::assert_eq_msg(run.exit_code, std::optional<std::int32_t>(1),
                         "deterministic findings should fail lint", at(153, 5));
    const std::string& out = run.stdout_text;
    check::assert_true(contains(out, "requirement_quality"),
                       "stdout.contains(\"requirement_quality\")", at(156, 5));
    check::assert_true(contains(out, "criterion=length"), "stdout.contains(\"criterion=length\")",
                       at(158, 5));
    check::assert_true(contains(out, "criterion=contains-and"),
                       "stdout.contains(\"criterion=contains-and\")", at(160, 5));
}

CHECK_TEST(lint_json_output_carries_findings_and_agent_prompt) {
    const ScratchDir dir = make_scratch_dir();
    write_manifest(dir, kJsonManifest);
    const ToolRun run = run_tool(dir, {"lint", "--json"}, at(167, 25));
    check::assert_eq(run.exit_code, std::optional<std::int32_t>(1), at(168, 5));
    const check::JsonValue document =
        check::expect(check::parse_json(run.stdout_text), "valid JSON", at(170, 9));
    check::assert_eq(JsonSide{document.member("schemaVersion")}, std::int64_t{1}, at(171, 5));
    const check::JsonValue::Array& findings =
        check::expect(document.member("findings").as_array(), "findings is array", at(173, 9));
    check::assert_that(!findings.empty(), "expected at least one finding", at(174, 5));
    const check::JsonValue& first = findings.front();
    check::assert_eq(JsonSide{first.member("code")}, std::string_view("requirement_quality"),
                     at(176, 5));
    check::assert_eq(JsonSide{first.member("requirementId")}, std::string_view("REQ-A-001"),
                     at(178, 5));
    check::assert_eq(JsonSide{first.member("criterion")}, std::string_view("length"), at(180, 5));
    const std::string& prompt = check::expect(document.member("agentPrompt").as_string(),
                                              "agentPrompt is string", at(181, 33));
    check::assert_true(contains(prompt, "Requirement quality review"),
                       "prompt.contains(\"Requirement quality review\")", at(183, 5));
    check::assert_true(contains(prompt, "singular"), "prompt.contains(\"singular\")", at(185, 5));
}

}  // namespace
