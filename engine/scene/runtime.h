#pragma once
// The runtime: owns the scene objects, the frame loop, the clock, input, and the registry of
// services where every piece of process-wide game state lives. Tests make a fresh Runtime each,
// so each starts with fresh singletons. One runtime is current at a time (the last one made).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"

namespace engine {

struct RuntimeConfig {
  std::string packagePath;  // the application package: a folder or a zip archive
  std::string dataDir;      // persistent data (preferences, analytics); created on first use
  double fixedFps = 60.0;   // frames per second of the fixed clock; 0 selects the real clock
};

// Engine pieces that take part in every frame (physics, routines, timers, tweens, rendering).
class RuntimeSystem {
 public:
  virtual ~RuntimeSystem() = default;
  // Lower runs first among systems of the same phase.
  virtual int Order() const { return 0; }
  virtual void BeginFrame() {}              // before pending starts (web requests settle here)
  virtual void FixedStep(float /*dt*/) {}   // after the FixedUpdate calls of one physics step
  virtual void AfterUpdate() {}             // after the per-frame calls: routines, timers, tweens
  virtual void Render() {}                  // after deferred destroys
  virtual void ObjectDeactivated(SceneObject& /*object*/) {}
  virtual void ObjectDestroyed(SceneObject& /*object*/) {}
};

class Runtime {
 public:
  explicit Runtime(RuntimeConfig config = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  static Runtime& Current();
  static Runtime* CurrentOrNull();
  void MakeCurrent();

  const RuntimeConfig& config() const { return config_; }
  TimeState& time() { return time_; }
  InputState& input() { return input_; }
  ObjectTable& objects() { return table_; }
  void SetInputSource(InputSource* source) { inputSource_ = source; }
  InputSource* inputSource() const { return inputSource_; }
  void SetClock(std::unique_ptr<Clock> clock) { clock_ = std::move(clock); }
  bool IsFixedClock() const { return clock_->IsFixed(); }

  // One frame: starts, input, physics steps, per-frame calls, routines/timers/tweens, destroys, render.
  void RunFrame();
  uint64_t frame() const { return time_.frameCount; }
  // Components started so far ("started" calls made): a frame in which it grows started objects
  // made on the frame before, which is part of that frame's work rather than steady play.
  uint64_t startCount() const { return startCount_; }
  bool QuitRequested() const { return input_.quitRequested || quit_; }
  void RequestQuit() { quit_ = true; }
  // Ends the run as a failure: the game binary stops after this frame with exit_reason "error"
  // and a non-zero status. The first reason given is the one reported.
  void RequestStopWithError(std::string why) {
    if (stopError_.empty()) stopError_ = why.empty() ? "stopped on an error" : std::move(why);
    quit_ = true;
  }
  const std::string& stopError() const { return stopError_; }

  // Objects.
  SceneObject* CreateObject(std::string name);
  void Destroy(Object* object);
  void DontDestroyOnLoad(SceneObject* object);
  // Destroys every root of the loaded scene (not those that survive scene changes) and makes
  // new objects belong to a new scene named `name`.
  void BeginScene(std::string name);
  const std::string& sceneName() const { return sceneName_; }

  // Finds among the loaded scenes, in creation order; active objects only unless said otherwise.
  SceneObject* FindObject(std::string_view name) const;
  SceneObject* FindWithTag(std::string_view tag) const;
  std::vector<SceneObject*> FindObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (const auto& o : objects_) {
      if (!o->IsAlive() || (!includeInactive && !o->activeInHierarchy())) continue;
      if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    FindObjectsOfType(out, includeInactive);
    return out;
  }
  // Appends to `out`: per-frame callers keep one list and allocate nothing once it has grown.
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
    for (const auto& o : objects_)
      if (o->IsAlive() && (includeInactive || o->activeInHierarchy())) o->GetComponents<T>(out);
  }
  size_t ObjectCount() const;

  // Services: one instance per type, made on first use, torn down with the runtime in reverse
  // order. T is constructed from Runtime& when it can be, otherwise by default.
  template <class T>
  T& Service() {
    // Game code asks for its singletons many times a frame: by a number of the type's own, not
    // by hashing its name.
    const size_t id = ServiceId<T>();
    if (id < serviceById_.size() && serviceById_[id]) return *static_cast<T*>(serviceById_[id]);
    const std::type_index key(typeid(T));
    auto it = services_.find(key);
    if (it != services_.end()) return *static_cast<T*>(it->second->Get());
    auto holder = std::make_unique<ServiceHolder<T>>(*this);
    T& ref = holder->value;
    serviceOrder_.push_back({key, id});
    services_.emplace(key, std::move(holder));
    if (id >= serviceById_.size()) serviceById_.resize(id + 1, nullptr);
    serviceById_[id] = &ref;
    return ref;
  }
  template <class T>
  T* FindService() const {
    const size_t id = ServiceId<T>();
    if (id < serviceById_.size() && serviceById_[id]) return static_cast<T*>(serviceById_[id]);
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second->Get());
  }

