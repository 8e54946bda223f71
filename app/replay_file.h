#pragma once
// The replay file: what a run started from and, frame by frame, the clock's reading and the input
// the game saw. Written as the run goes, so a run that dies still leaves every frame before it.
//
// Layout (little-endian):
//   header  "KRPL", u16 version, u16 flags (bit 0: recorded headless), u32 body length, body,
//           u32 CRC-32 of everything before it
//   body    20-byte SHA-1 of the package's contents, f64 fps (0: the real clock), i32 width,
//           i32 height (the command line's), f32 x2 screen size (what the UI laid out for),
//           u16 + bytes scene name, u8 prefs present, u32 + bytes of "prefs.json"
//   frame   'F', f64 seconds (the clock's raw reading), u16 event count, events, u32 CRC-32 of
//           the record from its tag
//   event   u8 kind; keys: u8 key; pointer: f32 x, f32 y; screen size: f32 w, f32 h; quit: nothing
//   end     'E', u8 + bytes exit reason, u32 CRC-32; nothing may follow it
// Every record carries its own checksum: a cut file is told from a damaged one, and the frames
// before the cut still play.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/input/input.h"

namespace app {

inline constexpr uint16_t kReplayVersion = 2;
// The oldest version this build plays. Version 1 was recorded by builds that moved the track and
// the knife once a frame; the same input now plays a different game (the motion is made inside
// the physics steps), so those files are refused rather than played to another trace.
inline constexpr uint16_t kOldestReplayVersion = 2;
// Limits a reader holds a file to. An hour at 60 fps with a move every frame is about 7 MiB.
inline constexpr size_t kMaxReplayBytes = size_t{64} << 20;
inline constexpr size_t kMaxReplayPrefsBytes = size_t{1} << 20;
inline constexpr size_t kMaxReplaySceneBytes = 256;
inline constexpr size_t kMaxReplayEventsPerFrame = 65535;  // the count is 16 bits
inline constexpr double kMaxReplayFrameSeconds = 1e6;

using PackageHash = std::array<uint8_t, 20>;

struct ReplayHeader {
  PackageHash packageHash{};
  double fps = 0.0;      // the fixed clock's frames per second; 0: the real clock
  bool headless = true;  // false: recorded in a window
  int32_t width = 720;   // --width and --height of the recorded run
  int32_t height = 1280;
  glm::vec2 screen{720.0f, 1280.0f};  // the screen the UI laid out for when the run started
  std::string scene = "main";
  std::optional<std::string> prefs;  // "prefs.json" as the run found it; nullopt: there was none
};

struct ReplayFrame {
  double seconds = 0.0;             // what the clock returned, before any capping
  std::optional<glm::vec2> screen;  // a new screen size from this frame on
  uint32_t firstEvent = 0;          // index into Replay::events
  uint32_t eventCount = 0;
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayFrame> frames;
  std::vector<engine::InputEvent> events;  // every frame's events, in order
  bool ended = false;                      // the end record was read: the run finished normally
  std::string endReason;                   // its exit reason, when ended
  size_t partialBytes = 0;                 // bytes of an unfinished record after the last whole frame
  size_t partialAt = 0;                    // where those bytes start

  std::span<const engine::InputEvent> EventsOf(const ReplayFrame& f) const {
    return std::span(events).subspan(f.firstEvent, f.eventCount);
  }
  // Empty for a replay that ends with its end record; otherwise what was cut off.
  std::string CutShortNote() const;
};

struct ReplayReadResult {
  std::optional<Replay> replay;  // set when the bytes hold a replay (possibly cut short)
  std::string error;             // otherwise what is wrong, with the byte or frame at fault
};

// Parses a replay from bytes: every length bounds-checked, every record's checksum verified.
// Pure, so a fuzzer can drive it; never throws on any input.
ReplayReadResult ReadReplay(std::span<const uint8_t> bytes);

// The writer's side, one piece at a time.
std::vector<uint8_t> EncodeReplayHeader(const ReplayHeader& header);
// False (and `out` unchanged) when the frame cannot be stored: more than 65535 events.
bool AppendReplayFrame(std::vector<uint8_t>& out, double seconds, const glm::vec2* screen,
                       std::span<const engine::InputEvent> events);
void AppendReplayEnd(std::vector<uint8_t>& out, std::string_view reason);

std::string PackageHashHex(const PackageHash& hash);

}  // namespace app
