// The replay file on its own: what is written reads back the same, and every kind of bad file
// is told apart (cut, damaged, newer, foreign) without a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "app/replay_file.h"

namespace {

using app::ReadReplay;
using engine::InputEvent;
using engine::Key;
using K = engine::InputEvent::Kind;

// A valid header for a real-clock run (fps 0). The window is 360 by 640 and the screen 720 by
// 1280, so fields read back in each other's place would show.
app::ReplayHeader Header() {
  app::ReplayHeader h;
  // Kept to eight bits, the bytes run 0, 13, 26 and so on, so a shifted or zeroed hash cannot pass
  // for this one.
  for (size_t i = 0; i < h.packageHash.size(); ++i) h.packageHash[i] = static_cast<uint8_t>(i * 13);
  h.fps = 0.0;
  h.headless = false;
  h.width = 360;
  h.height = 640;
  h.screen = {720.0f, 1280.0f};
  h.scene = "main";
  h.prefs = std::string(R"({"CurLevel": 3})");
  return h;
}

// An encoded replay with the offsets of its records, so tests can cut or damage a chosen one.
struct Built {
  std::vector<uint8_t> bytes;
  std::vector<size_t> frameStarts;  // where each frame record begins
  size_t endStart = 0;
};

// Three frames of a real-clock run (odd deltas, a touch, a key, a resize), then the end record.
Built Sample() {
  Built b;
  b.bytes = app::EncodeReplayHeader(Header());
  const InputEvent touch[] = {{K::PointerDown, Key::None, {360.25f, 1000.5f}}, {K::KeyDown, Key::G, {}}};
  const InputEvent release[] = {{K::PointerMove, Key::None, {361.0f, 999.0f}},
                                {K::PointerUp, Key::None, {361.0f, 999.0f}},
                                {K::KeyUp, Key::G, {}},
                                {K::Quit, Key::None, {}}};
  const glm::vec2 resized{1080.0f, 1920.0f};
  // Each offset is taken just before its record is appended, so it is the index of that record's
  // first byte.
  b.frameStarts.push_back(b.bytes.size());
  // No resize and no events: the plainest frame. The next adds events, and the third a resize as
  // well.
  EXPECT_TRUE(app::AppendReplayFrame(b.bytes, 0.43170012, nullptr, {}));
  b.frameStarts.push_back(b.bytes.size());
  EXPECT_TRUE(app::AppendReplayFrame(b.bytes, 1.0 / 59.94, nullptr, touch));
  b.frameStarts.push_back(b.bytes.size());
  EXPECT_TRUE(app::AppendReplayFrame(b.bytes, 0.016001, &resized, release));
  b.endStart = b.bytes.size();
  app::AppendReplayEnd(b.bytes, "quit");
  return b;
}

TEST(ReplayFile, WhatIsWrittenReadsBackBitForBit) {
  const Built b = Sample();
  const app::ReplayReadResult r = ReadReplay(b.bytes);
  ASSERT_TRUE(r.replay) << r.error;
  const app::Replay& replay = *r.replay;
  const app::ReplayHeader want = Header();
  EXPECT_EQ(replay.header.packageHash, want.packageHash);
  EXPECT_EQ(replay.header.fps, 0.0);
  EXPECT_FALSE(replay.header.headless);
  EXPECT_EQ(replay.header.width, 360);
  EXPECT_EQ(replay.header.height, 640);
  EXPECT_EQ(replay.header.screen, want.screen);
  EXPECT_EQ(replay.header.scene, "main");
  EXPECT_EQ(replay.header.prefs, want.prefs);
  ASSERT_EQ(replay.frames.size(), 3u);
  EXPECT_EQ(replay.frames[0].seconds, 0.43170012);  // the exact double: physics steps depend on it
  EXPECT_EQ(replay.frames[1].seconds, 1.0 / 59.94);
  // The null screen given to the writer reads back as no value, so a frame without a resize
  // differs from one that sets a size.
  EXPECT_FALSE(replay.frames[1].screen);
  EXPECT_EQ(replay.frames[2].screen, glm::vec2(1080.0f, 1920.0f));
  ASSERT_EQ(replay.EventsOf(replay.frames[1]).size(), 2u);
  EXPECT_EQ(replay.EventsOf(replay.frames[1])[0].position, glm::vec2(360.25f, 1000.5f));
  EXPECT_EQ(replay.EventsOf(replay.frames[1])[1].key, Key::G);
  const auto last = replay.EventsOf(replay.frames[2]);
  ASSERT_EQ(last.size(), 4u);
  EXPECT_EQ(last[0].kind, K::PointerMove);
  EXPECT_EQ(last[1].kind, K::PointerUp);
  EXPECT_EQ(last[2].kind, K::KeyUp);
  EXPECT_EQ(last[3].kind, K::Quit);
  EXPECT_TRUE(replay.ended);
  EXPECT_EQ(replay.endReason, "quit");
  EXPECT_EQ(replay.CutShortNote(), "");

  // No preferences file is not an empty one.
  app::ReplayHeader none = Header();
  none.prefs.reset();
  // A header alone is a readable replay with no frames. It is not ended, because the end record is
  // what marks a finished run.
  const auto noPrefs = ReadReplay(app::EncodeReplayHeader(none));
  ASSERT_TRUE(noPrefs.replay) << noPrefs.error;
  EXPECT_FALSE(noPrefs.replay->header.prefs);
  EXPECT_FALSE(noPrefs.replay->ended);
}

// Every cut of a good file: inside the header nothing plays; after it, the whole frames before
// the cut play and the replay says it was cut short.
TEST(ReplayFile, ACutAnywherePlaysTheWholeFramesBeforeIt) {
  const Built b = Sample();
  const size_t headerEnd = b.frameStarts[0];
  // Stops one byte short of the full length, so each n is a real cut.
  for (size_t n = 0; n < b.bytes.size(); ++n) {
    const auto r = ReadReplay(std::span(b.bytes).first(n));
    if (n < headerEnd) {
      EXPECT_FALSE(r.replay) << n;
      EXPECT_NE(r.error.find("cut short inside its header"), std::string::npos) << n << ": " << r.error;
      continue;
    }
    ASSERT_TRUE(r.replay) << n << ": " << r.error;
    // Counts the frames that lie wholly before the cut. A frame ends where the next begins, and
    // the last ends at endStart. With starts 100, 111 and 160, endStart 200 and n = 165, the loop
    // passes 111 and 160, stops at 200 and gives 2.
    size_t whole = 0;
    while (whole < b.frameStarts.size() &&
           n >= (whole + 1 < b.frameStarts.size() ? b.frameStarts[whole + 1] : b.endStart))
      ++whole;
    EXPECT_EQ(r.replay->frames.size(), whole) << n;
    EXPECT_FALSE(r.replay->ended) << n;
    EXPECT_NE(r.replay->CutShortNote().find("cut short after frame " + std::to_string(whole)),
              std::string::npos)
        << n << ": " << r.replay->CutShortNote();
    // A cut on the boundary between records leaves no partial bytes, and a cut anywhere else past
    // the header leaves some. The start of the end record counts as a boundary too.
    const bool midRecord =
        n != b.endStart && std::find(b.frameStarts.begin(), b.frameStarts.end(), n) == b.frameStarts.end();
    EXPECT_EQ(r.replay->partialBytes > 0, midRecord) << n;
  }
}

// A file that differs from what was written in any one byte never reads as a finished run.
TEST(ReplayFile, NoSingleChangedByteGoesUnnoticed) {
  const Built b = Sample();
  for (size_t i = 0; i < b.bytes.size(); ++i) {
    // Flips the lowest bit, the highest bit and then all eight, each on a fresh copy.
    for (uint8_t mask : {0x01, 0x80, 0xff}) {
      std::vector<uint8_t> bad = b.bytes;
      bad[i] ^= mask;
      const auto r = ReadReplay(bad);
      // A changed byte may still give a replay, provided it is not marked as ended. When no replay
      // comes back, there must be an error text.
      EXPECT_FALSE(r.replay && r.replay->ended) << "byte " << i << " ^ " << int(mask);
      if (!r.replay) {
        EXPECT_FALSE(r.error.empty()) << i;
      }
    }
  }
}

// Overwrites `at` with little-endian bytes and fixes nothing: the checksum then disagrees.
void Poke(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width) {
  // Poke(v, 4, 2, 2) writes 02 00 at bytes 4 and 5. Using at() makes an offset past the end throw
  // instead of writing outside the vector.
  for (int i = 0; i < width; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// Frames whose checksum is right but whose values no recorder writes: made by hand or by a
// faulty tool, refused all the same.
std::vector<uint8_t> WithFrame(double seconds, std::span<const InputEvent> events) {
  std::vector<uint8_t> bytes = app::EncodeReplayHeader(Header());
  app::AppendReplayFrame(bytes, seconds, nullptr, events);
  return bytes;
}

TEST(ReplayFile, BadFilesAreRefusedNamingWhatIsWrong) {
  const Built good = Sample();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({"text", {'{', '"', 'a', '"', '}'}, "not a replay file"});
  {
    auto v = good.bytes;
    Poke(v, 4, 3, 2);
    cases.push_back({"newer version", v, "newer Kestrum: replay format version 3, this build reads up to 2"});
    Poke(v, 4, 1, 2);
    cases.push_back({"older version", v, "older Kestrum: replay format version 1 moved the track"});
    Poke(v, 4, 0, 2);
    cases.push_back({"version 0", v, "version 0"});
  }
  {
    auto v = good.bytes;
    v[20] ^= 1;  // inside the package hash
    cases.push_back({"header byte", v, "the header's checksum does not match"});
  }
  {
    auto v = good.bytes;
    Poke(v, 8, 0xffffffffu, 4);
    cases.push_back({"header length", v, "header length 4294967295 at byte 8"});
  }
  {
    auto v = good.bytes;
    v[good.frameStarts[1] + 3] ^= 0x40;  // a byte of frame 2's duration
    cases.push_back(
        {"frame byte", v, "frame 2 at byte " + std::to_string(good.frameStarts[1]) + " is damaged"});
  }
  {
    auto v = good.bytes;
    v[good.frameStarts[2]] = 'Z';
    cases.push_back(
        {"record tag", v, "unknown record tag 90 at byte " + std::to_string(good.frameStarts[2])});
  }
  {
    auto v = good.bytes;
    v.push_back('F');
    cases.push_back({"after the end", v, "1 bytes follow the end record"});
  }
  cases.push_back({"NaN duration", WithFrame(std::nan(""), {}), "frame 1 at byte"});
  cases.push_back({"negative duration", WithFrame(-0.5, {}), "not a number of seconds"});
  {
    const InputEvent unknownKey[] = {{K::KeyDown, static_cast<Key>(200), {}}};
    cases.push_back({"key", WithFrame(0.01, unknownKey), "unknown key 200"});
    const InputEvent infinite[] = {
        {K::PointerDown, Key::None, {std::numeric_limits<float>::infinity(), 0.0f}}};
    cases.push_back({"position", WithFrame(0.01, infinite), "not a finite screen position"});
  }
  {
    auto v = WithFrame(0.01, {});
    const size_t frame = v.size() - (1 + 8 + 2 + 4);
    v.insert(v.begin() + static_cast<long>(frame) + 11, 0x33);  // an event of kind 0x33
    Poke(v, frame + 9, 1, 2);
    cases.push_back({"event kind", v, "unknown event kind 51"});
  }
  {
    app::ReplayHeader h = Header();
    h.scene = "../../etc/passwd";
    cases.push_back({"scene", app::EncodeReplayHeader(h), "is not a plain scene name"});
    h = Header();
    h.fps = 1e9;
    cases.push_back({"fps", app::EncodeReplayHeader(h), "is not 0 (the real clock) or 1 to 1000"});
    h = Header();
    h.screen = {0.0f, 1280.0f};
    cases.push_back({"screen", app::EncodeReplayHeader(h), "screen size"});
    // The screen is the size playback opens at: the limits of --width and --height.
    for (glm::vec2 screen : {glm::vec2(1.0f, 1280.0f), glm::vec2(720.0f, 63.0f), glm::vec2(65536.0f, 1280.0f),
                             glm::vec2(720.0f, 8193.0f), glm::vec2(720.0f, 1e30f)}) {
      h.screen = screen;
      cases.push_back({"screen side", app::EncodeReplayHeader(h), "is outside 64 to 8192"});
    }
  }
  for (const Case& c : cases) {
    const auto r = ReadReplay(c.bytes);
    EXPECT_FALSE(r.replay) << c.name;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.name << ": " << r.error;
  }
}

// One event over the limit must fail and leave the buffer as it was, so that a recording keeps its
// earlier whole frames. Exactly the limit must still be accepted.
TEST(ReplayFile, AFrameTooFullToStoreIsRefusedByTheWriter) {
  std::vector<uint8_t> bytes;
  const std::vector<InputEvent> many(app::kMaxReplayEventsPerFrame + 1, InputEvent{K::PointerMove});
  EXPECT_FALSE(app::AppendReplayFrame(bytes, 0.01, nullptr, many));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(
      app::AppendReplayFrame(bytes, 0.01, nullptr, std::span(many).first(app::kMaxReplayEventsPerFrame)));
}

}  // namespace
