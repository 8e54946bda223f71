#pragma once
// The figures the game measures of itself for the report: frame times (the game's and physics'
// work, rendering excluded), heap allocations per steady frame, peak memory and the scene
// objects left at exit.
//
// A steady frame is a level frame after the main page showed in which nothing but play went on:
// no hit, recycle, placement, level start or page change. Those show as trace events (score,
// recycle, place, publish, page), which this watches through a trace observer of those kinds
// only, so a steady frame builds no event at all. A hit also turns pieces into falling bodies
// at the next physics step, which at 50 steps a second may come a frame later: a frame in
// which bodies were rebuilt is part of a hit, not steady. Likewise objects placed in one frame
// start in the next: a frame in which components started is part of the placement. What the
// trace writer allocates (building and writing events, sound events included) is counted apart,
// so a run with --trace gives the same figure as one without.
//
// The frame times (median, p99, max) are taken over one set of frames: those after the main page
// showed that loaded nothing. A loading frame (one that read bundles, showed or hid a page, or
// laid out a level) and every frame before the main page showed count only in the worst loading
// frame, so that one page change cannot stand as the run's worst frame. The autoplay driver's
// own work is taken out of every frame and measured apart: a player's frame never pays it.
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
class Renderer;
}

namespace app {

// Milliseconds since the process started, as the kernel tells it (/proc/self/stat: its start
// time since boot, in clock ticks, against the boot clock now), so that loading and linking the
// binary count too. The kernel keeps that start to a tick (10 ms at the usual 100 a second): the
// figure is late by less than one. Absent where there is no /proc (the browser).
std::optional<double> MsSinceProcessStart();

class RunFigures {
 public:
  RunFigures();
  ~RunFigures();
  RunFigures(const RunFigures&) = delete;
  RunFigures& operator=(const RunFigures&) = delete;

  // `bodyRebuilds`: the physics world's rebuild count (PhysicsWorld::rebuildCount) at that point.
  void BeforeFrame(uint64_t bodyRebuilds);
  // `renderer`: the frame's renderer, whose time is taken out; `inLevel`: a level is being played;
  // `mainPageShown`: the main page has shown by now; `autoplayUs`: what the autoplay driver spent
  // inside this frame (taken out of the frame and reported apart).
  void AfterFrame(const engine::Renderer* renderer, bool inLevel, bool mainPageShown, uint64_t bodyRebuilds,
                  double autoplayUs = 0);
  // Between the two: bundles were being read in this frame. Reading a page's bundles (loaders,
  // their handlers, the bytes) is part of a page change, so such a frame is not a steady one.
  void MarkLoading() {
    eventful_ = true;
    loading_ = true;
  }

  // frame_us_median, frame_us_p99, frame_us_max, load_frame_us_max, autoplay_us_median,
  // physics_us_median and bullet_us_median (per frame that ran a physics step: the whole steps,
  // Bullet's stepSimulation alone), allocs_per_frame, driver_allocs_per_frame (the part of it the
  // graphics stack's own code made: alloc_counter::GraphicsAllocations), startup_allocs (every
  // allocation before the first steady frame), peak_rss_kb and objects_alive (`objects`, counted by
  // the caller at exit); null where nothing was measured.
  void Report(nlohmann::ordered_json& report, size_t objects) const;

  size_t steadyFrames() const { return steadyFrames_; }

 private:
  int observer_ = 0;
  bool eventful_ = false;  // this frame saw an event that makes it unsteady
  bool loading_ = false;   // this frame loaded a page, a bundle or a level
  uint64_t startOwnAllocations_ = 0;
  uint64_t startGraphicsAllocations_ = 0;
  uint64_t startRebuilds_ = 0;
  uint64_t startStarts_ = 0;             // the runtime's start count when the frame began
  uint64_t startTraceAllocations_ = 0;   // the trace writer's allocations when the frame began
  int64_t startNanos_ = 0;
  std::vector<float> frameUs_;  // after the main page showed, loading none; reserved ahead
  // A median to 0.1% in a fixed footprint (about 74 KiB), however long the run: geometric bins
  // from 0.01 us to 1 s.
  class MedianBins {
   public:
    MedianBins();
    void Add(double us);
    nlohmann::ordered_json Median() const;  // null when nothing was added

   private:
    std::vector<uint32_t> bins_;
    uint64_t count_ = 0;
  };
  // The same frames' physics, those that ran a step: the whole fixed steps, and Bullet's own part.
  MedianBins physicsUs_;
  MedianBins bulletUs_;
  MedianBins autoplayUs_;  // the same frames' autoplay driver
  uint64_t startPhysicsSteps_ = 0;
  uint64_t startPhysicsNanos_ = 0;
  uint64_t startBulletNanos_ = 0;
  double loadMaxUs_ = -1;  // over the loading frames and those before the main page
  std::optional<uint64_t> startupAllocations_;  // before the first steady frame
  uint64_t steadyOwnAllocations_ = 0;
  uint64_t steadyGraphicsAllocations_ = 0;
  size_t steadyFrames_ = 0;
};

}  // namespace app
