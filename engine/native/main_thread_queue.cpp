/*
 * Carries actions to the main thread through a mutex-guarded inbox that the queue shares with its
 * posters. BeginFrame swaps the pending list out and runs it unlocked, so an action can itself
 * post. The destructor closes the inbox, after which Post discards what it gets.
 */
#include "engine/native/main_thread_queue.h"

#include "engine/log/log.h"

namespace engine {

void MainThreadQueue::Poster::Post(std::function<void()> action) const {
  std::lock_guard lock(inbox_->mutex);
  if (!inbox_->closed) inbox_->pending.push_back(std::move(action));
}

void MainThreadQueue::Poster::RunOrPost(std::function<void()> action) const {
  if (!IsMainThread()) {
    Post(std::move(action));
    return;
  }
  try {
    action();
  } catch (const std::exception& e) {
    Log::Error(std::string("main-thread action threw: ") + e.what());
  } catch (...) {
    Log::Error("main-thread action threw: unknown exception");
  }
}

MainThreadQueue::MainThreadQueue(Runtime& rt) : rt_(rt), inbox_(std::make_shared<Inbox>()) {
  inbox_->mainThread = std::this_thread::get_id();
  rt_.AddSystem(this);
}

MainThreadQueue::~MainThreadQueue() {
  rt_.RemoveSystem(this);
  // Declared outside the lock's scope so the actions are destroyed after the mutex is released: a
  // capture whose destructor posts would otherwise lock it again.
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->closed = true;
    dropped.swap(inbox_->pending);
  }
}

size_t MainThreadQueue::Pending() const {
  std::lock_guard lock(inbox_->mutex);
  return inbox_->pending.size();
}

void MainThreadQueue::BeginFrame() {
  {
    std::lock_guard lock(inbox_->mutex);
    if (inbox_->pending.empty()) return;
    running_.swap(inbox_->pending);
  }
  for (auto& action : running_) rt_.Guarded("main-thread action", action);
  running_.clear();
}

}  // namespace engine
