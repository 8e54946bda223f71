#include "engine/scene/runtime.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>

#include "engine/log/trace.h"

namespace engine {
namespace {
Runtime* g_currentRuntime = nullptr;
// The cap on a frame's scaled time (maximumDeltaTime) is what keeps a long hitch from piling up
// physics steps; below it every step due runs, so slow frames keep the physics' 50 steps a
// second. The bound only guards against a step made absurdly small.
int MaxStepsPerFrame(const TimeState& t) {
  if (!(t.fixedDeltaTime > 0.0f)) return 1;
  const double due = std::ceil(double(t.maximumDeltaTime) / double(t.fixedDeltaTime)) + 1.0;
  return static_cast<int>(std::clamp(due, 1.0, 64.0));
}
}  // namespace

size_t Runtime::NextServiceId() {
  static std::atomic<size_t> next{0};
  return next++;
}

Runtime::Runtime(RuntimeConfig config) : config_(std::move(config)) {
  // A service made mid-level joins the frame's copy of the system list; with room for it the copy
  // never grows inside a level frame.
  frameSystems_.reserve(64);
  if (config_.fixedFps > 0) clock_ = std::make_unique<FixedClock>(config_.fixedFps);
  else clock_ = std::make_unique<RealClock>();
  // Saved before MakeCurrent overwrites the global, so the destructor can hand the bindings back
  // to the runtime that was current before.
  previous_ = g_currentRuntime;
  MakeCurrent();
  BeginScene("main");
}

Runtime::~Runtime() {
  tearingDown_ = true;
  // Objects go first, so their components can still reach the services (physics bodies leave
  // the world) while those exist; services then go in reverse order of creation.
  // Indexes: an OnDestroy may still create objects (a lazily made service); they go too.
  for (size_t i = 0; i < objects_.size(); ++i) {
    SceneObject& o = *objects_[i];
    if (o.IsAlive() && !o.transform().parent()) MarkDestroyed(o);
  }
  behaviours_.clear();
  updaters_.clear();
  fixedUpdaters_.clear();
  objects_.clear();
  systems_.clear();
  for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) {
    serviceById_[it->second] = nullptr;  // before it goes: one asked for while others go is made anew
    services_.erase(it->first);
  }
  if (g_currentRuntime == this) {
    g_currentRuntime = previous_;
    ObjectTable::SetCurrent(previous_ ? &previous_->table_ : nullptr);
    Time::Bind(previous_ ? &previous_->time_ : nullptr);
    Input::Bind(previous_ ? &previous_->input_ : nullptr);
  }
}

Runtime& Runtime::Current() {
  assert(g_currentRuntime && "no runtime");
  return *g_currentRuntime;
}
Runtime* Runtime::CurrentOrNull() { return g_currentRuntime; }

void Runtime::MakeCurrent() {
  g_currentRuntime = this;
  ObjectTable::SetCurrent(&table_);
  Time::Bind(&time_);
  Input::Bind(&input_);
}

void Runtime::ReportException(std::string_view what, const Component* c, std::string_view message) {
  std::string line(what);
  if (c) {
    line += " of ";
    line += c->TypeName();
    line += " on '";
    line += c->name();
    line += "'";
  }
  line += " threw: ";
  line += message;
  Log::Error(line, c ? std::string_view(c->name()) : std::string_view{});
}

// ---- objects -------------------------------------------------------------------------------

SceneObject* Runtime::CreateObject(std::string name) {
  // The constructor is private and std::make_unique is no friend, hence the plain new.
  auto owned = std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
  SceneObject* o = owned.get();
  table_.Register(*o);
  o->sceneIndex_ = sceneIndex_;
  objects_.push_back(std::move(owned));
  return o;
}

size_t Runtime::ObjectCount() const {
  size_t n = 0;
  for (const auto& o : objects_) n += o->IsAlive() ? 1 : 0;
  return n;
}

void Runtime::DontDestroyOnLoad(SceneObject* object) {
  if (!object || !object->IsAlive()) return;
  // BeginScene looks only at roots with an index of 0 or more, so -1 on the root keeps the whole
  // tree.
  object->transform().root().gameObject().sceneIndex_ = -1;
}

