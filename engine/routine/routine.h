#pragma once
// Routines: C++20 coroutines that run on a scene object over several frames.
//
//   engine::Routine Load(...) {
//     auto request = engine::WebRequest::Get(url);
//     co_await engine::WaitRequest{request};
//     co_await engine::WaitSeconds{0.5f};
//     co_await engine::WaitFrame{};
//   }
//   engine::StartRoutine(gameObject(), Load(...));
//
// Starting runs the routine at once up to its first wait. Later steps resume once per frame,
// after the per-frame calls, from the frame after the one in which it waited. A routine stops
// with its object (destroyed or deactivated), or when stopped.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "engine/io/web_request.h"
#include "engine/scene/runtime.h"

namespace engine {

struct WaitFrame {};
struct WaitSeconds {
  float seconds;  // scaled time
};
// Holds the request by plain pointer on purpose: g++ 12 destroys a temporary awaited with
// `co_await WaitRequest{r}` twice when it has a destructor, so the awaitable stays trivially
// destructible and the routine's promise takes its own share of the request.
struct WaitRequest {
  explicit WaitRequest(const std::shared_ptr<WebRequest>& r) : request(r.get()) {}
  WebRequest* request;
};

class Routine {
 public:
  struct promise_type {
    enum class Wait : uint8_t { None, Frame, Seconds, Request };
    Wait wait = Wait::None;
    uint64_t waitFrame = 0;   // the frame in which it waited
    double resumeAt = 0;      // scaled time, for Seconds
    std::shared_ptr<WebRequest> request;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    std::suspend_always await_transform(WaitFrame);
    std::suspend_always await_transform(WaitSeconds w);
    std::suspend_always await_transform(WaitRequest w);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

// Identifies one started routine; stale once it ended.
struct RoutineId {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
};

class RoutineScheduler final : public RuntimeSystem {
 public:
  explicit RoutineScheduler(Runtime& rt);
  ~RoutineScheduler() override;
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  RoutineId Start(SceneObject& owner, Routine routine);
  void Stop(RoutineId id);
  void StopAll(SceneObject& owner);
  void StopAll();
  bool IsRunning(RoutineId id) const;
  size_t RunningCount() const;

  int Order() const override { return 10; }  // routines, then timers (20), then tweens (30)
  void AfterUpdate() override;
  void ObjectDeactivated(SceneObject& object) override { StopAll(object); }

 private:
  struct Entry {
    Routine::Handle handle;
    Handle<SceneObject> owner;
    uint64_t id;
    bool stopped;
  };
  // Resumes one step; returns false once the routine has ended (finished, failed or stopped).
  bool Step(Entry& e);
  void Sweep();

  Runtime& rt_;
  std::vector<Entry> entries_;
  uint64_t nextId_ = 1;
  int depth_ = 0;  // > 0 while a routine is being resumed: ended entries are swept afterwards
};

// Starts a routine on the object through the current runtime's scheduler.
RoutineId StartRoutine(SceneObject& owner, Routine routine);

}  // namespace engine
