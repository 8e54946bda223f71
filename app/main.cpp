// kestrum: the game binary. Opens the package, builds the first scene and runs frames until the
// stop rule says so; writes the report and the trace the command-line contract promises.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "app/display.h"
#include "app/options.h"
#include "app/run_figures.h"
#include "app/register_all.h"
#include "app/replay.h"
#include "app/web.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_recorder.h"
#include "engine/haptics/haptics.h"
#include "engine/io/package.h"
#include "engine/io/paths.h"
#include "engine/log/log.h"
#include "engine/log/trace.h"
#include "engine/physics/physics_world.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/runtime.h"
#include "engine/time/time.h"
#include "game/bundles/asset_bundle_manager.h"
#include "game/bundles/bundle_check.h"
#include "game/bundles/run_time_encrypt.h"
#include "game/core/load_path_manager.h"
#include "game/core/world_system.h"
#include "game/level/level_tables_check.h"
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

// The bundles as the game will read them; the pages it shows when the scene runs the game.
void CheckPackageBundles(engine::Resources& resources, const std::string& scene,
                         game::ContentProblems& content) {
  engine::Package* package = resources.package();
  if (!package) return;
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

int RunGame(int argc, char** argv, std::string& packageForMessages) {
  app::Options opt;
  std::string error;
  if (!app::ParseOptions(argc, argv, opt, error)) {
    std::fprintf(stderr, "kestrum: %s\n%s", error.c_str(), app::Usage());
    return 2;
  }
  if (opt.help) {
    std::fputs(app::Help(), stdout);
    return 0;
  }
  if (opt.package.empty()) opt.package = DefaultPackage(argv[0]);
  packageForMessages = opt.package;
  if (!engine::Package::Open(opt.package, &error)) {
    std::fprintf(stderr, "kestrum: %s (give one with --package PATH; `make package` builds it)\n",
                 error.c_str());
    return 2;
  }
  // A replay decides the scene, the clock, the size and the data folder before anything uses them.
  app::ReplayPlayback playback;
  if (!opt.replay.empty()) {
    if (!playback.Load(opt, &error)) {
      std::fprintf(stderr, "kestrum: cannot play the replay: %s\n", error.c_str());
      return 2;
    }
    if (const std::string note = playback.replay().CutShortNote(); !note.empty())
      std::fprintf(stderr, "kestrum: the replay '%s' is %s; playing its whole frames\n", opt.replay.c_str(),
                   note.c_str());
  }
  if (opt.dataDir.empty()) opt.dataDir = engine::Paths::DefaultDataDir();
  if (!engine::Paths::CreateDirectory(opt.dataDir)) {
    std::fprintf(stderr, "kestrum: cannot create the data folder '%s'\n", opt.dataDir.c_str());
    return 2;
  }
  app::ReplayRecorder replayRecorder;  // reads the preferences before the run can change them
  if (!opt.record.empty() && !replayRecorder.Open(opt.record, opt.package, opt.dataDir, &error)) {
    std::fprintf(stderr, "kestrum: %s\n", error.c_str());
    return 2;
  }
  if (!opt.trace.empty() && !engine::Trace::Open(opt.trace, &error)) {
    std::fprintf(stderr, "kestrum: %s\n", error.c_str());
    return 2;
  }
  const auto startTime = std::chrono::steady_clock::now();
  app::RegisterAll();
  RunCounters counters;
  const int errorSink = engine::Log::AddSink([&counters](const engine::LogRecord& r) {
    if (r.level == engine::LogLevel::Error) ++counters.errors;
  });
  app::RunFigures figures;
  nlohmann::ordered_json selfFigures;  // what RunFigures measured, filled in at the end of the run
  const int observer = engine::Trace::AddObserver([&counters](std::string_view ev,
                                                              const nlohmann::json& fields) {
    if (ev == "score") ++counters.scoreEvents;
    if (ev == "publish" && fields.value("name", std::string()) == "EndGame") {
      ++counters.levelsCompleted;
      counters.lastLevelEndFrame = engine::Time::frameCount();
    }
    if (ev == "page" && !counters.framesToMainPage && fields.value("name", std::string()) == "UIMainView" &&
        fields.value("state", std::string()) == "shown") {
      counters.framesToMainPage = engine::Time::frameCount();
      counters.msToMainPage =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
      counters.processMsToMainPage = app::MsSinceProcessStart();
    }
  }, {"score", "publish", "page"});

  int status = 0;
  std::string exitReason;
  uint64_t frames = 0;
  std::optional<int> finalLevel;
  uint64_t soundsPlayed = 0;
  nlohmann::ordered_json drawFigures = {
      {"draw_calls_per_frame", nullptr}, {"triangles_per_frame", nullptr}, {"render_cpu_us_median", nullptr}};
  // After the runtime: the trace closed and the report written (in the browser, also handed to
  // the page); the exit status of the run.
  auto finishRun = [&]() -> int {
    engine::Trace::RemoveObserver(observer);
    engine::Log::RemoveSink(errorSink);
    if (!engine::Trace::Close(&error)) {
      std::fprintf(stderr, "kestrum: %s\n", error.c_str());
      exitReason = "error";
      if (status == 0) status = 1;
    }
    if (!opt.record.empty()) {
      replayRecorder.Finish(exitReason);
      if (!replayRecorder.problem().empty()) {
        std::fprintf(stderr, "kestrum: the replay is incomplete: %s\n", replayRecorder.problem().c_str());
        if (status == 0) status = 1;
      }
    }
    if (!opt.replay.empty() && !playback.replay().ended && status == 0) {
      std::fprintf(stderr, "kestrum: the replay '%s' was %s: played up to there\n", opt.replay.c_str(),
                   playback.replay().CutShortNote().c_str());
      status = 1;
    }

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    nlohmann::ordered_json report;
    report["levels_completed"] = counters.levelsCompleted;
    report["frames"] = frames;
    report["final_level"] = finalLevel ? nlohmann::ordered_json(*finalLevel) : nlohmann::ordered_json();
    report["score_events"] = counters.scoreEvents;
    report["errors"] = counters.errors;
    report["exit_reason"] = exitReason;
    report["wall_seconds"] = seconds;
    report["draw_calls_per_frame"] = drawFigures["draw_calls_per_frame"];
    report["triangles_per_frame"] = drawFigures["triangles_per_frame"];
    report["ms_to_main_page"] =
        counters.msToMainPage ? nlohmann::ordered_json(*counters.msToMainPage) : nlohmann::ordered_json();
    report["process_ms_to_main_page"] = counters.processMsToMainPage
                                            ? nlohmann::ordered_json(*counters.processMsToMainPage)
                                            : nlohmann::ordered_json();
    report["sounds_played"] = soundsPlayed;
    report["frames_to_main_page"] = counters.framesToMainPage
                                        ? nlohmann::ordered_json(*counters.framesToMainPage)
                                        : nlohmann::ordered_json();
    report["render_cpu_us_median"] = drawFigures["render_cpu_us_median"];
    for (const auto& [key, value] : selfFigures.items()) report[key] = value;
    if (!WriteReport(opt.report, report)) {
      std::fprintf(stderr, "kestrum: cannot write the report '%s'\n", opt.report.c_str());
      if (status == 0) status = 1;
    }
    app::web::ReportReady(report.dump());
    return status;
  };
  {
    engine::RuntimeConfig config;
    config.packagePath = opt.package;
    config.dataDir = opt.dataDir;
    // In the browser a page asking for an fps (?fps=60) gets the fixed clock, as headless runs do.
    config.fixedFps = opt.headless || (app::web::kBrowser && opt.fps) ? opt.fps.value_or(60.0) : 0.0;
    app::Autoplay autoplay;  // outlives the runtime, which polls it
    engine::Runtime rt(config);
    auto& resources = rt.Service<engine::Resources>();
    std::unique_ptr<app::Display> display;
    auto& audio = rt.Service<engine::Audio>();
    std::unique_ptr<engine::AudioRecorder> recorder;
    rt.Service<engine::PhysicsWorld>();  // in the frame from the first frame on, not from first use

    // A scene that runs the game needs its tables and templates whole: checked before anything
    // starts, so bad content never fails in the middle of a level.
    game::ContentProblems content;
    bool runsGame = false;
    try {
      resources.CheckScene(opt.scene);
      runsGame = game::SceneRunsGame(resources, opt.scene);
      if (runsGame) {
        content = game::CheckGameContent(resources);
        content.Append(game::CheckGameScene(resources, opt.scene));
      }
    } catch (const engine::LoadError& e) {
      content.errors.push_back(e.what());
    } catch (const std::exception& e) {
      content.errors.push_back("scene '" + opt.scene + "' of " + opt.package + ": " + e.what());
    }
    const std::vector<std::string>& problems = content.errors;

    if (opt.checkContent) {
      CheckPackageBundles(resources, opt.scene, content);
      for (const std::string& w : content.warnings) std::printf("kestrum: warning: %s\n", w.c_str());
      for (const std::string& p : problems) std::printf("kestrum: %s\n", p.c_str());
      if (problems.empty()) std::printf("kestrum: content of %s is valid\n", opt.package.c_str());
      if (!engine::Trace::Close(&error)) {
        std::fprintf(stderr, "kestrum: %s\n", error.c_str());
        return 1;
      }
      return problems.empty() ? 0 : 1;
    }
    for (const std::string& w : content.warnings) engine::Log::Warning(w);
    // Start-up failures: a clear line, an error in the log and the report, a non-zero status.
    auto cannotStart = [&](const std::string& why, const char* hint = "") {
      std::fprintf(stderr, "kestrum: cannot start: %s%s\n", why.c_str(), hint);
      engine::Log::Error(why);
      exitReason = "error";
      status = 1;
    };
    for (const std::string& p : problems) cannotStart(p);
    // Read (and warned about) before anything runs: a preferences file that cannot be read is
    // left alone, and the run then plays on defaults.
    auto& prefs = rt.Service<engine::Prefs>();
    prefs.blocked();

    // A window (or, headless, an offscreen context when a screenshot is asked for) before the
    // scene, so its size is the screen the scene starts on.
    const long frameLimit =
        opt.frames ? *opt.frames : (opt.levels || !opt.headless ? 0 : kDefaultHeadlessFrames);
    if (status == 0) {
      display = app::Display::Open(rt, opt, opt.levels ? 0 : frameLimit, &error);
      if (!display) {
        cannotStart(error, opt.headless ? "" : "; --headless runs without a window");
      } else if (display->windowInput()) {
        // The window stays the source (it answers close and Esc); autoplay rides on it.
        if (opt.autoplay) display->windowInput()->Chain(&autoplay);
        rt.SetInputSource(display->windowInput());
      } else if (opt.autoplay) {
        rt.SetInputSource(&autoplay);
      }
    }
    // Sound: a window plays it on the device (a missing device is a warning, and silence);
    // headless runs never open one and mix only for --audio-out.
    if (status == 0 && !opt.headless) {
      audio.OpenDevice();
      rt.Service<engine::Haptics>().SetBackend(engine::MakePlatformHaptics());
    }
    if (status == 0 && !opt.audioOut.empty()) {
      recorder = engine::AudioRecorder::Open(opt.audioOut, audio.mixer(), config.fixedFps, &error);
      if (recorder)
        audio.SetRecording(true);
      else
        cannotStart(error);
    }

    app::InstallReplay(rt, opt, opt.replay.empty() ? nullptr : &playback,
                       opt.record.empty() ? nullptr : &replayRecorder, display ? display->windowInput() : nullptr);

    if (status == 0) {
      try {
        resources.LoadScene(opt.scene);
      } catch (const engine::LoadError& e) {
        cannotStart(e.what());
      } catch (const std::exception& e) {
        cannotStart("scene '" + opt.scene + "' of " + opt.package + ": " + e.what());
      }
    }

    // Headless runs always end: at the frame cap, at the levels asked for, on a level that never
    // ends (the watchdog counts frames since the last one), or on a main page that never shows.
    auto stopReason = [&]() -> const char* {
      const uint64_t frame = rt.frame();
      if (!rt.stopError().empty()) return "error";
      if (frameLimit > 0 && frame >= static_cast<uint64_t>(frameLimit)) return "frames";
      if (opt.levels && counters.levelsCompleted >= *opt.levels) return "levels";
      if (rt.QuitRequested()) return "quit";
      if (opt.headless && runsGame && !counters.framesToMainPage && frame >= kMainPageFrames) return "error";
      if (opt.headless && opt.levels && frame - counters.lastLevelEndFrame >= kStallFrames) return "stalled";
      return nullptr;
    };
    // One frame of the run; false once the run has stopped. The desktop calls it in a loop; the
    // browser calls it once per animation frame, with the page in control between frames.
    auto runFrame = [&]() -> bool {
      if (status != 0) return false;
      if (const char* reason = stopReason()) {
        exitReason = reason;
        return false;
      }
      display->BeforeFrame(rt.frame() + 1);
      auto& physics = rt.Service<engine::PhysicsWorld>();
      figures.BeforeFrame(physics.rebuildCount());
      const game::AssetBundleManager* bundles = game::AssetBundleManager::Existing();
      const bool loadingBefore = bundles && bundles->isCurrentLoading();
      rt.RunFrame();
      bundles = game::AssetBundleManager::Existing();
      if (loadingBefore || (bundles && bundles->isCurrentLoading())) figures.MarkLoading();
      const game::WorldSystem* world = game::WorldSystem::Instance();
      figures.AfterFrame(&display->renderer(), world && world->IsStart, counters.framesToMainPage.has_value(),
                         physics.rebuildCount(), autoplay.TakeSpentUs());
      if (recorder) recorder->EndFrame(rt.frame());
      display->AfterFrame(rt.frame(), stopReason() != nullptr);
      if (rt.frame() == 1) app::web::FirstFrameDrawn();
      return true;
    };
    // After the last frame, while the runtime still stands: what the run ended with.
    auto endRun = [&] {
      frames = rt.frame();
      figures.Report(selfFigures, rt.ObjectCount());
      soundsPlayed = audio.soundsPlayed();
      if (recorder && !recorder->Close(&error)) {
        std::fprintf(stderr, "kestrum: %s\n", error.c_str());
        if (status == 0) status = 1;
      }
      auto failRun = [&](const std::string& why) {
        std::fprintf(stderr, "kestrum: %s\n", why.c_str());
        engine::Log::Error(why);
        status = 1;
      };
      if (status == 0 && exitReason == "error" && !rt.stopError().empty()) {
        std::fprintf(stderr, "kestrum: %s\n", rt.stopError().c_str());  // logged where it was raised
        status = 1;
      } else if (status == 0 && exitReason == "error") {
        failRun("the main page did not show within " + std::to_string(kMainPageFrames) +
                " frames; stopping the run");
      } else if (status == 0 && exitReason == "stalled") {
        failRun("no level ended in " + std::to_string(kStallFrames) + " frames (frame " +
                std::to_string(frames) + ", " + std::to_string(counters.levelsCompleted) + " of " +
                std::to_string(*opt.levels) + " levels done); stopping the run");
      } else if (status == 0 && exitReason == "frames" && opt.levels &&
                 counters.levelsCompleted < *opt.levels) {
        failRun("--levels " + std::to_string(*opt.levels) + " not reached within --frames " +
                std::to_string(frameLimit) + " (" + std::to_string(counters.levelsCompleted) +
                " levels done)");
      }
      if (display) {
        display->Report(drawFigures);
        if (const std::string problem = display->ScreenshotProblem(frames); status == 0 && !problem.empty()) {
          std::fprintf(stderr, "kestrum: %s\n", problem.c_str());
          status = 1;
        }
        // GL objects go while the runtime they drew for still stands. In the browser the page
        // goes on showing the last frame, so the canvas and its context stay.
        if (!app::web::kBrowser) display.reset();
      }
      // The report gives what the file holds, not what the game holds in memory: after a failed
      // save the two differ, and the player gets what is stored.
      finalLevel = prefs.StoredInt("CurLevel", 1);
      if (status == 0 && prefs.SavingFailed()) {
        const std::string why =
            prefs.blocked().empty() ? std::to_string(prefs.failedSaves()) + " saves failed" : prefs.blocked();
        std::fprintf(stderr, "kestrum: progress could not be saved: %s\n", why.c_str());
        exitReason = "error";
        status = 1;
      }
    };
#ifdef __EMSCRIPTEN__
    app::web::RunFrames(runFrame, [&] {
      endRun();
      finishRun();
    });
    return 0;  // the page drives the frames from here on; main's stack stays for them
#else
    while (runFrame()) {
    }
    endRun();
#endif
  }
  return finishRun();
}

}  // namespace

// The last boundary: whatever escaped the checks above ends the run with a message and a
// non-zero status, never with an abort.
int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
  // The page drives the frames (app::web::RunFrames hands them over by unwinding to the browser):
  // RunGame's stack must stay where it is, and a try block or a local with a destructor here would
  // give it back on the way out. Errors inside frames are caught where the engine makes its calls;
  // one escaping start-up ends the run on the page with the message.
  static std::string package;
  return RunGame(argc, argv, package);
#else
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
#endif
}