void Runtime::BeginScene(std::string name) {
  for (auto& o : objects_)
    if (o->IsAlive() && !o->transform().parent() && o->sceneIndex_ >= 0) Destroy(o.get());
  sceneIndex_ = nextSceneIndex_++;
  sceneName_ = std::move(name);
}

SceneObject* Runtime::FindObject(std::string_view name) const {
  for (const auto& o : objects_)
    if (o->IsAlive() && o->activeInHierarchy() && o->name == name) return o.get();
  return nullptr;
}

SceneObject* Runtime::FindWithTag(std::string_view tag) const {
  for (const auto& o : objects_)
    if (o->IsAlive() && o->activeInHierarchy() && o->tag == tag) return o.get();
  return nullptr;
}

std::vector<SceneObject*> Runtime::FindObjectsWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (const auto& o : objects_)
    if (o->IsAlive() && o->activeInHierarchy() && o->tag == tag) out.push_back(o.get());
  return out;
}

void Runtime::Destroy(Object* object) {
  if (!object || !object->IsAlive()) return;
  if (auto* so = dynamic_cast<SceneObject*>(object)) {
    // Unlinked first, so the surviving parent no longer reaches the dying tree through its
    // children. Descendants keep their links, since they go together.
    if (Transform* parent = so->transform().parent()) std::erase(parent->children_, &so->transform());
    so->transform().parent_ = nullptr;
    MarkDestroyed(*so);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    MarkDestroyed(*c);
  }
  destroyPending_ = true;
}

void Runtime::MarkDestroyed(SceneObject& object) {
  if (object.destroyed_) return;
  // Children first get their calls while the parent is still whole.
  const bool wasActive = object.activeInHierarchy_;
  for (Transform* child : object.transform().children()) MarkDestroyed(child->gameObject());
  for (auto& c : object.components_) MarkDestroyed(*c);
  if (!tearingDown_) {
    for (RuntimeSystem* s : systems_) {
      // The object still counts as alive and holds its slot here, so a system can look it up by
      // handle.
      if (wasActive) s->ObjectDeactivated(object);
      s->ObjectDestroyed(object);
    }
  }
  object.destroyed_ = true;
  object.activeInHierarchy_ = false;
  table_.Unregister(object);
}

void Runtime::MarkDestroyed(Component& c) {
  if (c.destroyed_) return;
  c.destroyed_ = true;  // first, so a handler that destroys it again returns at once
  if (c.owner_) ++c.owner_->componentsVersion_;
  if (c.enableNotified_) {
    c.enableNotified_ = false;
    Guarded("OnDisable", c, [&] { c.OnDisable(); });
  }
  if (c.awoken_) Guarded("OnDestroy", c, [&] { c.OnDestroy(); });
  table_.Unregister(c);
}

// ---- lifecycle ------------------------------------------------------------------------------

void Runtime::ComponentAttached(Component& c) {
  table_.Register(c);
  behaviours_.push_back(&c);
  updaters_.push_back(&c);
  fixedUpdaters_.push_back(&c);
  if (!c.owner_->activeInHierarchy()) return;  // woken when the object first becomes active
  if (buildDepth_ > 0) deferredWake_.push_back(&c);
  else Wake(c);
}

void Runtime::Wake(Component& c) {
  // A component can be in the deferred list twice, or its object can turn inactive while it waits.
  // The repeat is ignored here; the inactive one is woken by RefreshActivity later.
  if (c.awoken_ || !c.IsAlive() || !c.owner_->activeInHierarchy()) return;
  c.awoken_ = true;
  Guarded("Awake", c, [&] { c.Awake(); });
  // Asked again because Awake can destroy, disable or deactivate the component, or already bring
  // about its OnEnable.
  if (c.IsAlive() && c.enabled_ && c.owner_->activeInHierarchy() && !c.enableNotified_) {
    c.enableNotified_ = true;
    Guarded("OnEnable", c, [&] { c.OnEnable(); });
  }
  if (c.IsAlive() && !c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    pendingStart_.push_back(&c);
  }
}

