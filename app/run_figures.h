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
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
class Renderer;
}

namespace app {

class RunFigures {
 public:
  RunFigures();
  ~RunFigures();
  RunFigures(const RunFigures&) = delete;
  RunFigures& operator=(const RunFigures&) = delete;

  // `bodyRebuilds`: the physics world's rebuild count (PhysicsWorld::rebuildCount) at that point.
  void BeforeFrame(uint64_t bodyRebuilds);
  // `renderer`: the frame's renderer, whose time is taken out; `inLevel`: a level is being played;
  // `mainPageShown`: the main page has shown by now.
  void AfterFrame(const engine::Renderer* renderer, bool inLevel, bool mainPageShown, uint64_t bodyRebuilds);
  // Between the two: bundles were being read in this frame. Reading a page's bundles (loaders,
  // their handlers, the bytes) is part of a page change, so such a frame is not a steady one.
  void MarkLoading() { eventful_ = true; }

  // frame_us_median, frame_us_p99, frame_us_max, physics_us_median and bullet_us_median (per frame
  // that ran a physics step: the whole steps, Bullet's stepSimulation alone), allocs_per_frame, driver_allocs_per_frame (the
  // part of it the graphics stack's own code made: alloc_counter::GraphicsAllocations), peak_rss_kb
  // and objects_alive (`objects`, counted by the caller at exit); null where nothing was measured.
  void Report(nlohmann::ordered_json& report, size_t objects) const;

  size_t steadyFrames() const { return steadyFrames_; }

 private:
  int observer_ = 0;
  bool eventful_ = false;  // this frame saw an event that makes it unsteady
  uint64_t startOwnAllocations_ = 0;
  uint64_t startGraphicsAllocations_ = 0;
  uint64_t startRebuilds_ = 0;
  uint64_t startStarts_ = 0;             // the runtime's start count when the frame began
  uint64_t startTraceAllocations_ = 0;   // the trace writer's allocations when the frame began
  int64_t startNanos_ = 0;
  std::vector<float> frameUs_;  // after the main page showed; reserved ahead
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
  uint64_t startPhysicsSteps_ = 0;
  uint64_t startPhysicsNanos_ = 0;
  uint64_t startBulletNanos_ = 0;
  double maxUs_ = -1;           // over every frame
  uint64_t steadyOwnAllocations_ = 0;
  uint64_t steadyGraphicsAllocations_ = 0;
  size_t steadyFrames_ = 0;
};

}  // namespace app
