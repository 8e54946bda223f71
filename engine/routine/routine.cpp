/*
 * Steps coroutines over several frames. Start takes the handle out of a Routine, resumes it up to
 * its first wait and keeps it as an entry. Each await_transform notes in the promise what the
 * routine waits for, and AfterUpdate reads that to decide whom to resume. Stopping only marks an
 * entry; Sweep destroys marked coroutines once no step is running, because a coroutine must not be
 * destroyed while it executes.
 */
#include "engine/routine/routine.h"

namespace engine {

std::suspend_always Routine::promise_type::await_transform(WaitFrame) {
  wait = Wait::Frame;
  waitFrame = Time::frameCount();
  return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
  wait = Wait::Seconds;
  waitFrame = Time::frameCount();
  // Zero seconds still waits for the next frame, since AfterUpdate passes over routines whose
  // waitFrame is the current one.
  resumeAt = Time::State()->time + static_cast<double>(w.seconds);
  return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitRequest w) {
  wait = Wait::Request;
  waitFrame = Time::frameCount();
  // The promise's share keeps the request alive while the routine waits, even if the caller drops
  // its own. A null request counts as ready in AfterUpdate.
  request = w.request ? w.request->shared_from_this() : nullptr;
  return {};
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

RoutineScheduler::RoutineScheduler(Runtime& rt) : rt_(rt) { rt_.AddSystem(this); }

RoutineScheduler::~RoutineScheduler() {
  rt_.RemoveSystem(this);
  for (Entry& e : entries_) e.handle.destroy();
}

RoutineId StartRoutine(SceneObject& owner, Routine routine) {
  return Runtime::Current().Service<RoutineScheduler>().Start(owner, std::move(routine));
}

RoutineId RoutineScheduler::Start(SceneObject& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  if (!owner.IsAlive() || !owner.activeInHierarchy()) {
    Log::Warning("a routine cannot start on an inactive object", owner.name);
    // Release took the coroutine away from the Routine, so nothing else would free it on this
    // path.
    h.destroy();
    return {};
  }
  const uint64_t id = nextId_++;
  entries_.push_back({h, Handle<SceneObject>(&owner), id, false});
  // Run at once up to the first wait. The entry is found again by id: the step may start others.
  Entry first = entries_.back();
  const bool running = Step(first);
  for (Entry& e : entries_)
    if (e.id == id) {
      // The routine may have been stopped during its own step, and that mark must survive even
      // when it is merely waiting again.
      e.stopped = e.stopped || !running;
      break;
    }
  Sweep();
  return running ? RoutineId{id} : RoutineId{};
}

bool RoutineScheduler::Step(Entry& e) {
  // A counter rather than a flag, because a step can start another routine and so nest a second
  // step.
  ++depth_;
  e.handle.resume();
  --depth_;
  auto& promise = e.handle.promise();
  // The promise has caught what the body threw, so resume returned normally and depth_ is
  // balanced. The rethrow only serves to read the message.
  if (promise.error) {
    std::string what = "unknown exception";
    try {
      std::rethrow_exception(promise.error);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
    SceneObject* owner = e.owner.Get();
    Log::Error("routine step threw: " + what, owner ? std::string_view(owner->name) : std::string_view{});
    return false;
  }
  return !e.handle.done();
}

void RoutineScheduler::AfterUpdate() {
  const uint64_t frame = rt_.frame();
  const double now = rt_.time().time;
  // Index loop: a step may start new routines (they wait for the next frame).
  const size_t count = entries_.size();
  for (size_t i = 0; i < count && i < entries_.size(); ++i) {
    Entry e = entries_[i];
    if (e.stopped) continue;
    SceneObject* owner = e.owner.Get();
    if (!owner || !owner->activeInHierarchy()) {
      entries_[i].stopped = true;
      continue;
    }
    const auto& p = e.handle.promise();
    // A routine that waited in frame 7 is first considered in frame 8.
    if (p.waitFrame >= frame) continue;  // waited during this frame
    bool ready = true;
    // A small tolerance: a wait given as a float (0.1f) must not slip a frame on its rounding.
    if (p.wait == Routine::promise_type::Wait::Seconds) ready = now + 1e-6 >= p.resumeAt;
    else if (p.wait == Routine::promise_type::Wait::Request) ready = !p.request || p.request->isDone();
    if (!ready) continue;
    const bool running = Step(e);
    // Find it again: the step may have started routines and moved the vector.
    for (Entry& again : entries_)
      if (again.id == e.id) {
        again.stopped = again.stopped || !running;
        break;
      }
  }
  Sweep();
}

void RoutineScheduler::Sweep() {
  // Erasing now could destroy the coroutine being resumed and shift the entries AfterUpdate is
  // indexing. The marks stay until the outermost step is over and its caller sweeps.
  if (depth_ > 0) return;
  std::erase_if(entries_, [](Entry& e) {
    if (!e.stopped) return false;
    e.handle.destroy();
    return true;
  });
}

void RoutineScheduler::Stop(RoutineId id) {
  for (Entry& e : entries_)
    if (e.id == id.value) e.stopped = true;
  Sweep();
}

void RoutineScheduler::StopAll(SceneObject& owner) {
  bool any = false;
  for (Entry& e : entries_) {
    SceneObject* o = e.owner.Get();
    // Entries whose owner no longer exists are stopped too, whichever object was passed.
    if (!e.stopped && (o == &owner || !o)) {
      e.stopped = true;
      any = true;
    }
  }
  if (any) Sweep();
}

void RoutineScheduler::StopAll() {
  for (Entry& e : entries_) e.stopped = true;
  Sweep();
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
  for (const Entry& e : entries_)
    if (e.id == id.value) return !e.stopped;
  return false;
}

size_t RoutineScheduler::RunningCount() const {
  size_t n = 0;
  // Stopped entries can still be in the list until the next sweep, so its size would count too
  // many.
  for (const Entry& e : entries_) n += e.stopped ? 0 : 1;
  return n;
}

}  // namespace engine