// Before Awake or on an inactive object nothing is called: Wake and RefreshActivity read enabled_
// themselves when the time comes. enableNotified_ makes OnEnable and OnDisable alternate.
void Runtime::ComponentEnabledChanged(Component& c) {
  if (!c.IsAlive() || !c.awoken_ || !c.owner_->activeInHierarchy()) return;
  if (c.enabled_ && !c.enableNotified_) {
    c.enableNotified_ = true;
    Guarded("OnEnable", c, [&] { c.OnEnable(); });
  } else if (!c.enabled_ && c.enableNotified_) {
    c.enableNotified_ = false;
    Guarded("OnDisable", c, [&] { c.OnDisable(); });
  }
}

void Runtime::HierarchyActivityChanged(SceneObject& object, bool wasActive) {
  const Transform* parent = object.transform().parent();
  const bool parentActive = parent ? parent->gameObject().activeInHierarchy() : true;
  // activeSelf_ alone does not decide: turning on a child of an inactive parent gives parentActive
  // false and wasActive false, so no handler runs and the child stays inactive.
  if (parentActive && object.activeSelf_) {
    if (!wasActive) RefreshActivity(object, true);
  } else if (wasActive) {
    RefreshActivity(object, false);
  } else {
    object.activeInHierarchy_ = false;
  }
}

void Runtime::RefreshActivity(SceneObject& object, bool parentActive) {
  const bool now = parentActive && object.activeSelf_;
  // An unchanged object ends the descent, as its subtree keeps its state too: when a parent is
  // reactivated, a child that was switched off itself stays off with everything below it.
  if (now == object.activeInHierarchy_) return;
  object.activeInHierarchy_ = now;
  // Indexes, not iterators: handlers may add components or children.
  for (size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (!c.IsAlive()) continue;
    if (now) {
      if (!c.awoken_) {
        if (buildDepth_ > 0) deferredWake_.push_back(&c);
        else Wake(c);
      } else if (c.enabled_ && !c.enableNotified_) {
        c.enableNotified_ = true;
        Guarded("OnEnable", c, [&] { c.OnEnable(); });
        // If the object was deactivated before Start, StartPending may have dropped the component
        // from the queue, and this puts it back.
        if (!c.started_ && !c.startQueued_) {
          c.startQueued_ = true;
          pendingStart_.push_back(&c);
        }
      }
    } else if (c.enableNotified_) {
      c.enableNotified_ = false;
      Guarded("OnDisable", c, [&] { c.OnDisable(); });
    }
    // The nested change has already walked the components and children with the newer value; going
    // on would apply the old one over it.
    if (!object.IsAlive() || object.activeInHierarchy_ != now) return;  // a handler changed it again
  }
  if (!now)
    for (RuntimeSystem* s : systems_) s->ObjectDeactivated(object);
  const auto& children = object.transform().children();
  for (size_t i = 0; i < children.size(); ++i) RefreshActivity(children[i]->gameObject(), now);
}

Runtime::BuildScope::BuildScope(Runtime& rt) : rt_(rt) { ++rt_.buildDepth_; }

Runtime::BuildScope::~BuildScope() {
  if (--rt_.buildDepth_ > 0) return;
  std::vector<Component*> wake;
  // Swapped out because an Awake can open a scope of its own, which would add to the list being
  // walked.
  wake.swap(rt_.deferredWake_);
  for (Component* c : wake) rt_.Wake(*c);
}

void Runtime::CallStart(Component& c) {
  ++startCount_;
  c.started_ = true;
  c.startQueued_ = false;
  Guarded("Start", c, [&] { c.Start(); });
}

// Runs Start ahead of its turn. The component's entry may stay in the pending list, where
// StartPending skips it by started_.
void Runtime::EnsureStarted(Component& c) {
  if (c.started_ || !c.isActiveAndEnabled()) return;
  CallStart(c);
}

