/*
 * Writes the events of a listing or a run as JSON, one object to a line. Each event method builds
 * its line with JsonLine and passes it to emit, which writes and flushes it, and the resulting
 * status goes back to the caller. The totals come from the state passed in with the event.
 * on_check_result has two shapes of line, one for measurements and one for tests, and
 * on_run_finish also tells the caller whether the run succeeded.
 */
#include "runner/report/json.hpp"

#include "runner/report/format.hpp"
#include "runner/report/outcome_words.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

// JsonLine builds one event line: "{ ", members joined by ", ", " }\n".
class JsonLine {
 public:
  // Escapes the value but not the key, so keys must be plain words that need no escaping.
  JsonLine& string(std::string_view key, std::string_view value) {
    std::string quoted = "\"";
    quoted += json_escape(value);
    quoted += '"';
    return raw(key, quoted);
  }
  JsonLine& count(std::string_view key, std::uint64_t value) {
    return raw(key, std::to_string(value));
  }
  JsonLine& flag(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
  JsonLine& seconds(std::string_view key, Duration value) { return raw(key, plain_seconds(value)); }
  JsonLine& number(std::string_view key, double value) { return raw(key, plain_decimal(value)); }

  // raw appends a member whose value text is already JSON.
  JsonLine& raw(std::string_view key, std::string_view value) {
    // The first member opens the object and later ones add a comma: "type" and then "event" give {
    // "type": "suite", "event": "ok" }. A line therefore needs at least one member, or its opening
    // brace is missing.
    text_ += first_ ? "{ \"" : ", \"";
    first_ = false;
    text_ += key;
    text_ += "\": ";
    text_ += value;
    return *this;
  }

  std::string finish() {
    text_ += " }\n";
    // Moves the text out, so this must be the last call on the object.
    return std::move(text_);
  }

 private:
  std::string text_;
  bool first_ = true;
};

}  // namespace

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass for a control character
    // in the test below.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      case 0x22:
        out += "\\\"";
        break;
      case 0x5C:
        out += "\\\\";
        break;
      default:
        // JSON requires escapes for codes below 0x20; DEL is added to them. Bytes from 0x80 up are
        // copied, so the input must already be UTF-8 for the line to be valid.
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u00";
          // For 0x1B the shift gives the digit 1. The second call passes the whole byte and so
          // counts on hex_digit to use the low four bits.
          out += text::hex_digit(byte >> 4);
          out += text::hex_digit(byte);
        } else {
          out += c;
        }
    }
  }
  return out;
}

JsonReport::JsonReport(TerminalWriter& out) : out_(out) {}

platform::Status<> JsonReport::emit(const std::string& line) {
  ZL_TRY(out_.write(line));
  // Flushing after each line lets a program that reads the stream follow the run as it happens.
  return out_.flush();
}

platform::Status<> JsonReport::on_listing_start() {
  return emit(JsonLine().string("type", "suite").string("event", "discovery").finish());
}

platform::Status<> JsonReport::on_check_listed(const check::CheckDescriptor& check,
                                               std::string_view kind_word) {
  // The members are the same for every check: without an ignore message the field is an empty
  // string rather than absent.
  return emit(JsonLine()
                  .string("type", kind_word)
                  .string("event", "discovered")
                  .string("name", check.name)
                  .flag("ignore", check.ignore)
                  .string("ignore_message", check.ignore_message.value_or(""))
                  .string("source_path", check.span.file)
                  .count("start_line", check.span.start_line)
                  .count("start_col", check.span.start_column)
                  .count("end_line", check.span.end_line)
                  .count("end_col", check.span.end_column)
                  .finish());
}

platform::Status<> JsonReport::on_listing_finish(const ListingState& state) {
  // The total is the sum of tests and benchmarks, so 5 and 2 give 7; the ignored count is reported
  // beside it and not added.
  return emit(JsonLine()
                  .string("type", "suite")
                  .string("event", "completed")
                  .count("tests", state.tests)
                  .count("benchmarks", state.benchmarks)
                  .count("total", state.tests + state.benchmarks)
                  .count("ignored", state.ignored)
                  .finish());
}

