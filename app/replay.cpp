/*
 * Records a run to a replay file and plays such a file back, by standing between the runtime and
 * its clock and input source. When recording, wrappers pass on what the real clock and input give,
 * and each poll of the input writes one frame with the last clock reading. The clock must
 * therefore be read before the input is polled in each frame. On playback, a clock and a source
 * hand out the stored times and events instead. ReplayRecorder is used in the order Open, Start,
 * the frames, Finish; ReplayPlayback needs Load first, and InstallReplay connects either or both
 * to the runtime.
 */
#include "app/replay.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/io/package.h"
#include "engine/io/paths.h"
#include "game/bundles/hash_util.h"

namespace app {
namespace fs = std::filesystem;

namespace {

// Recording reads this name in the data folder and playback writes it there, so both sides must
// use the same one.
constexpr const char* kPrefsFile = "prefs.json";

// The preferences file's bytes; nullopt in `out` when there is none. False when it exists but
// cannot be read whole.
bool ReadPrefsFile(const fs::path& file, std::optional<std::string>& out, std::string* error) {
  std::error_code ec;
  // A missing file leaves ec clear, while a failed lookup sets it. The second case goes on to
  // file_size, which reports the error instead of passing it off as "no preferences".
  if (!fs::exists(file, ec) && !ec) {
    out.reset();
    return true;
  }
  const auto size = fs::file_size(file, ec);
  if (ec) {
    *error = "cannot read the preferences '" + file.string() + "': " + ec.message();
    return false;
  }
  // Checked before reading, so an oversized file is not loaded into memory.
  if (size > kMaxReplayPrefsBytes) {
    *error = "the preferences '" + file.string() + "' are larger than a replay holds (" +
             std::to_string(size) + " bytes, at most " + std::to_string(kMaxReplayPrefsBytes) + ")";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed without being at its end, which is
  // what this catches.
  if (!in && !in.eof()) {
    *error = "cannot read the preferences '" + file.string() + "'";
    return false;
  }
  // An empty file gives an empty string, not nullopt; PrepareDataFolder tells the two apart when
  // it compares.
  out = std::move(bytes);
  return true;
}

// Temp file beside it, then rename: a crash never leaves half a preferences file.
bool WritePrefsFile(const fs::path& file, const std::string& bytes, std::string* error) {
  // In the same folder, so the rename stays on one file system and can replace the file in one
  // step.
  const fs::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed by hand before the test, because the last buffered bytes are written here and a full
    // disk may show only now.
    out.close();
    if (!out) {
      *error = "cannot write the preferences '" + file.string() + "'";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) {
    // This reuses ec, so the reason for the failed rename is gone by the time the message is made.
    fs::remove(temp, ec);
    *error = "cannot write the preferences '" + file.string() + "'";
    return false;
  }
  return true;
}

}  // namespace

// The hash covers entry names as well as contents, so renaming an entry changes it. It also
// depends on the order in which List gives the entries. Any change to how the list is put together
// changes the hash of every package, and Load would then refuse the replays recorded before.
std::optional<PackageHash> HashPackage(const std::string& path, std::string* error) {
  std::unique_ptr<engine::Package> package = engine::Package::Open(path, error);
  if (!package) return std::nullopt;
  // One digest per entry, then one over the list: a large package is never held whole.
  std::string list;
  for (const std::string& entry : package->List("")) {
    const auto bytes = package->Read(entry, error);
    if (!bytes) {
      if (error && error->empty()) *error = "cannot read '" + entry + "' of the package '" + path + "'";
      return std::nullopt;
    }
    list += entry;
    // The zero byte ends the name and the newline ends the digest, so neither can run into what
    // follows.
    list += '\0';
    list += game::HashUtil::Get(std::span<const uint8_t>(*bytes));
    list += '\n';
  }
  const std::string hex = game::HashUtil::Get(std::string_view(list));
  PackageHash hash{};
  // Two hex digits make one byte: "1fa0" gives 0x1f, then 0xa0. The second condition makes sure
  // both digits exist; if the text were shorter than the hash, the remaining bytes would stay
  // zero.
  for (size_t i = 0; i < hash.size() && 2 * i + 1 < hex.size(); ++i)
    hash[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return hash;
}

// Checks go from cheap to costly: file type, size, reading, decoding. error must not be null,
// since it is written without a test.
std::optional<Replay> LoadReplayFile(const std::string& path, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    *error = "no replay file at '" + path + "'";
    return std::nullopt;
  }
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxReplayBytes) {
    *error = ec ? "cannot read '" + path + "'"
                : "'" + path + "' is larger than a replay can be (" + std::to_string(size) +
                      " bytes, at most " + std::to_string(kMaxReplayBytes) + ")";
    return std::nullopt;
  }
  const auto bytes = engine::ReadFileBytes(path);
  if (!bytes) {
    *error = "cannot read '" + path + "'";
    return std::nullopt;
  }
  ReplayReadResult read = ReadReplay(*bytes);
  if (!read.replay) {
    *error = "'" + path + "' is " + read.error;
    return std::nullopt;
  }
  // The replay is a member of a local, not a local itself, so without the move it would be copied
  // with all its frames.
  return std::move(read.replay);
}

// ---- recording ------------------------------------------------------------------------------

// The run's clock, read through the recorder: the reading is kept for the frame's record.
class ReplayRecorder::Clock final : public engine::Clock {
 public:
  Clock(ReplayRecorder& recorder, std::unique_ptr<engine::Clock> inner)
      : recorder_(recorder), inner_(std::move(inner)) {}
  // Leaves the reading in the recorder, where Frame() picks it up when the input is polled.
  double FrameSeconds() override {
    const double seconds = inner_->FrameSeconds();
    recorder_.seconds_ = seconds;
    return seconds;
  }
  // A recorded run must play back frame for frame: anything that would finish at a moment the
  // machine decides (a web request) settles on a fixed frame, as under the fixed clock.
  bool IsFixed() const override { return true; }

