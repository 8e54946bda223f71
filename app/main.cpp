// kestrum: the game binary. Opens the package, builds the first scene and runs frames until the
// stop rule says so; writes the report and the trace the command-line contract promises.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "app/display.h"
#include "app/options.h"
#include "app/run_figures.h"
#include "game/register_all.h"
#include "app/replay.h"
#include "app/run_files.h"
#include "app/web.h"
#include "engine/assets/mesh.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_recorder.h"
#include "engine/haptics/haptics.h"
#include "engine/io/package.h"
#include "engine/io/paths.h"
#include "engine/io/web_request.h"
#include "engine/log/log.h"
#include "engine/log/trace.h"
#include "engine/physics/physics_world.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/runtime.h"
#include "engine/time/time.h"
#include "game/actors/player.h"
#include "game/actors/player_controller.h"
#include "game/bundles/asset_bundle_manager.h"
#include "game/bundles/bundle_check.h"
#include "game/bundles/run_time_encrypt.h"
#include "game/core/load_path_manager.h"
#include "game/core/world_system.h"
#include "game/level/level_tables_check.h"
#include "game/resource_check.h"
#include "game/ui/tt_ui_page.h"

namespace {

constexpr long kDefaultHeadlessFrames = 18000;
// A headless run asked for levels in which no level has ended for this many frames never will:
// the longest legitimate level takes a small part of it.
constexpr uint64_t kStallFrames = 18000;
// A scene with the world driver shows its main page within a few frames once its bundles load;
// by this frame it never will (a page bundle that failed, a page without its view).
constexpr uint64_t kMainPageFrames = 600;

std::string DefaultPackage(const char* argv0) {
  if (const char* env = std::getenv("KESTRUM_PACKAGE"); env && *env) return env;
  std::error_code ec;
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  const std::filesystem::path base = ec ? std::filesystem::path(argv0).parent_path() : exe.parent_path();
  return (base.parent_path() / "kestrum.pkg").string();
}

// Taken while the binary's statics are made, before main: the start of the process as far as
// the report's time to the main page goes.
const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

// What the report counts while the game runs.
struct RunCounters {
  long levelsCompleted = 0;
  long scoreEvents = 0;
  long errors = 0;
  std::optional<double> msToMainPage;  // the first time the main page showed
  std::optional<double> processMsToMainPage;  // the same, from the process's start
  std::optional<uint64_t> framesToMainPage;
  uint64_t lastLevelEndFrame = 0;  // the frame of the last "EndGame"; 0 before the first
  std::vector<int> stars;          // of each judged level, in order
  int bestCombo = 0;
};

bool WriteTo(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) return false;
  out << text;
  out.close();
  return !out.fail();
}

