/*
 * Exercises write_all, wait_until and merge_environment without touching the system: lambdas play
 * the writer, the clock and the waiting call, and plain functions decide when two names are equal.
 * Each lambda records what it was handed, so the tests check the sequence of calls as well as the
 * final result.
 */
#include "platform/internal/os_helpers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/internal/environment.hpp"

namespace platform::internal {
namespace {

TEST(WriteAll, HandsOverEveryUnitInOrderThroughPartialWrites) {
  for (std::size_t most : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    std::string written;
    std::size_t calls = 0;
    Status<> done =
        write_all(std::string_view("partial writes add up"), [&](std::string_view rest) {
          ++calls;
          const std::string_view part = rest.substr(0, most);
          written += part;
          return Result<std::size_t>(part.size());
        });
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(written, "partial writes add up");
    // Rounded-up division of the 21 characters by the piece size: 21 calls for 1, 7 for 3 and a
    // single call for 64.
    EXPECT_EQ(calls, (21 + most - 1) / most);
  }
  // UTF-16 units (the console's) go through the same loop.
  std::wstring units;
  EXPECT_TRUE(write_all(std::wstring_view(L"wide"), [&](std::wstring_view rest) {
                units += rest.substr(0, 1);
                // The count returned is in units, not bytes; a byte count here would make the loop
                // skip characters.
                return Result<std::size_t>(1);
              }).ok());
  EXPECT_EQ(units, L"wide");
}

TEST(WriteAll, AWriteThatTakesNothingOrFailsEndsTheLoop) {
  struct Case {
    const char* label;
    // The answer to the second call; the first one always accepts two of the six characters, so
    // the loop has a reason to come back.
    Result<std::size_t> second;
    std::string debug;
  };
  const Case cases[] = {
      {"takes nothing", Result<std::size_t>(0),
       R"(Error { kind: WriteZero, message: "failed to write whole buffer" })"},
      {"fails", err(IoError::kind_only(ErrorKind::StorageFull)), "Kind(StorageFull)"},
  };
  for (const Case& c : cases) {
    int calls = 0;
    Status<> done = write_all(std::string_view("abcdef"), [&](std::string_view) {
      return ++calls == 1 ? Result<std::size_t>(2) : c.second;
    });
    ASSERT_FALSE(done.ok()) << c.label;
    EXPECT_EQ(done.error().debug(), c.debug) << c.label;
    // Exactly two calls prove that neither a zero count nor an error is retried.
    EXPECT_EQ(calls, 2) << c.label;
  }
}

// wait_until on a clock that moves only when a piece of the wait has passed.
TEST(WaitUntil, ADeadlineBeyondTheLongestWaitIsReachedInPiecesOrEndedByTheEvent) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;
  // The longest wait of a 32-bit millisecond count (INFINITE is reserved).
  const milliseconds longest(0xFFFFFFFEu);
  struct Case {
    const char* label;
    std::chrono::nanoseconds limit;
    int event_in_piece;  // the piece in which the event comes; 0: never
    bool ended_by_event;
    std::vector<milliseconds> pieces;
  };
  // Sixty days are 5,184,000,000 ms, above the longest piece of 4,294,967,294 ms, so 889,032,706
  // ms remain for the second piece.
  const milliseconds sixty_days = std::chrono::duration_cast<milliseconds>(Days(60));
  // Fractions round up: 2.5 ms must become 3, because a 2 ms piece would end before the deadline.
  const Case cases[] = {
      {"a short limit is one piece", milliseconds(1500), 0, false, {milliseconds(1500)}},
      {"a part of a millisecond counts", microseconds(2500), 0, false, {milliseconds(3)}},
      {"an expired deadline waits for nothing", milliseconds(0), 0, false, {}},
      {"sixty days take two pieces", sixty_days, 0, false, {longest, sixty_days - longest}},
      {"the event in the second piece", sixty_days, 2, true, {longest, sixty_days - longest}},
      {"the event in the first piece", sixty_days, 1, true, {longest}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::chrono::steady_clock::time_point clock{};
    const auto deadline = clock + c.limit;
    std::vector<milliseconds> pieces;
    // Both lambdas share the local clock, so time passes only through the pieces requested and the
    // sixty-day cases finish at once.
    const bool ended = wait_until(
        deadline, longest, [&] { return clock; },
        [&](milliseconds piece) {
          pieces.push_back(piece);
          EXPECT_LE(piece, longest);
          // The piece is recorded before this check, so the piece in which the event comes still
          // counts; the clock stays put, as the wait was cut short.
          if (static_cast<int>(pieces.size()) == c.event_in_piece) return true;
          clock += piece;
          return false;
        });
    EXPECT_EQ(ended, c.ended_by_event);
    EXPECT_EQ(pieces, c.pieces);
    // An event may end the wait early, but a wait that reports no event must have reached its
    // deadline.
    if (!c.ended_by_event) {
      EXPECT_GE(clock, deadline);
    }
  }
}

bool exact(std::string_view a, std::string_view b) {
  return a == b;
}

// Folds ASCII letters only; the length check comes first because the loop indexes both views by
// the size of the first.
bool ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

TEST(MergeEnvironment, ChangesReplaceRemoveAndAppendInOrder) {
  struct Case {
    const char* label;
    std::vector<std::string_view> inherited;
    EnvironmentChanges<char> changes;
    // Decides whether two names are the same variable, so one table covers both exact and
    // case-blind matching.
    bool (*same)(std::string_view, std::string_view);
    std::vector<std::string> merged;
  };
  // In the last row PATH replaces Path, B removes b=2, and path then replaces PATH, leaving
  // path=3: the latest change also settles the spelling of the name. Expected lists are compared
  // in order, with untouched entries first and set ones after them.
  const Case cases[] = {
      {"no changes keep everything", {"A=1", "B=2"}, {}, exact, {"A=1", "B=2"}},
      {"a set name moves to the end", {"A=1", "B=2"}, {{"A", "9"}}, exact, {"B=2", "A=9"}},
      {"a removal drops the name", {"A=1", "B=2"}, {{"B", std::nullopt}}, exact, {"A=1"}},
      {"the last change of a name wins",
       {"A=1"},
       {{"X", "1"}, {"X", std::nullopt}, {"Y", std::nullopt}, {"Y", "2"}},
       exact,
       {"A=1", "Y=2"}},
      {"a value may hold '=' and be empty", {"A=x=y"}, {{"E", ""}}, exact, {"A=x=y", "E="}},
      {"a leading '=' belongs to the name",
       {"=C:=C:\\dir", "C=1"},
       {{"C", "2"}},
       exact,
       {"=C:=C:\\dir", "C=2"}},
      {"an entry without '=' is all name",
       {"BARE", "B=1"},
       {{"BARE", std::nullopt}},
       exact,
       {"B=1"}},
      {"names differ by case exactly", {"Path=1"}, {{"PATH", "2"}}, exact, {"Path=1", "PATH=2"}},
      {"or are one name ignoring case",
       {"Path=1", "b=2"},
       {{"PATH", "2"}, {"B", std::nullopt}, {"path", "3"}},
       ignoring_case,
       {"path=3"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(merge_environment(c.inherited, c.changes, c.same), c.merged) << c.label;
  }
}

}  // namespace
}  // namespace platform::internal