 private:
  ReplayRecorder& recorder_;
  std::unique_ptr<engine::Clock> inner_;
};

// The run's input source, read through the recorder: what it gave this frame is stored.
class ReplayRecorder::Input final : public engine::InputSource {
 public:
  Input(ReplayRecorder& recorder, engine::InputSource* inner, engine::InputState& state)
      : recorder_(recorder), inner_(inner), state_(state) {}
  void Poll(uint64_t frame, std::vector<engine::InputEvent>& out) override {
    // out may already hold events. If it holds two and the inner source adds three, only those
    // three are recorded.
    const size_t first = out.size();
    if (inner_) inner_->Poll(frame, out);
    // The size is read after the inner poll because a played replay changes it during that poll.
    // The change then lands in the same frame of the new recording.
    recorder_.Frame(std::span(out).subspan(first), state_.screenSize);
  }

 private:
  ReplayRecorder& recorder_;
  engine::InputSource* inner_;
  engine::InputState& state_;
};

// Null until Start() has run. The recorder owns the source, so it must outlive the runtime's use
// of it.
engine::InputSource* ReplayRecorder::input() {
  return input_.get();
}

// Defined here, where Input is a complete type, because the owning pointer to it needs that.
ReplayRecorder::ReplayRecorder() = default;

// Closes the file without an end record; Finish() is what writes one.
ReplayRecorder::~ReplayRecorder() {
  if (file_) std::fclose(file_);
}

// The hash and the preferences are taken before the file is opened, so a failure in either leaves
// an existing file at that path untouched. Nothing is written until Start().
bool ReplayRecorder::Open(const std::string& path, const std::string& packagePath, const std::string& dataDir,
                          std::string* error) {
  path_ = path;
  std::string why;
  const auto hash = HashPackage(packagePath, &why);
  if (!hash) {
    *error = "cannot record: " + why;
    return false;
  }
  hash_ = *hash;
  if (!ReadPrefsFile(fs::path(dataDir) / kPrefsFile, prefs_, &why)) {
    *error = "cannot record: " + why;
    return false;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    *error = "cannot write the replay file '" + path + "'";
    return false;
  }
  return true;
}

// Writes the header and returns the wrapped clock. The hash and preferences from Open() replace
// any in the header passed in, which may be a copy from a replay being played. If the write fails,
// the wrappers are still returned and the run goes on unrecorded.
std::unique_ptr<engine::Clock> ReplayRecorder::Start(ReplayHeader header,
                                                     std::unique_ptr<engine::Clock> inner,
                                                     engine::InputSource* innerInput,
                                                     engine::InputState& state) {
  header.packageHash = hash_;
  header.prefs = prefs_;
  // Frame() compares with this, so it must match the header: a first frame of the same size then
  // stores none.
  screen_ = header.screen;
  buffer_ = EncodeReplayHeader(header);
  buffer_.reserve(4096);
  Write("header");
  input_ = std::make_unique<Input>(*this, innerInput, state);
  return std::make_unique<Clock>(*this, std::move(inner));
}

void ReplayRecorder::Frame(std::span<const engine::InputEvent> events, glm::vec2 screen) {
  if (!file_) return;
  // The size is stored only in the frame where it changes. Starting at 720 x 1280, a switch to 800
  // x 600 is written once, and playback keeps it until the next change.
  const bool resized = screen != screen_;
  screen_ = screen;
  buffer_.clear();
  if (!AppendReplayFrame(buffer_, seconds_, resized ? &screen : nullptr, events)) {
    // frames_ counts the frames already written, so with 41 in the file the message names frame 42
    // as the one that failed.
    problem_ = "frame " + std::to_string(frames_ + 1) +
               " had more input events than a replay holds; recording "
               "stopped after frame " +
               std::to_string(frames_);
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  // Room is kept for the end record, so a file at the limit still reads as a finished run.
  if (written_ + buffer_.size() + 300 > kMaxReplayBytes) {
    problem_ = "the replay reached its size limit (" + std::to_string(kMaxReplayBytes) +
               " bytes); recording stopped after frame " + std::to_string(frames_);
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  // Counted only after a full write, so messages name the last frame that went out.
  if (Write("a frame")) ++frames_;
}

// Closes the file on failure and sets file_ to null, which turns later calls to Frame() and
// Finish() into no-ops. The message about the first failure is thus kept.
bool ReplayRecorder::Write(const char* what) {
  if (!file_) return false;
  // Flushed every frame: a run that dies leaves every frame before it in the file.
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size() || std::fflush(file_) != 0) {
    problem_ = "cannot write " + std::string(what) + " to the replay file '" + path_ + "' (after frame " +
               std::to_string(frames_) + ")";
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  written_ += buffer_.size();
  return true;
}

void ReplayRecorder::Finish(std::string_view exitReason) {
  if (!file_) return;
  buffer_.clear();
  AppendReplayEnd(buffer_, exitReason);
  Write("the end record");
  // Write() may have closed the file already, hence the second test. An earlier problem is not
  // replaced by one from closing.
  if (file_ && std::fclose(file_) != 0 && problem_.empty())
    problem_ = "cannot write the replay file '" + path_ + "'";
  // Keeps the destructor from closing the file twice and makes a second Finish() do nothing.
  file_ = nullptr;
}

// ---- playback -------------------------------------------------------------------------------

class ReplayPlayback::Clock final : public engine::Clock {
 public:
  explicit Clock(const Replay& replay) : replay_(replay) {}
  // Each call moves on one frame, whereas the source below goes by frame number. The clock must be
  // read exactly once a frame, or times and input drift apart.
  double FrameSeconds() override {
    // Past the last frame (a caller running on regardless) the clock stands still.
    return next_ < replay_.frames.size() ? replay_.frames[next_++].seconds : 0.0;
  }
  bool IsFixed() const override { return true; }

 private:
  const Replay& replay_;
  size_t next_ = 0;
};

class ReplayPlayback::Source final : public engine::InputSource {
 public:
  Source(const Replay& replay, engine::InputSource* viewer, engine::InputState& state)
      : replay_(replay), viewer_(viewer), state_(state) {}
  void Poll(uint64_t frame, std::vector<engine::InputEvent>& out) override {
    // Frames are numbered from 1, so frame 1 is stored at index 0. Other numbers outside the
    // recording add no recorded events.
    if (frame >= 1 && frame <= replay_.frames.size()) {
      const ReplayFrame& f = replay_.frames[frame - 1];
      // Set only in frames where the size changed; otherwise the current size stands.
      if (f.screen) state_.screenSize = *f.screen;
      const auto events = replay_.EventsOf(f);
      out.insert(out.end(), events.begin(), events.end());
    }
    // Without a viewer, the recorded events are all there is.
    if (!viewer_) return;
    // The window still answers close and Esc; the viewer's touches are not the player's.
    scratch_.clear();
    viewer_->Poll(frame, scratch_);
    for (const engine::InputEvent& e : scratch_)
      if (e.kind == engine::InputEvent::Kind::Quit) out.push_back(e);
  }

 private:
  const Replay& replay_;
  engine::InputSource* viewer_;
  engine::InputState& state_;
  std::vector<engine::InputEvent> scratch_;
};

ReplayPlayback::ReplayPlayback() = default;

ReplayPlayback::~ReplayPlayback() {
  // Set only when PrepareDataFolder made the folder itself, so one given with --data-dir is not
  // deleted.
  if (tempFolder_.empty()) return;
  std::error_code ec;
  fs::remove_all(tempFolder_, ec);
}

// Changes options to match the recording, so it must run before anything uses the scene, the size
// or the data folder. They are changed only after the file, the package and the frame count have
// passed their checks.
bool ReplayPlayback::Load(Options& options, std::string* error) {
  auto replay = LoadReplayFile(options.replay, error);
  if (!replay) return false;
  replay_ = std::move(*replay);
  const ReplayHeader& h = replay_.header;
  std::string why;
  const auto hash = HashPackage(options.package, &why);
  if (!hash) {
    *error = why;
    return false;
  }
  if (*hash != h.packageHash) {
    *error = "'" + options.replay + "' was recorded with another package: its contents hash to " +
             PackageHashHex(h.packageHash) + ", those of '" + options.package + "' to " +
             PackageHashHex(*hash);
    return false;
  }
  if (replay_.frames.empty()) {
    *error = "'" + options.replay + "' holds no frames to play" +
             (replay_.ended ? " (the recorded run ended before its first frame)" : "");
    return false;
  }
  options.scene = h.scene;
  // A rate of 0 in the header marks a run on the real clock, so --fps is left unset for it.
  options.fps = h.fps > 0 ? std::optional<double>(h.fps) : std::nullopt;
  options.width = static_cast<int>(std::lround(h.screen.x));
  options.height = static_cast<int>(std::lround(h.screen.y));
  const long available = static_cast<long>(replay_.frames.size());
  // Takes the smaller count: with 300 recorded frames, --frames 500 gives 300 and --frames 100
  // gives 100.
  options.frames = options.frames ? std::min(*options.frames, available) : available;
  return PrepareDataFolder(options, error);
}

// Makes sure the run starts from the recorded preferences, including the case where the recorded
// run had none.
bool ReplayPlayback::PrepareDataFolder(Options& options, std::string* error) {
  const std::optional<std::string>& recorded = replay_.header.prefs;
  if (options.dataDir.empty()) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "kestrum-replay-XXXXXX").string();
    // mkdtemp replaces the X's in place with a unique ending and creates the folder, so it needs a
    // buffer it can write to.
    if (ec || !mkdtemp(pattern.data())) {
      *error = "cannot make a temporary data folder for the replay";
      return false;
    }
    tempFolder_ = options.dataDir = pattern;
  } else if (!engine::Paths::CreateDirectory(options.dataDir)) {
    *error = "cannot create the data folder '" + options.dataDir + "'";
    return false;
  }
  const fs::path file = fs::path(options.dataDir) / kPrefsFile;
  std::optional<std::string> present;
  if (!ReadPrefsFile(file, present, error)) return false;
  // Also true when both are missing, in which case no file is written.
  if (present == recorded) return true;
  // A folder given on the command line may hold a player's progress: it is never overwritten.
  if (present) {
    *error = "the data folder '" + options.dataDir +
             "' already holds preferences that differ from the replay's; "
             "give an empty folder, or leave --data-dir out for a temporary one";
    return false;
  }
  // recorded has a value here: present is empty and the two differ.
  return WritePrefsFile(file, *recorded, error);
}

// A new clock starts at the first frame. It refers to replay_, so this object must outlive it.
std::unique_ptr<engine::Clock> ReplayPlayback::MakeClock() {
  return std::make_unique<Clock>(replay_);
}

engine::InputSource* ReplayPlayback::Input(engine::InputSource* viewer, engine::InputState& state) {
  // Replaces any earlier source, so a pointer from a previous call is no longer valid.
  source_ = std::make_unique<Source>(replay_, viewer, state);
  return source_.get();
}

// With both given, the recorder wraps the playback's clock and input, so the replay is recorded
// anew as it plays. With neither, the runtime keeps what it has.
void InstallReplay(engine::Runtime& rt, const Options& options, ReplayPlayback* playback,
                   ReplayRecorder* recorder, engine::InputSource* windowInput) {
  if (!playback && !recorder) return;
  std::unique_ptr<engine::Clock> clock;
  engine::InputSource* input = rt.inputSource();
  ReplayHeader header;
  if (playback) {
    clock = playback->MakeClock();
    input = playback->Input(windowInput, rt.input());
    header = playback->replay().header;  // a playback recorded again keeps the original's clock
  } else if (options.headless) {
    header.fps = options.fps.value_or(60.0);
    clock = std::make_unique<engine::FixedClock>(header.fps);
  } else {
    // Zero stands for the real clock; Load() reads it the same way.
    header.fps = 0.0;
    clock = std::make_unique<engine::RealClock>();
  }
  // Apart from the clock rate, these fields describe the present run, even when the header was
  // copied from a replay.
  if (recorder) {
    header.headless = options.headless;
    header.width = options.width;
    header.height = options.height;
    header.screen = rt.input().screenSize;
    header.scene = options.scene;
    clock = recorder->Start(std::move(header), std::move(clock), input, rt.input());
    input = recorder->input();
  }
  // The runtime takes over the clock but gets the input as a plain pointer, whose owner must stay
  // alive while the run lasts.
  rt.SetClock(std::move(clock));
  rt.SetInputSource(input);
}

}  // namespace app
