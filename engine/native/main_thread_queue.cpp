#include "engine/native/main_thread_queue.h"

namespace engine {

MainThreadQueue::MainThreadQueue(Runtime& rt) : rt_(rt), mainThread_(std::this_thread::get_id()) {
  rt_.AddSystem(this);
}

MainThreadQueue::~MainThreadQueue() { rt_.RemoveSystem(this); }

void MainThreadQueue::Post(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(action));
}

void MainThreadQueue::RunOrPost(std::function<void()> action) {
  if (IsMainThread()) rt_.Guarded("main-thread action", action);
  else Post(std::move(action));
}

size_t MainThreadQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void MainThreadQueue::BeginFrame() {
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    running_.swap(pending_);
  }
  for (auto& action : running_) rt_.Guarded("main-thread action", action);
  running_.clear();
}

}  // namespace engine
