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
#include "app/register_all.h"
#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/io/paths.h"
#include "engine/log/log.h"
#include "engine/log/trace.h"
#include "engine/physics/physics_world.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/runtime.h"
#include "engine/time/time.h"
#include "game/level/level_tables_check.h"

namespace {

constexpr long kDefaultHeadlessFrames = 18000;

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
  std::optional<uint64_t> framesToMainPage;
};

bool WriteReport(const std::string& path, const nlohmann::ordered_json& report) {
  if (path.empty()) return true;
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return false;
    out << report.dump(2) << "\n";
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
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
    std::fputs(app::Usage(), stdout);
    return 0;
  }
  if (opt.package.empty()) opt.package = DefaultPackage(argv[0]);
  packageForMessages = opt.package;
  if (!engine::Package::Open(opt.package, &error)) {
    std::fprintf(stderr, "kestrum: %s (give one with --package PATH; `make package` builds it)\n",
                 error.c_str());
    return 2;
  }
  if (opt.dataDir.empty()) opt.dataDir = engine::Paths::DefaultDataDir();
  if (!engine::Paths::CreateDirectory(opt.dataDir)) {
    std::fprintf(stderr, "kestrum: cannot create the data folder '%s'\n", opt.dataDir.c_str());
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
  const int observer = engine::Trace::AddObserver([&counters](std::string_view ev,
                                                              const nlohmann::json& fields) {
    if (ev == "score") ++counters.scoreEvents;
    if (ev == "publish" && fields.value("name", std::string()) == "EndGame") ++counters.levelsCompleted;
    if (ev == "page" && !counters.framesToMainPage && fields.value("name", std::string()) == "UIMainView" &&
        fields.value("state", std::string()) == "shown") {
      counters.framesToMainPage = engine::Time::frameCount();
      counters.msToMainPage =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
    }
  });

  int status = 0;
  std::string exitReason;
  uint64_t frames = 0;
  std::optional<int> finalLevel;
  nlohmann::ordered_json drawFigures = {{"draw_calls_per_frame", nullptr}, {"triangles_per_frame", nullptr}};
  {
    engine::RuntimeConfig config;
    config.packagePath = opt.package;
    config.dataDir = opt.dataDir;
    config.fixedFps = opt.headless ? opt.fps.value_or(60.0) : 0.0;
    app::Autoplay autoplay;  // outlives the runtime, which polls it
    engine::Runtime rt(config);
    auto& resources = rt.Service<engine::Resources>();
    std::unique_ptr<app::Display> display;
    rt.Service<engine::PhysicsWorld>();  // in the frame from the first frame on, not from first use

    // A scene that runs the game needs its tables and templates whole: checked before anything
    // starts, so bad content never fails in the middle of a level.
    std::vector<std::string> problems;
    try {
      resources.CheckScene(opt.scene);
      if (game::SceneRunsGame(resources, opt.scene)) problems = game::CheckGameContent(resources);
    } catch (const engine::LoadError& e) {
      problems.push_back(e.what());
    } catch (const std::exception& e) {
      problems.push_back("scene '" + opt.scene + "' of " + opt.package + ": " + e.what());
    }

    if (opt.checkContent) {
      for (const std::string& p : problems) std::printf("kestrum: %s\n", p.c_str());
      if (problems.empty()) std::printf("kestrum: content of %s is valid\n", opt.package.c_str());
      engine::Trace::Close();
      return problems.empty() ? 0 : 1;
    }
    // Start-up failures: a clear line, an error in the log and the report, a non-zero status.
    auto cannotStart = [&](const std::string& why, const char* hint = "") {
      std::fprintf(stderr, "kestrum: cannot start: %s%s\n", why.c_str(), hint);
      engine::Log::Error(why);
      exitReason = "error";
      status = 1;
    };
    for (const std::string& p : problems) cannotStart(p);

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

    if (status == 0) {
      try {
        resources.LoadScene(opt.scene);
      } catch (const engine::LoadError& e) {
        cannotStart(e.what());
      } catch (const std::exception& e) {
        cannotStart("scene '" + opt.scene + "' of " + opt.package + ": " + e.what());
      }
    }

    auto stopReason = [&]() -> const char* {
      if (frameLimit > 0 && rt.frame() >= static_cast<uint64_t>(frameLimit)) return "frames";
      if (opt.levels && counters.levelsCompleted >= *opt.levels) return "levels";
      if (rt.QuitRequested()) return "quit";
      return nullptr;
    };
    while (status == 0) {
      if (const char* reason = stopReason()) {
        exitReason = reason;
        break;
      }
      display->BeforeFrame(rt.frame() + 1);
      rt.RunFrame();
      display->AfterFrame(rt.frame(), stopReason() != nullptr);
    }
    frames = rt.frame();
    if (display) {
      display->Report(drawFigures);
      if (const std::string problem = display->ScreenshotProblem(frames); status == 0 && !problem.empty()) {
        std::fprintf(stderr, "kestrum: %s\n", problem.c_str());
        status = 1;
      }
      display.reset();  // GL objects go while the runtime they drew for still stands
    }
    if (status == 0) finalLevel = rt.Service<engine::Prefs>().GetInt("CurLevel", 1);
  }
  engine::Trace::RemoveObserver(observer);
  engine::Log::RemoveSink(errorSink);
  engine::Trace::Close();

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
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
  report["frames_to_main_page"] = counters.framesToMainPage
                                      ? nlohmann::ordered_json(*counters.framesToMainPage)
                                      : nlohmann::ordered_json();
  if (!WriteReport(opt.report, report)) {
    std::fprintf(stderr, "kestrum: cannot write the report '%s'\n", opt.report.c_str());
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace

// The last boundary: whatever escaped the checks above ends the run with a message and a
// non-zero status, never with an abort.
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