// A regular file is replaced whole (temp file, rename), so a reader never sees half a report.
// Anything else already there (a pipe, /dev/stdout, a device) is written in place: renaming a
// temp file over it would replace the device or the link itself.
bool WriteReport(const std::string& path, const nlohmann::ordered_json& report) {
  if (path.empty()) return true;
  const std::string text = report.dump(2) + "\n";
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return WriteTo(path, text);
  const std::string temp = path + ".tmp";
  if (!WriteTo(temp, text)) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

// What start-up reads in bulk, made ready beside the game's thread while it parses and checks:
// the meshes and the sounds decoded (the content checks load the meshes, the game preloads the
// sounds as it starts); the scene, tables and templates and the bundles (the main page's, read a
// few frames later) inflated. The same bytes are read and checked either way.
void PrefetchStartUp(engine::Runtime& rt) {
  engine::Resources& resources = rt.Service<engine::Resources>();
  engine::Package* package = resources.package();
  if (!package) return;
  // The bundles are requested as locations inside the package: read through the same archive,
  // the ones read ahead are handed over.
  rt.Service<engine::WebRequests>().ShareArchive(package);
  std::vector<std::string> meshes;
  for (const std::string& e : package->List("resources/meshes/"))
    meshes.push_back(e.substr(std::string_view("resources/").size()));
  resources.DecodeAhead(std::type_index(typeid(engine::Mesh)), std::move(meshes));
  // The scene, tables and templates first: the checks read them at once, the game thread itself
  // the first few, the workers the rest ahead of it.
  std::vector<std::string> entries = package->List("scenes/");
  for (std::string& e : package->List("resources/"))
    if (e.rfind("resources/meshes/", 0) != 0 && e.rfind("resources/sounds/", 0) != 0) entries.push_back(std::move(e));
  // The sounds, which the game preloads as it starts, decoded on a thread of their own; inflated
  // ahead here only where that thread is not there.
  const bool soundsAhead = rt.Service<engine::Audio>().DecodeAhead();
  if (!soundsAhead)
    for (std::string& e : package->List("resources/sounds/")) entries.push_back(std::move(e));
  for (std::string& e : package->List(game::kPackageBundleFolder)) entries.push_back(std::move(e));
  package->Prefetch(std::move(entries));
}

// The meshes and sounds, and the bundles, as the game will read them; the pages it shows when the
// scene runs the game.
void CheckPackageBundles(engine::Resources& resources, const std::string& scene,
                         game::ContentProblems& content) {
  engine::Package* package = resources.package();
  if (!package) return;
  game::ResourceCheck files = game::CheckMeshesAndSounds(*package);
  for (std::string& e : files.errors) content.errors.push_back(std::move(e));
  for (std::string& w : files.warnings) content.warnings.push_back(std::move(w));
  std::vector<std::string> pages;
  if (game::SceneRunsGame(resources, scene)) {
    for (std::string_view page : {game::LoadPathManager::UIMainView, game::LoadPathManager::UIBattleView,
                                  game::LoadPathManager::UIClearingView})
      pages.push_back(std::string(game::TTUIPage::_UIPath) + std::string(page) + ".prefab");
  } else if (!package->Exists(std::string(game::kPackageBundleFolder) + "dep.all")) {
    return;  // a scene without the game and a package without bundles: nothing loads one
  }
  for (std::string& e : game::CheckBundles(*package, game::RunTimeEncrypt::bunldekey(), pages))
    content.errors.push_back(std::move(e));
}

}  // namespace

namespace {

// One run of the game binary, phase by phase: the package, the replay and the files around it,
// the runtime, the frames, the report. A phase that answers a status ends the run with it;
// nullopt goes on to the next phase. The phases share what the run has found so far through the
// members below, and the report reads them all at the end.
class GameRun {
 public:
  GameRun() = default;
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;
  ~GameRun() { StopWatching(); }

  // The command line and the package it names; `packageForMessages` is set as soon as it is known.
  std::optional<int> OpenPackage(int argc, char** argv, std::string& packageForMessages);
  // A replay to play, the data folder, and the files the run writes as it goes (record, trace).
  std::optional<int> PrepareFiles();
  // The runtime, its content checked, its window or offscreen context, its sound and its scene.
  // `--check-content` ends here with its own status.
  std::optional<int> StartRuntime();
  // One frame of the run; false once the run has stopped.
  bool RunFrame();
  // --paced: sleeps until the next frame's turn on the wall clock, 1/fps after the last turn (a
  // frame that ran late starts the count again rather than hurrying the next ones).
  void WaitForTurn();
  // After the last frame, while the runtime still stands: what the run ended with.
  void EndRun();
  // The runtime gone (the desktop's; the browser keeps its page alive).
  void StopRuntime() { runtime_.reset(); }
  // The trace closed, the replay finished and the report written; the exit status of the run.
  int FinishRun();

 private:
  // What lives as long as the runtime; declared in the order it is built, so that it goes in the
  // reverse: the recorder and the display before the runtime, autoplay (which it polls) after.
  struct RuntimeParts {
    explicit RuntimeParts(engine::RuntimeConfig config) : rt(std::move(config)) {}
    app::Autoplay autoplay;
    engine::Runtime rt;
    std::unique_ptr<app::Display> display;
    std::unique_ptr<engine::AudioRecorder> recorder;
    bool runsGame = false;
    long frameLimit = 0;  // 0: no frame cap
  };

  void WatchRun();
  void StopWatching();
  // Start-up failures: a clear line, an error in the log and the report, a non-zero status.
  void CannotStart(const std::string& why, const char* hint = "");
  std::optional<int> CheckContent(RuntimeParts& parts, const std::string& scene);
  void OpenDisplayAndSound(RuntimeParts& parts);
  const char* StopReason() const;

