#include "app/run_figures.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/log/alloc_counter.h"
#include "engine/log/trace.h"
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

nlohmann::ordered_json OrNull(bool known, double value) {
  return known ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
}

}  // namespace

RunFigures::RunFigures() {
  frameUs_.reserve(kReservedFrames);
  // What the trace writer allocates is the trace's, not the game's: counted apart.
  engine::Trace::CountAllocationsWith(&alloc_counter::OwnAllocations);
  observer_ = engine::Trace::AddObserver([this](std::string_view, const nlohmann::json&) { eventful_ = true; },
                                         {"score", "recycle", "place", "publish", "page"});
}

RunFigures::~RunFigures() {
  engine::Trace::RemoveObserver(observer_);
  engine::Trace::CountAllocationsWith(nullptr);
}

void RunFigures::BeforeFrame(uint64_t bodyRebuilds) {
  eventful_ = false;
  startRebuilds_ = bodyRebuilds;
  startStarts_ = engine::Runtime::Current().startCount();
  startTraceAllocations_ = engine::Trace::WriterAllocations();
  startOwnAllocations_ = alloc_counter::OwnAllocations();
  startGraphicsAllocations_ = alloc_counter::GraphicsAllocations();
  startNanos_ = NowNanos();
}

void RunFigures::AfterFrame(const engine::Renderer* renderer, bool inLevel, bool mainPageShown,
                            uint64_t bodyRebuilds) {
  const int64_t end = NowNanos();
  const uint64_t traceAllocations = engine::Trace::WriterAllocations() - startTraceAllocations_;
  const uint64_t allOwn = alloc_counter::OwnAllocations() - startOwnAllocations_;
  const uint64_t ownAllocations = allOwn > traceAllocations ? allOwn - traceAllocations : 0;
  // Objects placed on the frame before start in this one: part of the placement.
  const bool started = engine::Runtime::Current().startCount() != startStarts_;
  const uint64_t graphicsAllocations = alloc_counter::GraphicsAllocations() - startGraphicsAllocations_;
  const double renderUs = renderer ? renderer->lastRenderSeconds() * 1e6 : 0.0;
  const double us = std::max(0.0, double(end - startNanos_) / 1e3 - renderUs);
  maxUs_ = std::max(maxUs_, us);
  if (!mainPageShown) return;
  frameUs_.push_back(static_cast<float>(us));
  if (inLevel && !eventful_ && !started && bodyRebuilds == startRebuilds_) {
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
  report["frame_us_max"] = OrNull(maxUs_ >= 0, maxUs_);
  report["allocs_per_frame"] =
      OrNull(steadyFrames_ > 0, steadyFrames_ ? double(steadyOwnAllocations_ + steadyGraphicsAllocations_) /
                                                    double(steadyFrames_)
                                              : 0);
  report["driver_allocs_per_frame"] =
      OrNull(steadyFrames_ > 0, steadyFrames_ ? double(steadyGraphicsAllocations_) / double(steadyFrames_) : 0);
  rusage usage{};
  // The browser's getrusage answers zeros: no figure rather than a wrong one.
  const bool rss = getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > 0;
  report["peak_rss_kb"] = rss ? nlohmann::ordered_json(static_cast<int64_t>(usage.ru_maxrss))  // kilobytes on Linux
                              : nlohmann::ordered_json();
  report["objects_alive"] = objects;
}

}  // namespace app
