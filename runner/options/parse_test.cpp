/*
 * Runs parse_run_options on made-up argument lists with a fake environment and a fake output, and
 * checks the outcome, the text written and the settings read. The larger tests are tables: a row
 * holds arguments and what must come of them, and args_text names the row when it fails. Accepted
 * lines are compared as text, by applying a row's changes to a default RunOptions and putting both
 * it and the result through describe. Malformed settings and failed writes leave the parser as an
 * exception, which failure_of catches and turns into its message. The help tests share help_for,
 * and the last test fixes the table order on which the help depends.
 */
#include "runner/options/parse.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "runner/options/test_support.hpp"
#include "testing/golden_compare.hpp"
#include "testing/golden_mask.hpp"
#include "zelvane/check/declare.hpp"
#include "zelvane/check/failure.hpp"

namespace runner {
namespace {

using Args = std::vector<std::string>;
using test_support::FakeEnv;
using test_support::FakeOut;
using test_support::QuietFailures;

// These arguments open the experimental options only together with CHECK_PREVIEW in the
// environment; a row that uses them without it expects a refusal.
const Args kPreview = {"-Z", "unstable-options"};

// The parser takes the first argument as the program path and scans the rest. Without this name in
// front, the first option of a row would be swallowed as the path.
Args with_program(const Args& args) {
  Args all = {"zelvane-lint-checks"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// The left side is taken by value, so kPreview itself stays unchanged when rows are built from it.
// The right side has to be written as Args{...}, because a bare braced list cannot be an operand.
Args operator+(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string join(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

// The quotes keep an empty argument or one with spaces visible in a failure message: {"-Z", ""}
// reads '-Z' ''.
std::string args_text(const Args& args) {
  std::string out;
  for (const auto& a : args) out += "'" + a + "' ";
  return out;
}

// describe: every field of RunOptions in one line, so that a mismatch shows
// which field differs.
std::string describe(const RunOptions& o) {
  // Limits are shown in whole milliseconds, the unit in which the time settings are given, so 0.5
  // seconds reads 500.
  auto ms = [](Duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  // Scoped enums do not stream by themselves, hence the casts to int. An absent optional number
  // prints as "-", which keeps "no thread count" apart from any count. A field added to RunOptions
  // has to be added here too, or the comparison in AcceptedCommandLines will not notice it.
  std::ostringstream s;
  s << "list=" << o.list << " filters=" << join(o.filters) << " exact=" << o.exact
    << " skip=" << join(o.skip) << " ignored=" << static_cast<int>(o.ignored)
    << " run_checks=" << o.run_checks << " run_benchmarks=" << o.run_benchmarks
    << " log_file=" << (o.log_file ? *o.log_file : "-") << " no_capture=" << o.no_capture
    << " color=" << static_cast<int>(o.color) << " format=" << static_cast<int>(o.format)
    << " show_output=" << o.show_output << " shuffle=" << o.shuffle
    << " shuffle_seed=" << (o.shuffle_seed ? std::to_string(*o.shuffle_seed) : "-")
    << " thread_count=" << (o.thread_count ? std::to_string(*o.thread_count) : "-")
    << " fail_fast=" << o.fail_fast << " force_in_process=" << o.force_in_process
    << " exclude_expected_failures=" << o.exclude_expected_failures << " time_limits=";
  // Absent limits and limits at their default values are different outcomes: the first means that
  // neither time flag was given. They print as "-" and as a braced group.
  if (o.time_limits) {
    const TimeLimitOptions& t = *o.time_limits;
    s << "{fail=" << t.fail_on_excess << " unit=" << ms(t.unit.warn) << "/" << ms(t.unit.critical)
      << " integration=" << ms(t.integration.warn) << "/" << ms(t.integration.critical)
      << " doc=" << ms(t.doc.warn) << "/" << ms(t.doc.critical) << "}";
  } else {
    s << "-";
  }
  return s.str();
}

// --- rejected command lines --------------------------------------------------

TEST(ParseRunOptions, RejectedCommandLines) {
  struct Case {
    Args args;
    FakeEnv env;
    std::string message;
  };
  const std::string preview = "the option `Z` is only accepted on the preview channel";
  auto gated_flag = [](const std::string& name) {
    return "The \"" + name +
           "\" flag is only accepted on the preview channel with -Z unstable-options";
  };
  // A number message is put together from a prefix that ends in "(error: " and a reason that
  // brings the closing parenthesis. For example, threads_number + digit ends in "(error: invalid
  // digit found in string)". The colour and format prefixes work alike, with the refused value and
  // ")" added by the row.
  const std::string seed_number = "argument for --shuffle-seed must be a number (error: ";
  const std::string threads_number = "argument for --test-threads must be a number > 0 (error: ";
  const std::string empty = "cannot parse integer from empty string)";
  const std::string digit = "invalid digit found in string)";
  const std::string large = "number too large to fit in target type)";
  const std::string color = "argument for --color must be auto, always, or never (was ";
  const std::string format = "argument for --format must be pretty, terse, json or junit (was ";
  const FakeEnv none;
  // The value is empty on purpose: the gate asks whether the setting is present and does not look
  // at what it holds.
  const FakeEnv open{{"CHECK_PREVIEW", ""}};

  // Rows with two faults fix which refusal wins. "--ensure-time --report-time" must name
  // report-time, since the gate walks its own list and not the command line. "--shuffle-seed x
  // --shuffle" names shuffle, because the flags are tested before the seed option, and the bad
  // seed is not even parsed. "--test-threads 0 --color purple" reports the thread count, which is
  // validated before the colour. In "--color --list" the second word is taken as the colour's
  // value, so the message quotes it.
  std::vector<Case> cases = {
      // Scan errors, which win over the help.
      {{"-h", "--bogus"}, none, "Unrecognized option: 'bogus'"},
      {{"-h", "-h"}, none, "Option 'help' given more than once"},
      {{"-h", "--help"}, none, "Option 'help' given more than once"},
      {{"-qx"}, none, "Unrecognized option: 'x'"},
      {{"--list=yes"}, none, "Option 'list' does not take an argument"},
      {{"-Z"}, open, "Argument to option 'Z' missing"},
      {{"--test-threads"}, none, "Argument to option 'test-threads' missing"},
      {{"--logfile"}, none, "Argument to option 'logfile' missing"},
      {{"--nocapture", "--nocapture"}, none, "Option 'nocapture' given more than once"},
      {{"--NOCAPTURE"}, none, "Unrecognized option: 'NOCAPTURE'"},
      {{"--color", "a", "--color", "b"}, none, "Option 'color' given more than once"},
      // -Z and the permission setting.
      {kPreview, none, preview},
      {{"-Z", "wrong"}, none, preview},
      {{"-Z", "wrong"}, open, "Unrecognized option to `Z`"},
      {{"-Z", "Unstable-options"}, open, "Unrecognized option to `Z`"},
      {{"-Z", ""}, open, "Unrecognized option to `Z`"},
      // Gated flags, in the order they are tested.
      {{"--force-run-in-process"}, none, gated_flag("force-run-in-process")},
      {{"--exclude-should-panic"}, none, gated_flag("exclude-should-panic")},
      {{"--fail-fast"}, none, gated_flag("fail-fast")},
      {{"--report-time"}, none, gated_flag("report-time")},
      {{"--ensure-time"}, none, gated_flag("ensure-time")},
      {{"--shuffle"}, none, gated_flag("shuffle")},
      {{"--shuffle-seed", "1"},
       none,
       "The \"shuffle-seed\" option is only accepted on the preview channel with -Z "
       "unstable-options"},
      {{"--ensure-time", "--force-run-in-process"}, none, gated_flag("force-run-in-process")},
      {{"--fail-fast", "--exclude-should-panic"}, none, gated_flag("exclude-should-panic")},
      {{"--ensure-time", "--report-time"}, none, gated_flag("report-time")},
      {{"--shuffle", "--ensure-time"}, none, gated_flag("ensure-time")},
      {{"--shuffle-seed", "x", "--shuffle"}, none, gated_flag("shuffle")},
      {{"--shuffle-seed", "x"},
       none,
       "The \"shuffle-seed\" option is only accepted on the preview channel with -Z "
       "unstable-options"},
      {{"--format", "json"},
       none,
       "The \"json\" format is only accepted on the preview channel with -Z unstable-options"},
      {{"--format", "junit"},
       none,
       "The \"junit\" format is only accepted on the preview channel with -Z unstable-options"},
      // Shuffle seed values.
      {kPreview + Args{"--shuffle-seed", "x"}, open, seed_number + digit},
      {kPreview + Args{"--shuffle-seed", "-1"}, open, seed_number + digit},
      {kPreview + Args{"--shuffle-seed="}, open, seed_number + empty},
      {kPreview + Args{"--shuffle-seed", "18446744073709551616"}, open, seed_number + large},
      // Ignored modes: only after every gate has passed.
      {{"--include-ignored", "--ignored"},
       none,
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--include-ignored", "--ignored", "--shuffle"}, none, gated_flag("shuffle")},
      {{"--include-ignored", "--ignored", "--test-threads", "0"},
       none,
       "the options --include-ignored and --ignored are mutually exclusive"},
      // Thread counts.
      {{"--test-threads", "0"}, none, "argument for --test-threads must not be 0"},
      {{"--test-threads", "+0"}, none, "argument for --test-threads must not be 0"},
      {{"--test-threads", "-1"}, none, threads_number + digit},
      {{"--test-threads", ""}, none, threads_number + empty},
      {{"--test-threads="}, none, threads_number + empty},
      {{"--test-threads", "+"}, none, threads_number + digit},
      {{"--test-threads", " 4"}, none, threads_number + digit},
      {{"--test-threads", "4 "}, none, threads_number + digit},
      {{"--test-threads", "18446744073709551616"}, none, threads_number + large},
      {{"--test-threads", "0", "--color", "purple"},
       none,
       "argument for --test-threads must not be 0"},
      // Colour and format.
      {{"--color", "--list"}, none, color + "--list)"},
      {{"--color="}, none, color + ")"},
      {{"--color", "ALWAYS"}, none, color + "ALWAYS)"},
      {{"--color", "purple", "--format", "xml"}, none, color + "purple)"},
      {{"--format", "xml"}, none, format + "xml)"},
      {{"--format", "JSON"}, none, format + "JSON)"},
      {kPreview + Args{"--format", "Junit"}, open, format + "Junit)"},
      {{"--format="}, none, format + ")"},
      {{"-q", "--format", "quiet"}, none, format + "quiet)"},
      // Nothing is written on an error, the --logfile warning included.
      {{"--logfile", "out.txt", "--color", "x"}, none, color + "x)"},
  };
  // A permission setting that is not valid text counts as absent.
  FakeEnv not_text;
  // This state is set by a call and not by a name and value pair, so the row is built here and
  // added after the table. The gate then sees no CHECK_PREVIEW and refuses -Z as if it were unset.
  not_text.set_not_text("CHECK_PREVIEW");
  cases.push_back({kPreview, not_text, preview});

  for (auto& c : cases) {
    FakeOut out;
    const ParseOutcome outcome =
        parse_run_options(with_program(c.args), c.env.reader(), out.sink());
    const auto* error = std::get_if<OptionsError>(&outcome);
    // A null pointer means that the line was accepted or showed the help. The assertion ends the
    // whole test there, as the next line reads through the pointer.
    ASSERT_NE(error, nullptr) << args_text(c.args);
    EXPECT_EQ(error->message, c.message) << args_text(c.args);
    // The parser writes the --logfile warning as its last step, after validation. Moving that
    // write earlier would break this check for the row that combines --logfile with a bad colour.
    EXPECT_EQ(out.text(), "") << args_text(c.args);
  }
}

// --- accepted command lines --------------------------------------------------

TEST(ParseRunOptions, AcceptedCommandLines) {
  struct Case {
    Args args;
    FakeEnv env;
    // Makes the row's changes to a default RunOptions, so a row states only what its arguments
    // alter.
    std::function<void(RunOptions&)> expect;
  };
  const FakeEnv none;
  const FakeEnv open{{"CHECK_PREVIEW", ""}};
  // Rows with no changes also tie the defaults of RunOptions to what the parser assigns when
  // nothing is given: checks run, ignored mode Normal, format Pretty. Changing one side alone
  // makes them fail.
  auto defaults = [](RunOptions&) {};
  // The thresholds stay at the defaults of TimeLimitOptions, which the parser must also deliver
  // when no time setting is present. The flag is true as soon as --ensure-time is given, with or
  // without --report-time.
  auto time_limits = [](bool fail) {
    TimeLimitOptions t;
    t.fail_on_excess = fail;
    return t;
  };

  // Several rows combine options that meet in one field. An explicit --format wins over -q, since
  // quiet is looked at only when no format was given; thus "--format pretty -q" stays Pretty.
  // "--bench --test" runs both kinds: run_checks is "not benchmarks, or --test", here false or
  // true, so only run_benchmarks differs from the defaults.
  std::vector<Case> cases = {
      {{}, none, defaults},
      {{"a", "--exact", "b"},
       none,
       [](RunOptions& o) {
         // Free arguments may stand on either side of an option and keep their order.
         o.filters = {"a", "b"};
         o.exact = true;
       }},
      {{"--skip", "a", "--skip=b", "--skip", "a"},
       none,
       [](RunOptions& o) {
         // Repeated values are collected in the order given, whichever way they are spelled, and
         // the duplicate "a" is kept.
         o.skip = {"a", "b", "a"};
       }},
      {{"--", "--list"}, none, [](RunOptions& o) { o.filters = {"--list"}; }},
      {{"-"}, none, [](RunOptions& o) { o.filters = {"-"}; }},
      {{""}, none, [](RunOptions& o) { o.filters = {""}; }},
      {{"x", "--list", "--", "-h"},
       none,
       [](RunOptions& o) {
         o.list = true;
         // After "--" everything is a filter, so this -h must not bring up the help, while --list
         // before it still counts as an option.
         o.filters = {"x", "-h"};
       }},
      {{"--format", "pretty", "-q"}, none, defaults},
      {{"-q"}, none, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"--quiet"}, none, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"--q"}, none, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"--format=terse"}, none, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"--test-threads", "+4"}, none, [](RunOptions& o) { o.thread_count = 4; }},
      {{"--test-threads=1"}, none, [](RunOptions& o) { o.thread_count = 1; }},
      {{"--test-threads", "18446744073709551615"},
       none,
       [](RunOptions& o) { o.thread_count = 18446744073709551615u; }},
      {{"--include-ignored"}, none, [](RunOptions& o) { o.ignored = IgnoredMode::Include; }},
      {{"--ignored"}, none, [](RunOptions& o) { o.ignored = IgnoredMode::Only; }},
      {{"--bench"},
       none,
       [](RunOptions& o) {
         // With --bench alone, run_checks becomes false, because benchmarks are on and --test is
         // absent.
         o.run_checks = false;
         o.run_benchmarks = true;
       }},
      {{"--bench", "--test"}, none, [](RunOptions& o) { o.run_benchmarks = true; }},
      {{"--test"}, none, defaults},
      {{"--list", "--show-output", "--color", "always"},
       none,
       [](RunOptions& o) {
         o.list = true;
         o.show_output = true;
         o.color = ColorMode::Always;
       }},
      {{"--color=never"}, none, [](RunOptions& o) { o.color = ColorMode::Never; }},
      {{"--color", "auto"}, none, defaults},
      {{"--nocapture"}, none, [](RunOptions& o) { o.no_capture = true; }},
      {{"--no-capture"}, none, [](RunOptions& o) { o.no_capture = true; }},
      {{"--no-capture", "--nocapture"}, none, [](RunOptions& o) { o.no_capture = true; }},
      {{}, FakeEnv{{"CHECK_NOCAPTURE", "0"}}, defaults},
      {{}, FakeEnv{{"CHECK_NOCAPTURE", ""}}, [](RunOptions& o) { o.no_capture = true; }},
      {{}, FakeEnv{{"CHECK_NOCAPTURE", "no"}}, [](RunOptions& o) { o.no_capture = true; }},
      // Experimental options, opened by -Z in every spelling.
      {kPreview, open, defaults},
      {{"-Zunstable-options", "--fail-fast"}, open, [](RunOptions& o) { o.fail_fast = true; }},
      {{"--Z=unstable-options", "--force-run-in-process", "--exclude-should-panic"},
       open,
       [](RunOptions& o) {
         o.force_in_process = true;
         o.exclude_expected_failures = true;
       }},
      {{"-Z", "unstable-options"}, FakeEnv{{"CHECK_PREVIEW", "0"}}, defaults},
      {kPreview + Args{"--shuffle"}, open, [](RunOptions& o) { o.shuffle = true; }},
      {kPreview + Args{"--shuffle-seed", "18446744073709551615"}, open,
       [](RunOptions& o) { o.shuffle_seed = 18446744073709551615u; }},
      {kPreview + Args{"--shuffle-seed", "+7", "--shuffle"}, open,
       [](RunOptions& o) {
         // The seed and the shuffle switch are independent: a seed alone fills shuffle_seed and
         // leaves shuffle false, as the row before this one shows, so both are set here.
         o.shuffle = true;
         o.shuffle_seed = 7;
       }},
      {kPreview + Args{"--format", "json"}, open,
       [](RunOptions& o) { o.format = ReportFormat::Json; }},
      {kPreview + Args{"--format", "junit", "-q"}, open,
       [](RunOptions& o) { o.format = ReportFormat::Junit; }},
      {kPreview + Args{"--report-time"}, open,
       [&](RunOptions& o) { o.time_limits = time_limits(false); }},
      {kPreview + Args{"--ensure-time"}, open,
       [&](RunOptions& o) { o.time_limits = time_limits(true); }},
      {kPreview + Args{"--ensure-time", "--report-time"},
       FakeEnv{{"CHECK_PREVIEW", "1"}, {"CHECK_TIME_INTEGRATION", "200,400"}},
       [&](RunOptions& o) {
         o.time_limits = time_limits(true);
         // Only the integration limits have a setting in this row: "200,400" gives a warn time of
         // 200 ms and a critical time of 400 ms. The unit and doc limits must keep their defaults.
         o.time_limits->integration = {std::chrono::milliseconds(200),
                                       std::chrono::milliseconds(400)};
       }},
      // The shuffle settings count only while experimental options are open.
      {kPreview, FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_SHUFFLE", "0"}}, defaults},
      {kPreview, FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_SHUFFLE", ""}},
       [](RunOptions& o) { o.shuffle = true; }},
      {kPreview, FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_SHUFFLE", "1"}},
       [](RunOptions& o) { o.shuffle = true; }},
      {{}, FakeEnv{{"CHECK_SHUFFLE", "1"}, {"CHECK_SHUFFLE_SEED", "x"}}, defaults},
      {kPreview, FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_SHUFFLE_SEED", "+42"}},
       [](RunOptions& o) { o.shuffle_seed = 42; }},
      {kPreview + Args{"--shuffle-seed", "5"},
       FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_SHUFFLE_SEED", "x"}},
       [](RunOptions& o) { o.shuffle_seed = 5; }},
  };
  // Settings that are not valid text count as absent.
  FakeEnv not_text{{"CHECK_PREVIEW", ""}};
  // CHECK_PREVIEW stays readable so that the gate opens and the parser really reaches these three
  // settings. Had the seed counted as present, it could have stopped the parse with a failure; the
  // other two could have switched shuffle or no_capture on.
  not_text.set_not_text("CHECK_SHUFFLE");
  not_text.set_not_text("CHECK_SHUFFLE_SEED");
  not_text.set_not_text("CHECK_NOCAPTURE");
  cases.push_back({kPreview, not_text, defaults});

  for (auto& c : cases) {
    FakeOut out;
    const ParseOutcome outcome =
        parse_run_options(with_program(c.args), c.env.reader(), out.sink());
    const auto* options = std::get_if<RunOptions>(&outcome);
    // When a row is not accepted, the message tells why: the refusal's own text, or "help" for the
    // one outcome that is left.
    ASSERT_NE(options, nullptr) << args_text(c.args)
                                << (std::holds_alternative<OptionsError>(outcome)
                                        ? std::get<OptionsError>(outcome).message
                                        : std::string("help"));
    // A fresh default for each row keeps one row's changes out of the next.
    RunOptions expected;
    c.expect(expected);
    // Both sides are compared as one line of text, so a mismatch prints the two full descriptions.
    EXPECT_EQ(describe(*options), describe(expected)) << args_text(c.args);
    EXPECT_EQ(out.text(), "") << args_text(c.args);
  }
}

TEST(ParseRunOptions, LogfileIsTakenUnchangedAndWarnsWithoutALineEnd) {
  FakeEnv env;
  FakeOut out;
  const ParseOutcome outcome =
      parse_run_options(with_program({"--logfile", "dir/out file.txt"}), env.reader(), out.sink());
  const auto* options = std::get_if<RunOptions>(&outcome);
  ASSERT_NE(options, nullptr);
  // The path is kept as one string, with its slash and its space; the parser only stores it.
  EXPECT_EQ(options->log_file, "dir/out file.txt");
  // The comparison is exact, so a line end added to the warning would fail here.
  EXPECT_EQ(out.text(), "warning: `--logfile` is deprecated");
}

TEST(ParseRunOptions, NoArgumentsAtAll) {
  FakeEnv env;
  FakeOut out;
  // The list is empty, without even a program path. The parser must then not step past the first
  // element; it scans an empty rest and ends with the same defaults as a line that holds only the
  // program name.
  const ParseOutcome outcome = parse_run_options({}, env.reader(), out.sink());
  const auto* options = std::get_if<RunOptions>(&outcome);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(describe(*options), describe(RunOptions{}));
}

// --- environment reads ---------------------------------------------------------

TEST(ParseRunOptions, ReadsEachSettingOnlyWhereItMatters) {
  struct Case {
    Args args;
    // The names in the order in which they are asked for; the order is compared too.
    std::vector<std::string> reads;
  };
  // The lists follow the parser's steps: gate, time limits, shuffle, seed, capture. An option
  // given on the line removes the read it replaces, as with --shuffle and CHECK_SHUFFLE. A refusal
  // cuts off the later reads: with the bad seed "x", CHECK_SHUFFLE has been read but
  // CHECK_NOCAPTURE has not. In the last row the two ignored modes clash just before the capture
  // setting would be read, so the list ends with CHECK_SHUFFLE_SEED. The row with "--color x"
  // reads CHECK_NOCAPTURE because capture is settled before the colour.
  const std::vector<Case> cases = {
      {{}, {"CHECK_NOCAPTURE"}},
      {{"--no-capture"}, {}},
      {{"--nocapture", "--list"}, {}},
      {{"-h"}, {}},
      {kPreview + Args{"-h", "--report-time"}, {}},
      {{"--bogus"}, {}},
      {{"--shuffle"}, {}},
      {{"--color", "x"}, {"CHECK_NOCAPTURE"}},
      {{"-Z", "wrong"}, {"CHECK_PREVIEW"}},
      {kPreview, {"CHECK_PREVIEW", "CHECK_SHUFFLE", "CHECK_SHUFFLE_SEED", "CHECK_NOCAPTURE"}},
      {kPreview + Args{"--shuffle", "--shuffle-seed", "1", "--nocapture"}, {"CHECK_PREVIEW"}},
      {kPreview + Args{"--shuffle-seed", "x"}, {"CHECK_PREVIEW", "CHECK_SHUFFLE"}},
      {kPreview + Args{"--report-time", "--no-capture"},
       {"CHECK_PREVIEW", "CHECK_TIME_UNIT", "CHECK_TIME_INTEGRATION", "CHECK_TIME_DOCTEST",
        "CHECK_SHUFFLE", "CHECK_SHUFFLE_SEED"}},
      {kPreview + Args{"--ensure-time", "--shuffle", "--include-ignored", "--ignored"},
       {"CHECK_PREVIEW", "CHECK_TIME_UNIT", "CHECK_TIME_INTEGRATION", "CHECK_TIME_DOCTEST",
        "CHECK_SHUFFLE_SEED"}},
  };
  for (const auto& c : cases) {
    // CHECK_PREVIEW is set for all rows, yet a row without -Z must not list it. The other settings
    // are absent and still appear in the lists, so asking for a missing setting counts as a read.
    FakeEnv env{{"CHECK_PREVIEW", ""}};
    FakeOut out;
    // Some rows are refused and some show the help; here just the reads matter, so the outcome is
    // dropped.
    static_cast<void>(parse_run_options(with_program(c.args), env.reader(), out.sink()));
    EXPECT_EQ(env.reads(), c.reads) << args_text(c.args);
  }
}

// --- failure reports on the main thread ----------------------------------------

std::string platform_path(std::string path) {
  // Source locations carry the platform's own separator, so the expected prefix has to be
  // converted before it is compared.
  for (char& c : path) {
    if (c == '/') c = platform::path_separator();
  }
  return path;
}

// failure_of: the message of the CheckFailure that parsing raises, or "".
std::string failure_of(const Args& args, FakeEnv& env, FakeOut& out) {
  // Stands before the parse and outlives the catch block, because the report it collects is
  // examined there.
  QuietFailures quiet;
  try {
    static_cast<void>(parse_run_options(with_program(args), env.reader(), out.sink()));
  } catch (const check::CheckFailure& failure) {
    EXPECT_NE(quiet.report().find(failure.message), std::string::npos);
    // "runner/options/" has 15 characters. Just the folder is compared, so the code that raises
    // the failure may move to another file in it.
    EXPECT_EQ(failure.location.file.substr(0, 15), platform_path("runner/options/"));
    return failure.message;
  }
  // No failure was raised. The callers expect texts that are not empty, so this shows up as a
  // mismatch there.
  return "";
}

TEST(ParseRunOptions, MalformedSettingsStopTheProgram) {
  struct Case {
    Args args;
    FakeEnv env;
    std::string message;
  };
  // A bad setting raises a failure instead of returning a refusal, and its message quotes the
  // setting's value, not the reason: 2^64 is quoted like "abc". In the row with --report-time the
  // seed option "x" is bad as well, but the time limits are read first, so the failure about
  // CHECK_TIME_UNIT wins. "500,100" is well formed and fails because the warn time exceeds the
  // critical time.
  std::vector<Case> cases = {
      {kPreview, FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_SHUFFLE_SEED", "abc"}},
       "CHECK_SHUFFLE_SEED is `abc`, should be a number."},
      {kPreview, FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_SHUFFLE_SEED", ""}},
       "CHECK_SHUFFLE_SEED is ``, should be a number."},
      {kPreview, FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_SHUFFLE_SEED", "18446744073709551616"}},
       "CHECK_SHUFFLE_SEED is `18446744073709551616`, should be a number."},
      {kPreview + Args{"--report-time", "--shuffle-seed", "x"},
       FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_TIME_UNIT", "200;400"}},
       "Duration variable CHECK_TIME_UNIT expected to have 2 numbers separated by comma, but got "
       "200;400"},
      {kPreview + Args{"--ensure-time"},
       FakeEnv{{"CHECK_PREVIEW", ""}, {"CHECK_TIME_DOCTEST", "500,100"}},
       "Test execution warn time should be less or equal to the critical time"},
  };
  for (auto& c : cases) {
    FakeOut out;
    EXPECT_EQ(failure_of(c.args, c.env, out), c.message) << args_text(c.args);
    EXPECT_EQ(out.text(), "");
  }
}

TEST(ParseRunOptions, OutputThatCannotBeWrittenStopsTheProgram) {
  // These are the two places where the parser writes: the help text, and the --logfile warning
  // after a successful parse. Either write must stop the program when it fails.
  for (const Args& args : {Args{"-h"}, Args{"--logfile", "log.txt"}}) {
    FakeEnv env;
    FakeOut out;
    out.break_pipe();
    // The expected ending is taken from the platform's own error text, so the wording of a broken
    // pipe is not fixed by this test.
    EXPECT_EQ(failure_of(args, env, out),
              "failed printing to stdout: " +
                  platform::IoError::kind_only(platform::ErrorKind::BrokenPipe).display())
        << args_text(args);
  }
}

// --- help ----------------------------------------------------------------------

std::string help_for(const Args& args) {
  // The arguments are passed on as they are, so a caller has to put the program path first.
  FakeEnv env;
  FakeOut out;
  const ParseOutcome outcome = parse_run_options(args, env.reader(), out.sink());
  // This function returns a value, so it uses EXPECT; the ASSERT forms return without one and work
  // only in void functions.
  EXPECT_TRUE(std::holds_alternative<HelpShown>(outcome)) << args_text(args);
  // The parser shows the help right after the scan, before the gate, so no setting may have been
  // asked for, whatever else stands on the line.
  EXPECT_TRUE(env.reads().empty());
  return out.text();
}

// The help is the whole-program golden file testing/golden/help.stdout,
// where the program's name reads <PROGRAM>.
TEST(ParseRunOptions, HelpMatchesTheGoldenFile) {
  zl_testing::MaskOptions mask;
  // Must be the same name as the one passed to help_for below, or it stays unmasked in the usage
  // line.
  mask.program = "zelvane-lint-checks";
  zl_testing::expect_golden(
      std::string(ZL_SOURCE_DIR) + "/testing/golden/help.stdout", "testing/golden/help.stdout",
      zl_testing::mask_varying(help_for({"zelvane-lint-checks", "-h"}), mask));
}

// The help's notes show how checks are declared in this code base. A marker
// renamed or dropped in zelvane/check/declare.hpp must take the help along.
#if !defined(CHECK_TEST) || !defined(CHECK_BENCH) || !defined(CHECK_SHOULD_FAIL) || \
    !defined(CHECK_IGNORE)
#error "a check marker that the help names is no longer defined"
#endif
// The # operator takes its argument unexpanded, so this yields the marker's name and not its body.
// It would turn an undefined name into text just as well, which is why the #if above has to check
// that the markers exist.
#define ZL_MARKER_NAME(marker) #marker

TEST(ParseRunOptions, HelpNamesExactlyTheDefinedCheckMarkers) {
  const std::string help = help_for({"zelvane-lint-checks", "-h"});
  std::set<std::string> named;
  // Each search starts one character after the last hit, so the loop moves on and visits every
  // backtick followed by CHECK_.
  for (std::size_t at = help.find("`CHECK_"); at != std::string::npos;
       at = help.find("`CHECK_", at + 1)) {
    const std::size_t end = help.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", at + 1);
    // A marker is shown with its parentheses, a setting such as `CHECK_TIME_UNIT` without, so the
    // "(" tells them apart. The name runs from after the backtick up to the "(": for `CHECK_TEST(
    // starting at 0, end is 11 and the length 11 - 0 - 1 = 10.
    if (help.compare(end, 1, "(") == 0) named.insert(help.substr(at + 1, end - at - 1));
  }
  const std::set<std::string> defined = {ZL_MARKER_NAME(CHECK_TEST), ZL_MARKER_NAME(CHECK_BENCH),
                                         ZL_MARKER_NAME(CHECK_SHOULD_FAIL),
                                         ZL_MARKER_NAME(CHECK_IGNORE)};
  // Equal sets catch both directions: a marker that the help has lost, and a name in the help that
  // is not in the list above.
  EXPECT_EQ(named, defined);
}

TEST(ParseRunOptions, HelpInEveryForm) {
  const std::string golden = help_for({"zelvane-lint-checks", "-h"});
  // Everything from the first line end on. The program path stands only in the usage line before
  // it, so this part must be the same for any path.
  const std::string tail = golden.substr(golden.find('\n'));
  EXPECT_EQ(help_for({"zelvane-lint-checks", "--help"}), golden);
  EXPECT_EQ(help_for({"zelvane-lint-checks", "--h"}), golden);
  // The h is found inside the cluster "-qh", and the options around it do not change the text.
  EXPECT_EQ(help_for({"zelvane-lint-checks", "-qh", "--list"}), golden);
  // The help comes before any validation and any setting.
  EXPECT_EQ(help_for({"zelvane-lint-checks", "-h", "--color", "purple"}), golden);
  // With an empty environment the gate would refuse this line at -Z, but the help is shown before
  // the gate is reached.
  EXPECT_EQ(help_for({"zelvane-lint-checks", "--shuffle", "-Z", "x", "-h"}), golden);
  // The program path appears exactly as given; "..." without any argument.
  EXPECT_EQ(help_for({"C:\\dir with space\\p.exe", "-h"}),
            "Usage: C:\\dir with space\\p.exe [OPTIONS] [FILTERS...]" + tail);
  EXPECT_EQ(help_text("..."), "Usage: ... [OPTIONS] [FILTERS...]" + tail);
  // An empty path is not replaced by "...", that is left to the parser, so two spaces remain after
  // the colon.
  EXPECT_EQ(help_text(""), "Usage:  [OPTIONS] [FILTERS...]" + tail);
  // The hidden alias is accepted but never shown.
  EXPECT_EQ(golden.find("--nocapture"), std::string::npos);
}

TEST(RunnerOptionTable, HasTwentyFourRowsWithTheHiddenAliasLast) {
  const OptionTable table = runner_option_table();
  // The checks below index the table directly, so the test ends here if rows are missing.
  ASSERT_EQ(table.size(), 24u);
  // Index 23 is row 24. The help is built from the first 23 rows, so a new option has to go in
  // before this one, and the number of visible rows must grow with it; otherwise the alias shows
  // up or a real option disappears.
  EXPECT_EQ(table.entries()[23].long_name, "nocapture");
  EXPECT_EQ(table.entries()[23].kind, OptionKind::Flag);
  // This is the one option that may be given several times; with the kind Value a second --skip
  // would be refused as a duplicate.
  EXPECT_EQ(table.entries()[12].long_name, "skip");
  EXPECT_EQ(table.entries()[12].kind, OptionKind::RepeatableValue);
  EXPECT_EQ(table.entries()[18].short_name, "Z");
  // An option without a long name is looked up by its short one, as the gate does when it asks for
  // "Z".
  EXPECT_TRUE(table.entries()[18].long_name.empty());
}

}  // namespace
}  // namespace runner
