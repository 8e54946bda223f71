#pragma once
// Whose work a thread is doing, for the figures that count heap allocations (the run's report,
// the benchmarks). Counting by the immediate caller of malloc cannot tell the GL driver from the
// game: the driver reaches malloc through the C and C++ runtimes, and its compiler's std::string
// calls bind to the copies in the game's own executable. So code that calls into the driver says
// so for as long as it does, and threads the game did not start are not the game's.
//
// Header only: the engine marks its work without linking the counter; a binary that links the
// counter reads these marks, any other ignores them.

namespace engine::alloc_role {

// Above zero while this thread is inside a call into the graphics driver (a frame's GL
// submission): whatever is allocated then is the driver's.
inline thread_local int driverWork = 0;

// Set on the threads that run the game's code. Once the graphics stack is up, the others are its
// own workers (the rasteriser's, the shader compiler's queue).
inline thread_local bool gameThread = false;

inline void MarkGameThread() {
  gameThread = true;
}

// Set on the game's threads that do start-up's work ahead of its need (reading and decoding the
// package, synthesising the music): what they allocate is start-up's, whichever frame it falls in,
// so a per-frame figure never depends on how fast they ran.
inline thread_local bool aheadWork = false;

inline void MarkAheadWork() {
  gameThread = true;
  aheadWork = true;
}

// The span of a call into the driver.
class DriverWork {
 public:
  DriverWork() { ++driverWork; }
  ~DriverWork() { --driverWork; }
  DriverWork(const DriverWork&) = delete;
  DriverWork& operator=(const DriverWork&) = delete;
};

// The game's own work inside a driver span (the renderer building its lists between GL calls):
// its allocations are the game's again.
class OwnWork {
 public:
  OwnWork() : saved_(driverWork) { driverWork = 0; }
  ~OwnWork() { driverWork = saved_; }
  OwnWork(const OwnWork&) = delete;
  OwnWork& operator=(const OwnWork&) = delete;

 private:
  int saved_;
};

}  // namespace engine::alloc_role
