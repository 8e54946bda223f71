#pragma once
// Hands work from other threads to the runtime's main thread. Native libraries call back on
// threads of their own, while scene objects, services and game state belong to the main thread;
// a callback posts what it has to do here and the runtime runs it at the start of its next
// frame, in the order posted, each action guarded (an exception is logged, the rest still run).
//
// A service: `rt.Service<MainThreadQueue>()`, made on the main thread (it takes the thread that
// makes it as the main one). Other threads post through a Poster, which stays safe to use after
// the queue is gone: what is posted then is dropped. Services go in reverse order of creation,
// so a poster's owner cannot count on the queue outliving it.
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/scene/runtime.h"

namespace engine {

class MainThreadQueue final : public RuntimeSystem {
  struct Inbox {
    std::thread::id mainThread;
    std::mutex mutex;  // guards the two below
    std::vector<std::function<void()>> pending;
    bool closed = false;  // the queue is gone
  };

 public:
  class Poster {
   public:
    // Any thread.
    void Post(std::function<void()> action) const;
    // Runs the action at once on the main thread (an exception is logged), posts it from any other.
    void RunOrPost(std::function<void()> action) const;
    bool IsMainThread() const { return std::this_thread::get_id() == inbox_->mainThread; }

   private:
    friend class MainThreadQueue;
    explicit Poster(std::shared_ptr<Inbox> inbox) : inbox_(std::move(inbox)) {}
    std::shared_ptr<Inbox> inbox_;
  };

  explicit MainThreadQueue(Runtime& rt);
  ~MainThreadQueue() override;  // drops what is still pending
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  Poster poster() const { return Poster(inbox_); }
  void Post(std::function<void()> action) { poster().Post(std::move(action)); }
  void RunOrPost(std::function<void()> action) { poster().RunOrPost(std::move(action)); }
  bool IsMainThread() const { return poster().IsMainThread(); }
  size_t Pending() const;

  // Before the frame's starts: runs what was posted until now. What those actions post waits
  // for the next frame.
  int Order() const override { return -1000; }
  void BeginFrame() override;

 private:
  Runtime& rt_;
  std::shared_ptr<Inbox> inbox_;
  std::vector<std::function<void()>> running_;  // main thread only; reused every frame
};

}  // namespace engine