  app::Options opt_;
  std::string error_;
  app::ReplayPlayback playback_;
  app::ReplayRecorder replayRecorder_;  // reads the preferences before the run can change them
  std::chrono::steady_clock::time_point startTime_;
  std::chrono::steady_clock::time_point nextTurn_{};
  RunCounters counters_;
  int errorSink_ = -1;  // -1: not installed
  int observer_ = -1;
  app::RunFigures figures_;
  nlohmann::ordered_json selfFigures_;  // what RunFigures measured, filled in at the end of the run
  game::ContentProblems content_;
  std::unique_ptr<RuntimeParts> runtime_;

  int status_ = 0;
  std::string exitReason_;
  uint64_t frames_ = 0;
  std::optional<int> finalLevel_;
  uint64_t soundsPlayed_ = 0;
  std::optional<std::string> knifeAtExit_;  // the knife model shown when the run ended; none without a knife
  nlohmann::ordered_json drawFigures_ = {
      {"draw_calls_per_frame", nullptr}, {"triangles_per_frame", nullptr}, {"render_cpu_us_median", nullptr}};
};

std::optional<int> GameRun::OpenPackage(int argc, char** argv, std::string& packageForMessages) {
  if (!app::ParseOptions(argc, argv, opt_, error_)) {
    std::fprintf(stderr, "kestrum: %s\n%s", error_.c_str(), app::Usage());
    return 2;
  }
  if (opt_.help) {
    std::fputs(app::Help(), stdout);
    return 0;
  }
  if (opt_.package.empty()) opt_.package = DefaultPackage(argv[0]);
  packageForMessages = opt_.package;
  // A replay without --data-dir plays in a fresh folder of its own: nothing there to write over.
  const std::string dataDir =
      !opt_.dataDir.empty() ? opt_.dataDir : opt_.replay.empty() ? engine::Paths::DefaultDataDir() : std::string();
  if (const std::string clash = app::CheckRunFiles(opt_, dataDir); !clash.empty()) {
    std::fprintf(stderr, "kestrum: %s\n", clash.c_str());
    return 2;
  }
  if (!engine::Package::Open(opt_.package, &error_)) {
    std::fprintf(stderr, "kestrum: %s (give one with --package PATH; `make package` builds it)\n",
                 error_.c_str());
    return 2;
  }
  return std::nullopt;
}

std::optional<int> GameRun::PrepareFiles() {
  // A replay decides the scene, the clock, the size and the data folder before anything uses them.
  if (!opt_.replay.empty()) {
    if (!playback_.Load(opt_, &error_)) {
      std::fprintf(stderr, "kestrum: cannot play the replay: %s\n", error_.c_str());
      return 2;
    }
    if (const std::string note = playback_.replay().CutShortNote(); !note.empty())
      std::fprintf(stderr, "kestrum: the replay '%s' is %s; playing its whole frames\n", opt_.replay.c_str(),
                   note.c_str());
  }
  if (opt_.dataDir.empty()) opt_.dataDir = engine::Paths::DefaultDataDir();
  if (!engine::Paths::CreateDirectory(opt_.dataDir)) {
    std::fprintf(stderr, "kestrum: cannot create the data folder '%s'\n", opt_.dataDir.c_str());
    return 2;
  }
  if (!opt_.record.empty() && !replayRecorder_.Open(opt_.record, opt_.package, opt_.dataDir, &error_)) {
    std::fprintf(stderr, "kestrum: %s\n", error_.c_str());
    return 2;
  }
  if (!opt_.trace.empty() && !engine::Trace::Open(opt_.trace, &error_)) {
    std::fprintf(stderr, "kestrum: %s\n", error_.c_str());
    return 2;
  }
  startTime_ = std::chrono::steady_clock::now();
  game::RegisterAll();
  WatchRun();
  return std::nullopt;
}

// The counts the report gives: error lines from the log, the rest from trace events.
void GameRun::WatchRun() {
  errorSink_ = engine::Log::AddSink([this](const engine::LogRecord& r) {
    if (r.level == engine::LogLevel::Error) ++counters_.errors;
  });
  observer_ = engine::Trace::AddObserver([this](std::string_view ev, const nlohmann::json& fields) {
    RunCounters& c = counters_;
    if (ev == "score") ++c.scoreEvents;
    if (ev == "publish" && fields.value("name", std::string()) == "EndGame") {
      ++c.levelsCompleted;
      c.lastLevelEndFrame = engine::Time::frameCount();
    }
    if (ev == "judged") c.stars.push_back(fields.value("stars", 0));
    if (ev == "combo") c.bestCombo = std::max(c.bestCombo, fields.value("n", 0));
    if (ev == "page" && !c.framesToMainPage && fields.value("name", std::string()) == "UIMainView" &&
        fields.value("state", std::string()) == "shown") {
      c.framesToMainPage = engine::Time::frameCount();
      c.msToMainPage =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
      c.processMsToMainPage = app::MsSinceProcessStart();
    }
  }, {"score", "publish", "page", "judged", "combo"});
}

void GameRun::StopWatching() {
  if (observer_ >= 0) engine::Trace::RemoveObserver(observer_);
  if (errorSink_ >= 0) engine::Log::RemoveSink(errorSink_);
  observer_ = errorSink_ = -1;
}

void GameRun::CannotStart(const std::string& why, const char* hint) {
  std::fprintf(stderr, "kestrum: cannot start: %s%s\n", why.c_str(), hint);
  engine::Log::Error(why);
  exitReason_ = "error";
  status_ = 1;
}

// A scene that runs the game needs its tables and templates whole: checked before anything
// starts, so bad content never fails in the middle of a level. With --check-content this is the
// whole run.
std::optional<int> GameRun::CheckContent(RuntimeParts& parts, const std::string& scene) {
  auto& resources = parts.rt.Service<engine::Resources>();
  try {
    resources.CheckScene(scene);
    parts.runsGame = game::SceneRunsGame(resources, scene);
    if (parts.runsGame) {
      content_ = game::CheckGameContent(resources);
      content_.Append(game::CheckGameScene(resources, scene));
    }
  } catch (const engine::LoadError& e) {
    content_.errors.push_back(e.what());
  } catch (const std::exception& e) {
    content_.errors.push_back("scene '" + scene + "' of " + opt_.package + ": " + e.what());
  }
  const std::vector<std::string>& problems = content_.errors;
  if (opt_.checkContent) {
    if (parts.runsGame) content_.Append(game::CheckMadeLevelsOf(resources));  // every level the rule makes
    CheckPackageBundles(resources, scene, content_);
    for (const std::string& w : content_.warnings) std::printf("kestrum: warning: %s\n", w.c_str());
    for (const std::string& p : problems) std::printf("kestrum: %s\n", p.c_str());
    if (problems.empty()) std::printf("kestrum: content of %s is valid\n", opt_.package.c_str());
    if (!engine::Trace::Close(&error_)) {
      std::fprintf(stderr, "kestrum: %s\n", error_.c_str());
      return 1;
    }
    return problems.empty() ? 0 : 1;
  }
  for (const std::string& w : content_.warnings) engine::Log::Warning(w);
  for (const std::string& p : problems) CannotStart(p);
  return std::nullopt;
}

// A window (or, headless, an offscreen context when a screenshot is asked for) before the scene,
// so its size is the screen the scene starts on. Sound: a window plays it on the device (a
// missing device is a warning, and silence); headless runs never open one and mix only for
// --audio-out.
void GameRun::OpenDisplayAndSound(RuntimeParts& parts) {
  engine::Runtime& rt = parts.rt;
  if (status_ == 0) {
    parts.display = app::Display::Open(rt, opt_, opt_.levels ? 0 : parts.frameLimit, &error_);
    if (!parts.display) {
      CannotStart(error_, opt_.headless ? "" : "; --headless runs without a window");
    } else if (parts.display->windowInput()) {
      // The window stays the source (it answers close and Esc); autoplay rides on it.
      if (opt_.autoplay) parts.display->windowInput()->Chain(&parts.autoplay);
      rt.SetInputSource(parts.display->windowInput());
    } else if (opt_.autoplay) {
      rt.SetInputSource(&parts.autoplay);
    }
  }
  auto& audio = rt.Service<engine::Audio>();
  if (status_ == 0 && !opt_.headless) {
    audio.OpenDevice();
    rt.Service<engine::Haptics>().SetBackend(engine::MakePlatformHaptics());
  }
  if (status_ == 0 && !opt_.audioOut.empty()) {
    parts.recorder = engine::AudioRecorder::Open(opt_.audioOut, audio.mixer(), rt.config().fixedFps, &error_);
    if (parts.recorder)
      audio.SetRecording(true);
    else
      CannotStart(error_);
  }
}

std::optional<int> GameRun::StartRuntime() {
  engine::RuntimeConfig config;
  config.packagePath = opt_.package;
  config.dataDir = opt_.dataDir;
  // In the browser a page asking for an fps (?fps=60) gets the fixed clock, as headless runs do.
  config.fixedFps = opt_.headless || (app::web::kBrowser && opt_.fps) ? opt_.fps.value_or(60.0) : 0.0;
  runtime_ = std::make_unique<RuntimeParts>(std::move(config));
  RuntimeParts& parts = *runtime_;
  engine::Runtime& rt = parts.rt;
  PrefetchStartUp(rt);
  rt.Service<engine::Audio>();
  rt.Service<engine::PhysicsWorld>();  // in the frame from the first frame on, not from first use

  if (std::optional<int> checked = CheckContent(parts, opt_.scene)) return checked;
  // Read (and warned about) before anything runs: a preferences file that cannot be read is
  // left alone, and the run then plays on defaults.
  rt.Service<engine::Prefs>().blocked();

  parts.frameLimit = opt_.frames ? *opt_.frames : (opt_.levels || !opt_.headless ? 0 : kDefaultHeadlessFrames);
  OpenDisplayAndSound(parts);
  app::InstallReplay(rt, opt_, opt_.replay.empty() ? nullptr : &playback_,
                     opt_.record.empty() ? nullptr : &replayRecorder_,
                     parts.display ? parts.display->windowInput() : nullptr);
  if (status_ == 0) {
    try {
      rt.Service<engine::Resources>().LoadScene(opt_.scene);
    } catch (const engine::LoadError& e) {
      CannotStart(e.what());
    } catch (const std::exception& e) {
      CannotStart("scene '" + opt_.scene + "' of " + opt_.package + ": " + e.what());
    }
  }
  return std::nullopt;
}

// Headless runs always end: at the frame cap, at the levels asked for, on a level that never
// ends (the watchdog counts frames since the last one), or on a main page that never shows.
const char* GameRun::StopReason() const {
  const engine::Runtime& rt = runtime_->rt;
  const uint64_t frame = rt.frame();
  const long frameLimit = runtime_->frameLimit;
  if (!rt.stopError().empty()) return "error";
  if (frameLimit > 0 && frame >= static_cast<uint64_t>(frameLimit)) return "frames";
  if (opt_.levels && counters_.levelsCompleted >= *opt_.levels) return "levels";
  if (rt.QuitRequested()) return "quit";
  if (opt_.headless && runtime_->runsGame && !counters_.framesToMainPage && frame >= kMainPageFrames)
    return "error";
  if (opt_.headless && opt_.levels && frame - counters_.lastLevelEndFrame >= kStallFrames) return "stalled";
  return nullptr;
}

// The desktop calls it in a loop; the browser calls it once per animation frame, with the page
// in control between frames.
bool GameRun::RunFrame() {
  if (status_ != 0) return false;
  if (const char* reason = StopReason()) {
    exitReason_ = reason;
    return false;
  }
  engine::Runtime& rt = runtime_->rt;
  app::Display& display = *runtime_->display;
  display.BeforeFrame(rt.frame() + 1);
  auto& physics = rt.Service<engine::PhysicsWorld>();
  figures_.BeforeFrame(physics.rebuildCount());
  const game::AssetBundleManager* bundles = game::AssetBundleManager::Existing();
  const bool loadingBefore = bundles && bundles->isCurrentLoading();
  rt.RunFrame();
  bundles = game::AssetBundleManager::Existing();
  if (loadingBefore || (bundles && bundles->isCurrentLoading())) figures_.MarkLoading();
  const game::WorldSystem* world = game::WorldSystem::Instance();
  figures_.AfterFrame(&display.renderer(), world && world->IsStart, counters_.framesToMainPage.has_value(),
                      physics.rebuildCount(), runtime_->autoplay.TakeSpentUs());
  if (runtime_->recorder) runtime_->recorder->EndFrame(rt.frame());
  display.AfterFrame(rt.frame(), StopReason() != nullptr);
  if (rt.frame() == 1) app::web::FirstFrameDrawn();
  return true;
}

void GameRun::WaitForTurn() {
  if (!opt_.paced) return;
  using Clock = std::chrono::steady_clock;
  const auto beat =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / opt_.fps.value_or(60.0)));
  const Clock::time_point now = Clock::now();
  nextTurn_ = nextTurn_ == Clock::time_point{} || nextTurn_ + beat < now ? now + beat : nextTurn_ + beat;
  std::this_thread::sleep_until(nextTurn_);
}