void Runtime::StartPending() {
  startScratch_.clear();
  // Components queued by a Start handler land in the now empty pendingStart_ and wait for the next
  // frame.
  startScratch_.swap(pendingStart_);
  for (Component* c : startScratch_) {
    if (!c->IsAlive() || c->started_) continue;
    if (!c->isActiveAndEnabled()) {
      c->startQueued_ = false;  // queued again when it is next enabled
      continue;
    }
    CallStart(*c);
  }
  startScratch_.clear();
}

// ---- systems --------------------------------------------------------------------------------

void Runtime::AddSystem(RuntimeSystem* system) {
  systems_.push_back(system);
  std::stable_sort(systems_.begin(), systems_.end(),
                   [](const RuntimeSystem* a, const RuntimeSystem* b) { return a->Order() < b->Order(); });
}

void Runtime::RemoveSystem(RuntimeSystem* system) {
  std::erase(systems_, system);
  // Replaced, not erased, so a frame loop walking this list keeps its place and calls the null
  // system's empty methods instead.
  std::replace(frameSystems_.begin(), frameSystems_.end(), system, static_cast<RuntimeSystem*>(&nullSystem_));
}

// ---- the frame ------------------------------------------------------------------------------

template <class F>
void Runtime::CallEach(std::vector<Component*>& list, bool Component::*wants, const char* what, F call) {
  const size_t count = list.size();
  bool idle = false;
  for (size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    if (!c->started_ || !c->isActiveAndEnabled()) continue;
    Guarded(what, *c, [&] { call(c); });
    idle |= !(c->*wants);
  }
  // Indexes stay put during the walk (a handler may append); order is kept, so creation order holds.
  if (idle) std::erase_if(list, [wants](const Component* c) { return !(c->*wants); });
}

void Runtime::RunFrame() {
  MakeCurrent();
  time_.Advance(clock_->FrameSeconds());
  Trace::SetFrame(time_.frameCount);

  // The frame walks a copy taken now: a system made mid-frame (a service first used by a
  // handler) joins at the next frame instead of shifting the list under the loops.
  frameSystems_ = systems_;
  for (RuntimeSystem* s : frameSystems_) s->BeginFrame();
  StartPending();

  input_.BeginFrame();
  events_.clear();
  if (inputSource_) inputSource_->Poll(time_.frameCount, events_);
  for (const InputEvent& e : events_) input_.Apply(e);

  // The frame's steps are counted before any runs, so each knows its share of the frame.
  fixedAccumulator_ += time_.deltaTime;
  const int maxSteps = MaxStepsPerFrame(time_);
  int steps = 0;
  while (fixedAccumulator_ + 1e-7 >= time_.fixedDeltaTime && steps < maxSteps) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    ++steps;
  }
  if (steps == maxSteps) fixedAccumulator_ = std::min(fixedAccumulator_, double(time_.fixedDeltaTime));
  time_.fixedSteps = steps;
  for (int step = 0; step < steps; ++step) {
    time_.fixedStepIndex = step;
    CallEach(fixedUpdaters_, &Component::wantsFixedUpdate_, "FixedUpdate", [](Component* c) { c->FixedUpdate(); });
    for (RuntimeSystem* s : frameSystems_) s->FixedStep(time_.fixedDeltaTime);
  }
  time_.fixedStepIndex = -1;

  CallEach(updaters_, &Component::wantsUpdate_, "Update", [](Component* c) { c->Update(); });

  for (RuntimeSystem* s : frameSystems_) s->AfterUpdate();
  FlushDestroyed();
  for (RuntimeSystem* s : frameSystems_) s->Render();
}

void Runtime::FlushDestroyed() {
  if (!destroyPending_) return;
  destroyPending_ = false;
  std::erase_if(behaviours_, [](const Component* c) { return !c->IsAlive(); });
  std::erase_if(updaters_, [](const Component* c) { return !c->IsAlive(); });
  std::erase_if(fixedUpdaters_, [](const Component* c) { return !c->IsAlive(); });
  std::erase_if(pendingStart_, [](const Component* c) { return !c->IsAlive(); });
  for (auto& o : objects_)
    if (o->IsAlive()) std::erase_if(o->components_, [](const auto& c) { return !c->IsAlive(); });
  std::erase_if(objects_, [](const auto& o) { return !o->IsAlive(); });
}

}  // namespace engine