platform::Status<> JsonReport::on_run_start(std::uint64_t count,
                                            std::optional<std::uint64_t> shuffle_seed) {
  JsonLine line;
  line.string("type", "suite").string("event", "started").count("test_count", count);
  // The seed appears only if there is one, so its absence tells a reader that none was given.
  if (shuffle_seed) line.count("shuffle_seed", *shuffle_seed);
  return emit(line.finish());
}

platform::Status<> JsonReport::on_check_start(const check::CheckDescriptor& check) {
  return emit(JsonLine()
                  .string("type", "test")
                  .string("event", "started")
                  .string("name", check.name)
                  .finish());
}

platform::Status<> JsonReport::on_check_timeout(const check::CheckDescriptor& check) {
  return emit(JsonLine()
                  .string("type", "test")
                  .string("event", "timeout")
                  .string("name", check.name)
                  .finish());
}

platform::Status<> JsonReport::on_check_result(const CompletedCheck& completed,
                                               const RunState& state) {
  using Kind = CheckOutcome::Kind;
  // The descriptor is dereferenced without a test, so a completed check must have one.
  const check::CheckDescriptor& check = *completed.descriptor;
  const CheckOutcome& outcome = completed.outcome;
  const std::string& captured = completed.captured;
  JsonLine line;
  // A measurement is complete after these members: it has no event, and returning early keeps the
  // time, output and tries of the test form out of it.
  if (outcome.kind == Kind::Measured) {
    line.string("type", "bench")
        .string("name", check.name)
        .number("median", outcome.samples.median)
        .number("deviation", outcome.samples.deviation);
    // Zero stands for no throughput figure, and the member is left out.
    if (outcome.samples.mib_per_second != 0) {
      line.count("mib_per_second", outcome.samples.mib_per_second);
    }
    return emit(line.finish());
  }

  line.string("type", "test")
      .string("name", check.name)
      .string("event", outcome_words(outcome.kind).json_event);
  if (completed.exec_time) line.seconds("exec_time", *completed.exec_time);
  // Output of a passed check is written only if the run asks for it, that of other outcomes
  // whenever there is some. It may hold any bytes, so it is decoded first; json_escape would copy
  // ill-formed ones.
  if (!captured.empty() && (outcome.kind != Kind::Passed || state.show_output)) {
    line.string("stdout", text::decode_lossy(captured));
  }
  // An outcome has one kind, so this member and the ignore message below cannot both appear and
  // the key "message" stays unique.
  if (outcome.kind == Kind::FailedWithMessage) line.string("message", outcome.message);
  if (outcome.kind == Kind::TimeLimitExceeded) line.string("reason", "time limit exceeded");
  if (outcome.kind == Kind::Ignored && check.ignore_message) {
    line.string("message", *check.ignore_message);
  }
  // The flag is left out instead of written as false. The number of tries goes with it, and also
  // with a check that failed all of them.
  if (completed.is_flaky()) line.flag("flaky", true);
  if (completed.is_flaky() || completed.failed_every_try()) line.count("tries", completed.tries);
  return emit(line.finish());
}

platform::Result<bool> JsonReport::on_run_finish(const RunState& state) {
  // The closing line goes out before the verdict is returned. A run without a measured time
  // reports zero, so exec_time is present in each closing line.
  ZL_TRY(emit(JsonLine()
                  .string("type", "suite")
                  .string("event", state.failed == 0 ? "ok" : "failed")
                  .count("passed", state.passed)
                  .count("failed", state.failed)
                  .count("ignored", state.ignored)
                  .count("measured", state.measured)
                  .count("filtered_out", state.filtered_out)
                  .seconds("exec_time", state.run_time.value_or(Duration::zero()))
                  .finish()));
  // The same test that chose "ok" or "failed" above, so the result and the written event agree.
  return state.failed == 0;
}

}  // namespace runner