void GameRun::EndRun() {
  engine::Runtime& rt = runtime_->rt;
  frames_ = rt.frame();
  figures_.Report(selfFigures_, rt.ObjectCount());
  soundsPlayed_ = rt.Service<engine::Audio>().soundsPlayed();
  if (const game::Player* knife = game::PlayerController::Instance().GetPlayer())
    if (std::string shown = knife->ShownKnife(); !shown.empty()) knifeAtExit_ = std::move(shown);
  if (runtime_->recorder && !runtime_->recorder->Close(&error_)) {
    std::fprintf(stderr, "kestrum: %s\n", error_.c_str());
    if (status_ == 0) status_ = 1;
  }
  auto failRun = [&](const std::string& why) {
    std::fprintf(stderr, "kestrum: %s\n", why.c_str());
    engine::Log::Error(why);
    status_ = 1;
  };
  if (status_ == 0 && exitReason_ == "error" && !rt.stopError().empty()) {
    std::fprintf(stderr, "kestrum: %s\n", rt.stopError().c_str());  // logged where it was raised
    status_ = 1;
  } else if (status_ == 0 && exitReason_ == "error") {
    failRun("the main page did not show within " + std::to_string(kMainPageFrames) + " frames; stopping the run");
  } else if (status_ == 0 && exitReason_ == "stalled") {
    failRun("no level ended in " + std::to_string(kStallFrames) + " frames (frame " + std::to_string(frames_) +
            ", " + std::to_string(counters_.levelsCompleted) + " of " + std::to_string(*opt_.levels) +
            " levels done); stopping the run");
  } else if (status_ == 0 && exitReason_ == "frames" && opt_.levels && counters_.levelsCompleted < *opt_.levels) {
    failRun("--levels " + std::to_string(*opt_.levels) + " not reached within --frames " +
            std::to_string(runtime_->frameLimit) + " (" + std::to_string(counters_.levelsCompleted) +
            " levels done)");
  }
  if (std::unique_ptr<app::Display>& display = runtime_->display) {
    display->Report(drawFigures_);
    if (const std::string problem = display->ScreenshotProblem(frames_); status_ == 0 && !problem.empty()) {
      std::fprintf(stderr, "kestrum: %s\n", problem.c_str());
      status_ = 1;
    }
    // GL objects go while the runtime they drew for still stands. In the browser the page goes
    // on showing the last frame, so the canvas and its context stay.
    if (!app::web::kBrowser) display.reset();
  }
  // The report gives what the file holds, not what the game holds in memory: after a failed save
  // the two differ, and the player gets what is stored.
  auto& prefs = rt.Service<engine::Prefs>();
  finalLevel_ = prefs.StoredInt("CurLevel", 1);
  if (status_ == 0 && prefs.SavingFailed()) {
    const std::string why =
        prefs.blocked().empty() ? std::to_string(prefs.failedSaves()) + " saves failed" : prefs.blocked();
    std::fprintf(stderr, "kestrum: progress could not be saved: %s\n", why.c_str());
    exitReason_ = "error";
    status_ = 1;
  }
}