  void AddSystem(RuntimeSystem* system);
  void RemoveSystem(RuntimeSystem* system);

  // While a BuildScope is open, new components wait to be created until the outermost scope
  // closes, so an instantiated tree is complete (fields and references in place) before Awake.
  class BuildScope {
   public:
    explicit BuildScope(Runtime& rt);
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    Runtime& rt_;
  };

  // Runs f, catching any exception: it is logged at error level with what was running, and the
  // frame goes on.
  template <class F>
  void Guarded(std::string_view what, const Component& c, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportException(what, &c, e.what());
    } catch (...) {
      ReportException(what, &c, "unknown exception");
    }
  }
  template <class F>
  void Guarded(std::string_view what, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportException(what, nullptr, e.what());
    } catch (...) {
      ReportException(what, nullptr, "unknown exception");
    }
  }
  void ReportException(std::string_view what, const Component* c, std::string_view message);

  // Called by components and objects; not for game code.
  void ComponentAttached(Component& c);
  void ComponentEnabledChanged(Component& c);
  void HierarchyActivityChanged(SceneObject& object, bool wasActive);
  void EnsureStarted(Component& c);

 private:
  // A number per service type, the same in every runtime, handed out on first use.
  static size_t NextServiceId();
  template <class T>
  static size_t ServiceId() {
    static const size_t id = NextServiceId();
    return id;
  }
  struct ServiceBase {
    virtual ~ServiceBase() = default;
    virtual void* Get() = 0;
  };
  template <class T>
  struct ServiceHolder final : ServiceBase {
    explicit ServiceHolder(Runtime& rt) : value(Make(rt)) {}
    static T Make(Runtime& rt) {
      if constexpr (std::is_constructible_v<T, Runtime&>) return T(rt);
      else return T();
    }
    void* Get() override { return &value; }
    T value;
  };

  void Wake(Component& c);
  void RefreshActivity(SceneObject& object, bool parentActive);
  void MarkDestroyed(SceneObject& object);
  void MarkDestroyed(Component& c);
  void StartPending();
  void FlushDestroyed();
  void CallStart(Component& c);
  // Calls `call` on each started, active and enabled component of `list` (those appended
  // meanwhile wait for the next walk), then drops the ones found to have nothing to do.
  template <class F>
  void CallEach(std::vector<Component*>& list, bool Component::*wants, const char* what, F call);

  RuntimeConfig config_;
  ObjectTable table_;
  TimeState time_;
  InputState input_;
  std::unique_ptr<Clock> clock_;
  InputSource* inputSource_ = nullptr;
  std::vector<InputEvent> events_;  // scratch, reused every frame

  std::vector<std::unique_ptr<SceneObject>> objects_;  // every object, in creation order
  std::vector<Component*> behaviours_;                  // every component, in creation order
  // Those whose kinds may have per-frame (per-step) work, in creation order: a component leaves
  // when its first call finds none (Component::wantsUpdate_).
  std::vector<Component*> updaters_;
  std::vector<Component*> fixedUpdaters_;
  std::vector<Component*> pendingStart_;
  std::vector<Component*> startScratch_;
  std::vector<Component*> deferredWake_;
  int buildDepth_ = 0;
  uint64_t startCount_ = 0;
  bool destroyPending_ = false;
  double fixedAccumulator_ = 0.0;
  bool quit_ = false;
  std::string stopError_;  // non-empty once RequestStopWithError was called
  bool tearingDown_ = false;
  int nextSceneIndex_ = 1;
  int sceneIndex_ = 0;
  std::string sceneName_;

  std::vector<RuntimeSystem*> systems_;       // sorted by Order
  std::vector<RuntimeSystem*> frameSystems_;  // the frame's copy; a system removed mid-frame becomes nullSystem_
  RuntimeSystem nullSystem_;
  std::unordered_map<std::type_index, std::unique_ptr<ServiceBase>> services_;
  std::vector<std::pair<std::type_index, size_t>> serviceOrder_;  // with each one's ServiceId
  std::vector<void*> serviceById_;  // by ServiceId; null when not made (or torn down)
  Runtime* previous_ = nullptr;
};

// Shorthands for game code.
inline void Destroy(Object* object) { Runtime::Current().Destroy(object); }
inline void DontDestroyOnLoad(SceneObject* object) { Runtime::Current().DontDestroyOnLoad(object); }

}  // namespace engine
