#pragma once
// Hands work from other threads to the runtime's main thread. Native libraries call back on
// threads of their own, while scene objects, services and game state belong to the main thread;
// a callback posts what it has to do here and the runtime runs it at the start of its next
// frame, in the order posted, each action guarded (an exception is logged, the rest still run).
//
// A service: `rt.Service<MainThreadQueue>()`, made on the main thread (it takes the thread that
// makes it as the main one). Post is the only operation for other threads.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/scene/runtime.h"

namespace engine {

class MainThreadQueue final : public RuntimeSystem {
 public:
  explicit MainThreadQueue(Runtime& rt);
  ~MainThreadQueue() override;
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Any thread. Actions left when the runtime goes are dropped without running.
  void Post(std::function<void()> action);
  // Runs the action at once on the main thread, posts it from any other.
  void RunOrPost(std::function<void()> action);
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }
  size_t Pending() const;

  // Before the frame's starts: runs what was posted until now. What those actions post waits
  // for the next frame.
  int Order() const override { return -1000; }
  void BeginFrame() override;

 private:
  Runtime& rt_;
  const std::thread::id mainThread_;
  mutable std::mutex mutex_;                   // guards pending_
  std::vector<std::function<void()>> pending_;
  std::vector<std::function<void()>> running_;  // main thread only; reused every frame
};

}  // namespace engine
