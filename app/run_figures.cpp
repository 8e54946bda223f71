#include "app/run_figures.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/log/alloc_counter.h"
#include "engine/log/trace.h"
#include "engine/physics/physics_world.h"
#include "engine/render/renderer.h"
#include "engine/scene/runtime.h"

namespace app {
namespace {

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A headless run stops at 18,000 frames unless told otherwise: room for that without growing.
constexpr size_t kReservedFrames = 20000;

// A default-built json is null. `value` is evaluated even when `known` is false, so callers must
// guard divisions and indexing themselves.
nlohmann::ordered_json OrNull(bool known, double value) {
  return known ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
}

// A level is laid out (its first stretch of track placed) when it starts or restarts.
bool LaysOutALevel(const nlohmann::json& fields) {
  const auto name = fields.find("name");
  if (name == fields.end() || !name->is_string()) return false;
  const std::string& n = name->get_ref<const std::string&>();
  return n == "GameStart" || n == "ReStartGame";
}

constexpr double kBinMinUs = 0.01;
constexpr double kBinRatio = 1.001;
const double kLogBinRatio = std::log(kBinRatio);
const size_t kBinCount = static_cast<size_t>(std::ceil(std::log(1e6 / kBinMinUs) / kLogBinRatio)) + 1;

// The runtime's physics world, when it has one (its counters are read around each frame).
const engine::PhysicsWorld* Physics() {
  engine::Runtime* rt = engine::Runtime::CurrentOrNull();
  return rt ? rt->FindService<engine::PhysicsWorld>() : nullptr;
}

}  // namespace

std::optional<double> MsSinceProcessStart() {
  std::ifstream in("/proc/self/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return std::nullopt;
  // The command name is in parentheses and may hold spaces or parentheses itself: the fields
  // are counted from the last ')', after which the state is field 3 and the start time field 22.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i < 22; ++i)
    if (!(fields >> field)) return std::nullopt;
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  const long perSecond = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const double nowMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
  const double startMs = double(ticks) * 1e3 / double(perSecond);
  if (nowMs < startMs) return std::nullopt;
  return nowMs - startMs;
}

RunFigures::MedianBins::MedianBins() : bins_(kBinCount, 0) {}

void RunFigures::MedianBins::Add(double us) {
  // NaN and what is not above the first bin's start land in it; what is beyond 1 s, in the last.
  const double bin = us > kBinMinUs ? std::floor(std::log(us / kBinMinUs) / kLogBinRatio) : 0.0;
  bins_[static_cast<size_t>(std::min(bin, double(kBinCount - 1)))] += 1;
  ++count_;
}

// The bin holding the middle value (the upper of the two middle ones, as frame_us_median takes
// it), at its geometric centre.
nlohmann::ordered_json RunFigures::MedianBins::Median() const {
  if (count_ == 0) return nlohmann::ordered_json();
  const uint64_t middle = (count_ + 1) / 2;
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 1 < bins_.size(); ++i) {
    seen += bins_[i];
    if (seen >= middle) break;
  }
  return kBinMinUs * std::pow(kBinRatio, double(i) + 0.5);
}

RunFigures::RunFigures() {
  frameUs_.reserve(kReservedFrames);
  // What the trace writer allocates is the trace's, not the game's: counted apart.
  engine::Trace::CountAllocationsWith(&alloc_counter::OwnAllocations);
  observer_ = engine::Trace::AddObserver(
      [this](std::string_view ev, const nlohmann::json& fields) {
        eventful_ = true;
        if (ev == "page" || ev == "level_start" || (ev == "publish" && LaysOutALevel(fields))) loading_ = true;
      },
      {"score", "recycle", "place", "publish", "page", "level_start"});
}

RunFigures::~RunFigures() {
  engine::Trace::RemoveObserver(observer_);
  engine::Trace::CountAllocationsWith(nullptr);
}

void RunFigures::BeforeFrame(uint64_t bodyRebuilds) {
  eventful_ = false;
  loading_ = false;
  startRebuilds_ = bodyRebuilds;
  startStarts_ = engine::Runtime::Current().startCount();
  startTraceAllocations_ = engine::Trace::WriterAllocations();
  if (const engine::PhysicsWorld* physics = Physics()) {
    startPhysicsSteps_ = physics->stepCount();
    startPhysicsNanos_ = physics->stepNanos();
    startBulletNanos_ = physics->bulletNanos();
  }
  startOwnAllocations_ = alloc_counter::OwnAllocations();
  startGraphicsAllocations_ = alloc_counter::GraphicsAllocations();
  startNanos_ = NowNanos();
}

void RunFigures::AfterFrame(const engine::Renderer* renderer, bool inLevel, bool mainPageShown,
                            uint64_t bodyRebuilds, double autoplayUs) {
  const int64_t end = NowNanos();
  const uint64_t traceAllocations = engine::Trace::WriterAllocations() - startTraceAllocations_;
  const uint64_t allOwn = alloc_counter::OwnAllocations() - startOwnAllocations_;
  const uint64_t ownAllocations = allOwn > traceAllocations ? allOwn - traceAllocations : 0;
  // Objects placed on the frame before start in this one: part of the placement.
  const bool started = engine::Runtime::Current().startCount() != startStarts_;
  const uint64_t graphicsAllocations = alloc_counter::GraphicsAllocations() - startGraphicsAllocations_;
  const double renderUs = renderer ? renderer->lastRenderSeconds() * 1e6 : 0.0;
  const double us = std::max(0.0, double(end - startNanos_) / 1e3 - renderUs - autoplayUs);
  if (!mainPageShown || loading_) {
    loadMaxUs_ = std::max(loadMaxUs_, us);
    return;
  }
  frameUs_.push_back(static_cast<float>(us));
  autoplayUs_.Add(std::max(0.0, autoplayUs));
  if (const engine::PhysicsWorld* physics = Physics(); physics && physics->stepCount() != startPhysicsSteps_) {
    physicsUs_.Add(double(physics->stepNanos() - startPhysicsNanos_) / 1e3);
    bulletUs_.Add(double(physics->bulletNanos() - startBulletNanos_) / 1e3);
  }
  if (inLevel && !eventful_ && !started && bodyRebuilds == startRebuilds_) {
    if (!startupAllocations_) startupAllocations_ = startOwnAllocations_ + startGraphicsAllocations_;
    ++steadyFrames_;
    steadyOwnAllocations_ += ownAllocations;
    steadyGraphicsAllocations_ += graphicsAllocations;
  }
}

void RunFigures::Report(nlohmann::ordered_json& report, size_t objects) const {
  std::vector<float> sorted = frameUs_;
  std::sort(sorted.begin(), sorted.end());
  auto percentile = [&](double p) {
    const size_t i = static_cast<size_t>(std::ceil(p * double(sorted.size()))) - 1;
    return double(sorted[std::min(i, sorted.size() - 1)]);
  };
  report["frame_us_median"] = OrNull(!sorted.empty(), sorted.empty() ? 0 : percentile(0.5));
  report["frame_us_p99"] = OrNull(!sorted.empty(), sorted.empty() ? 0 : percentile(0.99));
  report["frame_us_max"] = OrNull(!sorted.empty(), sorted.empty() ? 0 : double(sorted.back()));
  report["load_frame_us_max"] = OrNull(loadMaxUs_ >= 0, loadMaxUs_);
  report["autoplay_us_median"] = autoplayUs_.Median();
  report["physics_us_median"] = physicsUs_.Median();
  report["bullet_us_median"] = bulletUs_.Median();
  report["allocs_per_frame"] =
      OrNull(steadyFrames_ > 0, steadyFrames_ ? double(steadyOwnAllocations_ + steadyGraphicsAllocations_) /
                                                    double(steadyFrames_)
                                              : 0);
  report["driver_allocs_per_frame"] =
      OrNull(steadyFrames_ > 0, steadyFrames_ ? double(steadyGraphicsAllocations_) / double(steadyFrames_) : 0);
  // With what the threads reading, decoding and synthesising ahead allocated, whenever they ran.
  report["startup_allocs"] = startupAllocations_
                                 ? nlohmann::ordered_json(*startupAllocations_ + alloc_counter::AheadAllocations())
                                 : nlohmann::ordered_json();
  rusage usage{};
  // The browser's getrusage answers zeros: no figure rather than a wrong one.
  const bool rss = getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > 0;
  report["peak_rss_kb"] = rss ? nlohmann::ordered_json(static_cast<int64_t>(usage.ru_maxrss))  // kilobytes on Linux
                              : nlohmann::ordered_json();
  report["objects_alive"] = objects;
}

}  // namespace app
