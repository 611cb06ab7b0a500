/*
 * Turns a finished RunRecord into one JSON text for trace viewers. trace_document first finds how
 * many slots were used, then collects finished event strings in a fixed order: track names, the
 * run, the tries, the notices. It joins them at the end. Event and the small helpers build the
 * JSON by plain concatenation, so text from outside must pass through quoted, while numbers and
 * nested members go in as they are. Times are taken relative to record.origin, which puts the
 * tracks on one time axis.
 */
#include "runner/report/trace.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "runner/report/json.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

// The run's track; slot N (from 0) is track N + 1.
constexpr std::size_t kRunTrack = 0;

// quoted: `text` as a JSON string, ill-formed UTF-8 replaced by U+FFFD.
std::string quoted(std::string_view text) {
  // Decoding comes before escaping, so json_escape sees only well-formed UTF-8.
  return "\"" + json_escape(text::decode_lossy(text)) + "\"";
}

// Event: one trace event, its members written in a fixed order.
class Event {
 public:
  // The object stays open here: the closing brace is added by finish, so members can be appended
  // in between. `phase` is written without escaping and must be a plain literal.
  Event(std::string_view name, std::string_view phase, std::size_t track) {
    text_ = "{\"name\":" + quoted(name) + ",\"ph\":\"" + std::string(phase) +
            "\",\"pid\":1,\"tid\":" + std::to_string(track);
  }
  // `json` must already be valid JSON, and `key` is not escaped. Returning the event lets calls be
  // chained, and the order of the calls is the order of the members.
  Event& raw(std::string_view key, std::string_view json) {
    text_ += ",\"";
    text_ += key;
    text_ += "\":";
    text_ += json;
    return *this;
  }
  Event& string(std::string_view key, std::string_view value) { return raw(key, quoted(value)); }
  // args: the event's "args" object from members already written as JSON.
  Event& args(const std::string& members) { return raw("args", "{" + members + "}"); }
  // Returns a closed copy and leaves text_ open.
  std::string finish() { return text_ + "}"; }

 private:
  std::string text_;
};

// Yields one member without braces or comma; the caller joins several with "," before handing them
// to args.
std::string member(std::string_view key, std::string_view json) {
  return "\"" + std::string(key) + "\":" + std::string(json);
}

// metadata: a metadata event of `track` with `args` (members written as JSON).
std::string metadata(std::string_view name, std::size_t track, const std::string& args) {
  return Event(name, "M", track).raw("ts", "0.000").args(args).finish();
}

std::string location(const check::CheckDescriptor& check) {
  return std::string(check.span.file) + ":" + std::to_string(check.span.start_line);
}

}  // namespace

std::string trace_document(const RunRecord& record, const std::string& program) {
  std::vector<std::string> events;
  // One more than the highest slot that started a try. Tries started on slots 0 and 2 give 3, so
  // slot 1 also gets a named track, though an empty one.
  std::size_t slots = 0;
  for (const RecordedCheck& check : record.checks) {
    for (const RecordedTry& attempt : check.tries) {
      if (attempt.started) slots = std::max(slots, check.slot + 1);
    }
  }

  events.push_back(metadata("process_name", kRunTrack, member("name", quoted(program))));
  events.push_back(metadata("thread_name", kRunTrack, member("name", quoted("run"))));
  // The sort index equals the track number, which keeps the run above the slots and the slots in
  // numeric order.
  events.push_back(
      metadata("thread_sort_index", kRunTrack, member("sort_index", std::to_string(kRunTrack))));
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const std::size_t track = slot + 1;
    events.push_back(
        metadata("thread_name", track, member("name", quoted("slot " + std::to_string(slot + 1)))));
    events.push_back(
        metadata("thread_sort_index", track, member("sort_index", std::to_string(track))));
  }

  // A complete event ("X") carries its start and duration together. The run begins at the origin
  // itself, hence the fixed zero.
  events.push_back(Event("run", "X", kRunTrack)
                       .string("cat", "run")
                       .raw("ts", "0.000")
                       .raw("dur", micros(record.finished - record.origin))
                       .args(member("checks", std::to_string(record.total)) + "," +
                             member("passed", std::to_string(record.passed)) + "," +
                             member("failed", std::to_string(record.failed)) + "," +
                             member("ignored", std::to_string(record.ignored)) + "," +
                             member("measured", std::to_string(record.measured)) + "," +
                             member("filtered_out", std::to_string(record.filtered_out)))
                       .finish());

  for (const RecordedCheck& check : record.checks) {
    const std::string tries = std::to_string(check.tries.size());
    for (const RecordedTry& attempt : check.tries) {
      // A try that never started has no time or place on a track. It is left out here but still
      // counts in the "tries" value of the others.
      if (!attempt.started) continue;
      events.push_back(
          Event(check.check.name, "X", check.slot + 1)
              .string("cat", "check")
              .raw("ts", micros(*attempt.started - record.origin))
              .raw("dur", micros(attempt.elapsed))
              .args(member("outcome", quoted(outcome_word(attempt.outcome, attempt.failure_text))) +
                    "," + member("try", std::to_string(attempt.number)) + "," +
                    member("tries", tries) + "," +
                    member("location", quoted(location(check.check))))
              .finish());
    }
  }

  for (const RecordedNotice& notice : record.notices) {
    // The notice goes on the track of the check it names when that check
    // finished (and so has a slot); else on the run's track.
    std::size_t track = kRunTrack;
    // Checks are matched by name, and the last match wins because the loop does not stop early.
    // back() requires that a matching check has at least one recorded try.
    for (const RecordedCheck& check : record.checks) {
      if (check.check.name == notice.check.name && check.tries.back().started) {
        track = check.slot + 1;
      }
    }
    // An instant event ("i") has no duration; scope "t" limits its mark to the one track.
    events.push_back(Event("long-running: " + std::string(notice.check.name), "i", track)
                         .string("cat", "notice")
                         .string("s", "t")
                         .raw("ts", micros(notice.at - record.origin))
                         .args(member("check", quoted(notice.check.name)))
                         .finish());
  }

  // Puts one event on each line. JSON allows no comma after the last element, so that one gets
  // only a line feed.
  std::string out = "{\"traceEvents\":[\n";
  for (std::size_t i = 0; i < events.size(); ++i) {
    out += events[i];
    out += i + 1 < events.size() ? ",\n" : "\n";
  }
  // The display unit only affects how a viewer shows times; the values of ts and dur remain
  // microseconds.
  out += "],\"displayTimeUnit\":\"ms\"}\n";
  return out;
}

}  // namespace runner
