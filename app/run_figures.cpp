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

#include "bench/support/alloc_counter.h"
#include "engine/log/trace.h"
#include "engine/render/renderer.h"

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

// A level is laid out (its first stretch of track placed) when it starts or restarts.
bool LaysOutALevel(const nlohmann::json& fields) {
  const auto name = fields.find("name");
  if (name == fields.end() || !name->is_string()) return false;
  const std::string& n = name->get_ref<const std::string&>();
  return n == "GameStart" || n == "ReStartGame";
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

RunFigures::RunFigures() {
  frameUs_.reserve(kReservedFrames);
  autoplayHistogram_.assign(10000, 0);
  observer_ = engine::Trace::AddObserver(
      [this](std::string_view ev, const nlohmann::json& fields) {
        eventful_ = true;
        if (ev == "page" || ev == "level_start" || (ev == "publish" && LaysOutALevel(fields))) loading_ = true;
      },
      {"score", "recycle", "place", "publish", "page", "level_start"});
}

RunFigures::~RunFigures() {
  engine::Trace::RemoveObserver(observer_);
}

void RunFigures::BeforeFrame(uint64_t bodyRebuilds) {
  eventful_ = false;
  loading_ = false;
  startRebuilds_ = bodyRebuilds;
  startOwnAllocations_ = alloc_counter::OwnAllocations();
  startGraphicsAllocations_ = alloc_counter::GraphicsAllocations();
  startNanos_ = NowNanos();
}

void RunFigures::AfterFrame(const engine::Renderer* renderer, bool inLevel, bool mainPageShown,
                            uint64_t bodyRebuilds, double autoplayUs) {
  const int64_t end = NowNanos();
  const uint64_t ownAllocations = alloc_counter::OwnAllocations() - startOwnAllocations_;
  const uint64_t graphicsAllocations = alloc_counter::GraphicsAllocations() - startGraphicsAllocations_;
  const double renderUs = renderer ? renderer->lastRenderSeconds() * 1e6 : 0.0;
  const double us = std::max(0.0, double(end - startNanos_) / 1e3 - renderUs - autoplayUs);
  if (!mainPageShown || loading_) {
    loadMaxUs_ = std::max(loadMaxUs_, us);
    return;
  }
  frameUs_.push_back(static_cast<float>(us));
  const double bucket = std::floor(std::max(0.0, autoplayUs) / kAutoplayBucketUs);
  ++autoplayHistogram_[static_cast<size_t>(std::min(bucket, double(autoplayHistogram_.size() - 1)))];
  ++autoplayFrames_;
  if (inLevel && !eventful_ && bodyRebuilds == startRebuilds_) {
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
  double autoplayMedian = 0;
  for (uint64_t seen = 0, i = 0; autoplayFrames_ && i < autoplayHistogram_.size(); ++i) {
    seen += autoplayHistogram_[i];
    if (seen * 2 >= autoplayFrames_) {  // the middle frame's bucket, at its centre
      autoplayMedian = (double(i) + 0.5) * kAutoplayBucketUs;
      break;
    }
  }
  report["autoplay_us_median"] = OrNull(autoplayFrames_ > 0, autoplayMedian);
  report["allocs_per_frame"] =
      OrNull(steadyFrames_ > 0, steadyFrames_ ? double(steadyOwnAllocations_ + steadyGraphicsAllocations_) /
                                                    double(steadyFrames_)
                                              : 0);
  report["driver_allocs_per_frame"] =
      OrNull(steadyFrames_ > 0, steadyFrames_ ? double(steadyGraphicsAllocations_) / double(steadyFrames_) : 0);
  report["startup_allocs"] = startupAllocations_ ? nlohmann::ordered_json(*startupAllocations_)
                                                 : nlohmann::ordered_json();
  rusage usage{};
  // The browser's getrusage answers zeros: no figure rather than a wrong one.
  const bool rss = getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > 0;
  report["peak_rss_kb"] = rss ? nlohmann::ordered_json(static_cast<int64_t>(usage.ru_maxrss))  // kilobytes on Linux
                              : nlohmann::ordered_json();
  report["objects_alive"] = objects;
}

}  // namespace app