int GameRun::FinishRun() {
  StopWatching();
  if (!engine::Trace::Close(&error_)) {
    std::fprintf(stderr, "kestrum: %s\n", error_.c_str());
    exitReason_ = "error";
    if (status_ == 0) status_ = 1;
  }
  if (!opt_.record.empty()) {
    replayRecorder_.Finish(exitReason_);
    if (!replayRecorder_.problem().empty()) {
      std::fprintf(stderr, "kestrum: the replay is incomplete: %s\n", replayRecorder_.problem().c_str());
      if (status_ == 0) status_ = 1;
    }
  }
  if (!opt_.replay.empty() && !playback_.replay().ended && status_ == 0) {
    std::fprintf(stderr, "kestrum: the replay '%s' was %s: played up to there\n", opt_.replay.c_str(),
                 playback_.replay().CutShortNote().c_str());
    status_ = 1;
  }

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime_).count();
  nlohmann::ordered_json report;
  report["levels_completed"] = counters_.levelsCompleted;
  report["frames"] = frames_;
  report["final_level"] = finalLevel_ ? nlohmann::ordered_json(*finalLevel_) : nlohmann::ordered_json();
  report["score_events"] = counters_.scoreEvents;
  report["errors"] = counters_.errors;
  report["exit_reason"] = exitReason_;
  report["wall_seconds"] = seconds;
  report["draw_calls_per_frame"] = drawFigures_["draw_calls_per_frame"];
  report["triangles_per_frame"] = drawFigures_["triangles_per_frame"];
  report["ms_to_main_page"] =
      counters_.msToMainPage ? nlohmann::ordered_json(*counters_.msToMainPage) : nlohmann::ordered_json();
  report["process_ms_to_main_page"] = counters_.processMsToMainPage
                                          ? nlohmann::ordered_json(*counters_.processMsToMainPage)
                                          : nlohmann::ordered_json();
  report["sounds_played"] = soundsPlayed_;
  report["frames_to_main_page"] =
      counters_.framesToMainPage ? nlohmann::ordered_json(*counters_.framesToMainPage) : nlohmann::ordered_json();
  report["render_cpu_us_median"] = drawFigures_["render_cpu_us_median"];
  report["stars"] = counters_.stars;
  report["best_combo"] = counters_.bestCombo;
  report["knife"] = knifeAtExit_ ? nlohmann::ordered_json(*knifeAtExit_) : nlohmann::ordered_json();
  for (const auto& [key, value] : selfFigures_.items()) report[key] = value;
  if (!WriteReport(opt_.report, report)) {
    std::fprintf(stderr, "kestrum: cannot write the report '%s'\n", opt_.report.c_str());
    if (status_ == 0) status_ = 1;
  }
  app::web::ReportReady(report.dump());
  // Every other status says more; a run that ended normally with error lines in its log says so.
  if (status_ == 0 && counters_.errors > 0) {
    std::fprintf(stderr, "kestrum: the run logged %ld error line%s\n", counters_.errors,
                 counters_.errors == 1 ? "" : "s");
    status_ = 3;
  }
  return status_;
}

