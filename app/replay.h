#pragma once
// --record and --replay: the game binary's side of replay files. Recording wraps the run's clock
// and input source, so what is stored is exactly what the frame saw (autoplay's presses and the
// window's touches alike); playback swaps both for the file's, and the same frames follow.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/replay_file.h"
#include "engine/input/input.h"
#include "engine/scene/runtime.h"
#include "engine/time/time.h"

namespace app {

// The package's identity: SHA-1 over every entry's name and contents, in name order, so a folder
// and a zip archive of the same files are the same package. Nullopt with a message when unreadable.
std::optional<PackageHash> HashPackage(const std::string& path, std::string* error);

// Reads a replay file from disk (size-capped before reading). Nullopt with a message when the
// file cannot be read or is not a replay that can be played.
std::optional<Replay> LoadReplayFile(const std::string& path, std::string* error);

class ReplayRecorder {
 public:
  ReplayRecorder();  // out of line: Input is complete only in replay.cpp
  ~ReplayRecorder();
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  // Before anything runs: the package's identity and the preferences in `dataDir` as they are
  // now; creates the file. False with a message when any of them cannot be had.
  bool Open(const std::string& path, const std::string& packagePath, const std::string& dataDir,
            std::string* error);
  // Once the screen is known: writes the header and returns the clock to run on (`inner`, read
  // through the recorder). The input the runtime polls from then on is `input()`.
  std::unique_ptr<engine::Clock> Start(ReplayHeader header, std::unique_ptr<engine::Clock> inner,
                                       engine::InputSource* innerInput, engine::InputState& state);
  engine::InputSource* input();
  // Writes the end record and closes the file.
  void Finish(std::string_view exitReason);
  // Empty while every frame has been stored; otherwise why the file is incomplete.
  const std::string& problem() const { return problem_; }
  const PackageHash& packageHash() const { return hash_; }
  const std::optional<std::string>& prefs() const { return prefs_; }

 private:
  class Clock;
  class Input;
  void Frame(std::span<const engine::InputEvent> events, glm::vec2 screen);
  bool Write(const char* what);

  std::string path_;
  std::FILE* file_ = nullptr;
  PackageHash hash_{};
  std::optional<std::string> prefs_;
  std::unique_ptr<Input> input_;
  double seconds_ = 0.0;         // this frame's clock reading, until its input is polled
  glm::vec2 screen_{0.0f};       // the last screen size stored
  std::vector<uint8_t> buffer_;  // one record, reused every frame
  size_t written_ = 0;
  uint64_t frames_ = 0;
  std::string problem_;
};

// A replay being played: its clock, its input, and the data folder it plays in.
class ReplayPlayback {
 public:
  ReplayPlayback();  // out of line: Source is complete only in replay.cpp
  ~ReplayPlayback();
  ReplayPlayback(const ReplayPlayback&) = delete;
  ReplayPlayback& operator=(const ReplayPlayback&) = delete;

  // Reads the file, checks it belongs to the package, and sets the options it decides (scene,
  // clock, size, the frames to run). The data folder is a fresh temporary one unless --data-dir
  // was given; either way it starts with the replay's preferences. False with a message.
  bool Load(Options& options, std::string* error);
  // The clock and input to run on; `viewer` is the window, if any: only its quit events pass.
  std::unique_ptr<engine::Clock> MakeClock();
  engine::InputSource* Input(engine::InputSource* viewer, engine::InputState& state);
  const Replay& replay() const { return replay_; }

 private:
  class Clock;
  class Source;
  bool PrepareDataFolder(Options& options, std::string* error);

  Replay replay_;
  std::string tempFolder_;  // removed at the end; empty when --data-dir was given
  std::unique_ptr<Source> source_;
};

// Wires recording and playback into a runtime whose display and input are set up: call before
// the scene loads. Either may be null.
// `windowInput`: the window's source when there is a window (playback lets only its quit through).
void InstallReplay(engine::Runtime& rt, const Options& options, ReplayPlayback* playback,
                   ReplayRecorder* recorder, engine::InputSource* windowInput);

}  // namespace app
