/*
 * Checks the child protocol by round trips and by damaged input: frames are cut out of a stream
 * fed in different piece sizes, records are encoded and decoded field by field, and single bytes
 * of a good record are altered to see it refused. The damaged cases rely on the exact layout
 * encode_record writes, so a change there means revisiting their offsets.
 */
#include "runner/run/child_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner::child_protocol {
namespace {

TEST(ChildProtocol, FramesSurviveAnySplitOfTheStream) {
  // Covers an empty payload and one with a NUL byte, whose length of 9 is given because a C string
  // would end at the NUL.
  const std::vector<Frame> sent = {
      {Tag::Output, "hello\n"},
      {Tag::Note, ""},
      {Tag::Output, std::string("\0\xff binary", 9)},
      {Tag::Crash, encode_code(0xC0000005u)},
      {Tag::Record, std::string(300, 'r')},
  };
  std::string stream;
  for (const Frame& f : sent) stream += frame(f.tag, f.payload);
  // Pieces of one byte split every header, while the whole stream in one piece makes the inner
  // loop yield all five frames from a single feed.
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
    FrameReader reader;
    std::vector<Frame> got;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      // substr shortens the last piece: the stream is 344 bytes, so pieces of 7 end with a single
      // byte.
      reader.feed(std::string_view(stream).substr(at, piece));
      while (auto f = reader.next()) got.push_back(*f);
    }
    ASSERT_EQ(got.size(), sent.size()) << "piece " << piece;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(got[i].tag, sent[i].tag);
      EXPECT_EQ(got[i].payload, sent[i].payload);
    }
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(ChildProtocol, AFrameCutShortStaysPending) {
  const std::string whole = frame(Tag::Output, "abcdef");
  FrameReader reader;
  reader.feed(std::string_view(whole).substr(0, whole.size() - 1));
  EXPECT_FALSE(reader.next().has_value());
  // Pending counts the header too: 5 + 6 bytes make 11, of which 10 were fed.
  EXPECT_EQ(reader.pending(), whole.size() - 1);
}

TEST(ChildProtocol, RecordsReadBackAsWritten) {
  TryRecord measured;
  measured.elapsed = Duration(123456789);
  measured.samples = {10.5, 2.25, 0.125, 42};
  TryRecord text;
  text.payload = TextPayload{"assertion failed\nwith: two lines"};
  text.elapsed = Duration(1);
  text.place = FailurePlace{"tests/lint.cpp", 78, 5};
  text.stop = "the tool was stopped after 2 seconds (ZELVANE_TOOL_TIMEOUT)";
  TryRecord other;
  other.payload = OtherPayload{"std::runtime_error"};
  // The three records cover each payload kind, and only `text` has a place and a stop.
  for (const TryRecord& record : {measured, text, other}) {
    const std::optional<TryRecord> back = decode_record(encode_record(record));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->payload.index(), record.payload.index());
    EXPECT_EQ(back->elapsed, record.elapsed);
    EXPECT_EQ(back->samples.sum, record.samples.sum);
    EXPECT_EQ(back->samples.median, record.samples.median);
    EXPECT_EQ(back->samples.deviation, record.samples.deviation);
    EXPECT_EQ(back->samples.mib_per_second, record.samples.mib_per_second);
    EXPECT_EQ(back->stop, record.stop);
    ASSERT_EQ(back->place.has_value(), record.place.has_value());
    if (record.place) {
      EXPECT_EQ(back->place->file, record.place->file);
      EXPECT_EQ(back->place->line, record.place->line);
      EXPECT_EQ(back->place->column, record.place->column);
    }
    if (const auto* t = std::get_if<TextPayload>(&record.payload)) {
      EXPECT_EQ(std::get<TextPayload>(back->payload).text, t->text);
    }
    if (const auto* o = std::get_if<OtherPayload>(&record.payload)) {
      EXPECT_EQ(std::get<OtherPayload>(back->payload).type_name, o->type_name);
    }
  }
}

TEST(ChildProtocol, MalformedPayloadsAreRefused) {
  const std::string good = encode_record(TryRecord{});
  EXPECT_FALSE(decode_record("").has_value());
  // The byte cut off is the place flag, the last byte when there is no place and no text.
  EXPECT_FALSE(decode_record(good.substr(0, good.size() - 1)).has_value());
  EXPECT_FALSE(decode_record(good + "extra").has_value());  // no text after "no failure"
  std::string unknown_kind = good;
  // Kinds 0 to 2 exist, so 7 reaches the default case of the decoder.
  unknown_kind[0] = 7;
  EXPECT_FALSE(decode_record(unknown_kind).has_value());
  std::string bad_place_flag = good;
  bad_place_flag.back() = 2;
  EXPECT_FALSE(decode_record(bad_place_flag).has_value());
  // A stop whose length reaches past the record.
  std::string long_stop = good;
  // An empty record ends with the stop's four length bytes and the place flag, so size - 5 is the
  // lowest length byte. The decoder is then asked for 9 bytes of stop with only one left.
  long_stop[good.size() - 5] = 9;
  EXPECT_FALSE(decode_record(long_stop).has_value());
  EXPECT_FALSE(decode_code("abc").has_value());
  EXPECT_EQ(decode_code(encode_code(11)), std::optional<std::uint32_t>(11));
}

}  // namespace
}  // namespace runner::child_protocol