int RunGame(int argc, char** argv, std::string& packageForMessages) {
#ifdef __EMSCRIPTEN__
  // The page drives the frames after main has returned (app::web::RunFrames): the run lives on
  // for them, never destroyed, as a process's last state is not.
  GameRun& run = *new GameRun;
#else
  GameRun run;
#endif
  if (std::optional<int> status = run.OpenPackage(argc, argv, packageForMessages)) return *status;
  if (std::optional<int> status = run.PrepareFiles()) return *status;
  if (std::optional<int> status = run.StartRuntime()) return *status;
#ifdef __EMSCRIPTEN__
  app::web::RunFrames([&run] { return run.RunFrame(); },
                      [&run] {
                        run.EndRun();
                        run.FinishRun();
                      });
  return 0;  // the page drives the frames from here on
#else
  while (run.RunFrame()) run.WaitForTurn();
  run.EndRun();
  run.StopRuntime();
  return run.FinishRun();
#endif
}

}  // namespace

// The last boundary: whatever escaped the checks above ends the run with a message and a
// non-zero status, never with an abort. (In the browser the message reaches the console, where
// the page takes it for its report; errors inside frames are caught where the engine makes its
// calls.)
int main(int argc, char** argv) {
  std::string package;
  try {
    return RunGame(argc, argv, package);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrum: error%s%s: %s\n", package.empty() ? "" : " with package ", package.c_str(),
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "kestrum: error%s%s: unknown exception\n", package.empty() ? "" : " with package ",
                 package.c_str());
  }
  return 1;
}
