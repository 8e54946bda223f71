// Lifecycle and timing rules of components, destroy and handles, finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/runtime.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Runs small components through a Runtime frame by frame and compares the order of their callbacks
// with the expected one. Recorder reports its callbacks through Note into the list g_calls points
// to, which is the fixture's calls between SetUp and TearDown. Spawner makes an object in the
// middle of a frame and Thrower fails in every Update, to show what the rest of the frame does
// then. Other tests cover destroying, handles, finds, scene changes and services.
std::vector<std::string>* g_calls = nullptr;

// The null check matters at the end of a test: TearDown clears g_calls while rt and its objects
// still exist, so a callback during their destruction is dropped instead of recorded.
void Note(const std::string& s) {
  if (g_calls) g_calls->push_back(s);
}

// FixedUpdate and Update are noted only the first time, with the frame number, so the list stays
// short however many frames run; the counters go on rising.
class Recorder : public Component {
 public:
  std::string label = "r";
  int fixedCount = 0;
  int updateCount = 0;

 protected:
  void Awake() override { Note(label + ".Awake"); }
  void OnEnable() override { Note(label + ".OnEnable"); }
  void OnDisable() override { Note(label + ".OnDisable"); }
  void Start() override { Note(label + ".Start@" + std::to_string(Time::frameCount())); }
  void FixedUpdate() override {
    if (fixedCount++ == 0) Note(label + ".FirstFixed@" + std::to_string(Time::frameCount()));
  }
  void Update() override {
    if (updateCount++ == 0) Note(label + ".FirstUpdate@" + std::to_string(Time::frameCount()));
  }
  void OnDestroy() override { Note(label + ".OnDestroy"); }
};

// Adds one Recorder during the Update of frame 3. The result is kept as a Handle, which the test
// can check for being alive before it uses it.
class Spawner : public Component {
 public:
  Handle<Recorder> spawned;

 protected:
  void Update() override {
    if (Time::frameCount() == 3 && !spawned) {
      SceneObject* o = SceneObject::Create("late");
      spawned = o->AddComponent<Recorder>();
      spawned->label = "late";
    }
  }
};

// Counts before it throws, so a test can see that Update is called again in the next frame in
// spite of the failure.
class Thrower : public Component {
 public:
  int updates = 0;

 protected:
  void Update() override {
    ++updates;
    throw std::runtime_error("boom");
  }
};

// Notes each per-step and per-frame call; Quiet has neither, FrameOnly no per-step call.
class Ticker : public Component {
 public:
  std::string label = "t";

 protected:
  void FixedUpdate() override { Note(label + ".F"); }
  void Update() override { Note(label + ".U"); }
};
class FrameOnly : public Component {
 public:
  std::string label = "f";

 protected:
  void Update() override { Note(label + ".U"); }
};
class Quiet : public Component {};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = &calls; }
  void TearDown() override { g_calls = nullptr; }
  std::vector<std::string> calls;
  Runtime rt{RuntimeConfig{"", "", 50.0}};  // 50 fps: exactly one physics step per frame
};

TEST_F(LifecycleTest, AwakeAndEnableRunInsideAddComponentStartBeforeFirstStepOfNextFrame) {
  SceneObject* o = SceneObject::Create("a");
  Recorder* r = o->AddComponent<Recorder>();
  // No frame has run yet: both callbacks happened before AddComponent returned.
  EXPECT_EQ(calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  rt.RunFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start@1", "r.FirstFixed@1",
                                             "r.FirstUpdate@1"}));
  EXPECT_TRUE(r->HasStarted());
}

TEST_F(LifecycleTest, ComponentAddedDuringFrameStartsAtBeginningOfNextFrame) {
  SceneObject* o = SceneObject::Create("spawner");
  Spawner* s = o->AddComponent<Spawner>();
  testing_support::RunFrames(rt, 3);
  ASSERT_TRUE(s->spawned);
  // It was made during frame 3's updates, yet it gets no Update in that frame.
  EXPECT_EQ(s->spawned->updateCount, 0);
  rt.RunFrame();
  // Awake ran inside AddComponent, before the caller could set the label.
  EXPECT_EQ(calls, (std::vector<std::string>{"r.Awake", "r.OnEnable", "late.Start@4", "late.FirstFixed@4",
                                             "late.FirstUpdate@4"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnFirstActivation) {
  SceneObject* parent = SceneObject::Create("parent");
  parent->SetActive(false);
  SceneObject* child = SceneObject::Create("child");
  child->transform().SetParent(&parent->transform());
  child->AddComponent<Recorder>();
  // The child was never switched off itself; the inactive parent alone holds back Awake.
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  rt.RunFrame();
  EXPECT_TRUE(calls.empty());
  parent->SetActive(true);
  // SetActive wakes the child before it returns, with no frame in between.
  EXPECT_EQ(calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(calls.back(), "r.OnDisable");
}

TEST_F(LifecycleTest, DestroyIsAbsentAtOnceAndFreedAtEndOfFrame) {
  SceneObject* root = SceneObject::Create("root");
  SceneObject* child = SceneObject::Create("child");
  child->transform().SetParent(&root->transform());
  Recorder* r = child->AddComponent<Recorder>();
  Handle<SceneObject> hRoot = root;
  Handle<SceneObject> hChild = child;
  Handle<Recorder> hRec = r;
  rt.RunFrame();
  // Destroying the root takes the child and the child's Recorder with it.
  Destroy(root);
  // The handles turn false inside Destroy, before any frame has ended.
  EXPECT_FALSE(hRoot);
  EXPECT_FALSE(hChild);
  EXPECT_FALSE(hRec);
  EXPECT_EQ(rt.FindObject("child"), nullptr);
  EXPECT_EQ(calls.back(), "r.OnDestroy");
  EXPECT_EQ(rt.ObjectCount(), 0u);
  // Lets the end of a frame pass, so that the destroyed objects are really freed before the next
  // one is made.
  rt.RunFrame();
  // A new object may reuse the slot; the old handle must stay absent.
  SceneObject* other = SceneObject::Create("other");
  EXPECT_FALSE(hRoot);
  EXPECT_TRUE(Handle<SceneObject>(other));
}

TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndFrameGoesOn) {
  LogCapture log;
  SceneObject* o = SceneObject::Create("thrower");
  Thrower* t = o->AddComponent<Thrower>();
  // Created after the thrower, so its count shows whether an exception cuts off the updates that
  // follow.
  Recorder* r = SceneObject::Create("after")->AddComponent<Recorder>();
  testing_support::RunFrames(rt, 2);
  EXPECT_EQ(t->updates, 2);
  EXPECT_EQ(r->updateCount, 2);
  // One error for each of the two frames, and none from the Recorder.
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Update of"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
}

TEST_F(LifecycleTest, FindsByNameTagAndKind) {
  SceneObject* a = SceneObject::Create("A");
  a->tag = "Player";
  SceneObject* b = SceneObject::Create("B");
  b->AddComponent<Recorder>();
  // Shares its tag with A and its component type with B, so each find below shows whether it
  // passes over inactive objects.
  SceneObject* hidden = SceneObject::Create("Hidden");
  hidden->tag = "Player";
  hidden->AddComponent<Recorder>();
  hidden->SetActive(false);
  EXPECT_EQ(rt.FindObject("A"), a);
  EXPECT_EQ(rt.FindObject("Hidden"), nullptr);
  EXPECT_EQ(rt.FindWithTag("Player"), a);
  EXPECT_EQ(rt.FindObjectsWithTag("Player").size(), 1u);
  EXPECT_EQ(rt.FindObjectOfType<Recorder>(), b->GetComponent<Recorder>());
  // The true argument takes in inactive objects as well, so Hidden's Recorder is counted next to
  // B's.
  EXPECT_EQ(rt.FindObjectsOfType<Recorder>(true).size(), 2u);
  SceneObject* child = SceneObject::Create("child");
  child->transform().SetParent(&b->transform());
  // The search starts at the object itself: B's own Recorder is found although its child has none.
  EXPECT_EQ(b->GetComponentInChildren<Recorder>(), b->GetComponent<Recorder>());
  EXPECT_EQ(child->GetComponentInParent<Recorder>(), b->GetComponent<Recorder>());
}

TEST_F(LifecycleTest, SceneChangeKeepsSurvivors) {
  SceneObject* keep = SceneObject::Create("keep");
  rt.DontDestroyOnLoad(keep);
  // Held as a Handle because the object is gone after BeginScene, when a plain pointer could no
  // longer be asked.
  Handle<SceneObject> drop = SceneObject::Create("drop");
  rt.BeginScene("next");
  EXPECT_TRUE(Handle<SceneObject>(keep));
  EXPECT_FALSE(drop);
}

TEST(RuntimeTest, FreshRuntimesHaveFreshServices) {
  struct Counter {
    int value = 0;
  };
  {
    // This runtime ends at the closing brace, before the next one is made. Counter is never
    // registered: Service makes it on first use, with its default value 0.
    Runtime rt;
    rt.Service<Counter>().value = 5;
  }
  Runtime rt;
  EXPECT_EQ(rt.Service<Counter>().value, 0);
}

}  // namespace

namespace {

// What a physics step knows of its frame: how many steps the frame runs, which one this is, and
// its equal share of the frame's scaled time.
class StepWatcher : public Component {
 public:
  struct Step {
    uint64_t frame;
    int index, steps;
    float share, frameTime;
  };
  std::vector<Step> steps;
  std::vector<int> indexInUpdate;

 protected:
  void FixedUpdate() override {
    steps.push_back({Time::frameCount(), Time::fixedStepIndex(), Time::fixedStepsThisFrame(), Time::stepShare(),
                     Time::deltaTime()});
  }
  void Update() override { indexInUpdate.push_back(Time::fixedStepIndex()); }
};

class FrameSteps : public ::testing::TestWithParam<int> {};

TEST_P(FrameSteps, EveryStepDueRunsAndEachKnowsItsShareOfTheFrame) {
  const int fps = GetParam();
  Runtime rt{RuntimeConfig{"", "", static_cast<double>(fps)}};
  Handle<StepWatcher> w = SceneObject::Create("w")->AddComponent<StepWatcher>();
  const int frames = 40;
  for (int i = 0; i < frames; ++i) rt.RunFrame();
  // Game time is the frames' time, each capped at 0.25 s; the physics keeps its 50 steps a second
  // of it, also where a frame needs more than five (8 fps and slower).
  const double gameSeconds = double(frames) * std::min(1.0 / fps, 0.25);
  EXPECT_NEAR(double(w->steps.size()), gameSeconds * 50.0, 1.0 + 1e-9) << fps;
  for (size_t i = 0; i < w->steps.size(); ++i) {
    const StepWatcher::Step& s = w->steps[i];
    const int first = static_cast<int>(i) - s.index;
    ASSERT_GE(first, 0);
    EXPECT_EQ(w->steps[first].frame, s.frame);  // the frame's steps are counted 0, 1, ...
    EXPECT_LT(s.index, s.steps);
    EXPECT_NEAR(s.share * float(s.steps), s.frameTime, 1e-6f);
    if (s.index + 1 == s.steps && i + 1 < w->steps.size()) {
      EXPECT_NE(w->steps[i + 1].frame, s.frame);
      EXPECT_EQ(w->steps[i + 1].index, 0);
    }
  }
  for (int index : w->indexInUpdate) EXPECT_EQ(index, -1);  // outside the steps
  EXPECT_EQ(Time::fixedStepIndex(), -1);
}

// 240 and 60 fps leave frames without a step; 8 fps needs 6 or 7 steps a frame; 4 fps is the cap
// exactly and 1 fps is beyond it (12 or 13 steps a frame).
INSTANTIATE_TEST_SUITE_P(Rates, FrameSteps, ::testing::Values(240, 60, 30, 8, 4, 1),
                         [](const ::testing::TestParamInfo<int>& rate) {
                           return std::to_string(rate.param) + "fps";
                         });

TEST(FrameSteps, AFrameWithoutAStepHasNoShareToGive) {
  Runtime rt{RuntimeConfig{"", "", 240.0}};
  rt.RunFrame();
  EXPECT_EQ(Time::fixedStepsThisFrame(), 0);
  EXPECT_EQ(Time::stepShare(), 0.0f);
}

// The frame calls only components whose kinds have the call; the others drop out after their
// first frame. Those that stay keep creation order through being switched off, deactivated and
// destroyed around them, and a component of a kind that has the call gets it again when enabled.
TEST_F(LifecycleTest, PerStepAndPerFrameCallsKeepCreationOrderWhileComponentsWithoutThemDropOut) {
  auto make = []<class T>(const char* name) {
    T* c = SceneObject::Create(name)->AddComponent<T>();
    c->label = name;
    return c;
  };
  Ticker* a = make.operator()<Ticker>("a");
  SceneObject::Create("q1")->AddComponent<Quiet>();
  FrameOnly* b = make.operator()<FrameOnly>("b");
  SceneObject* q2 = SceneObject::Create("q2");
  q2->AddComponent<Quiet>();
  Ticker* c = make.operator()<Ticker>("c");
  const auto frame = [&] {
    calls.clear();
    rt.RunFrame();
    return calls;
  };
  using Calls = std::vector<std::string>;
  EXPECT_EQ(frame(), (Calls{"a.F", "c.F", "a.U", "b.U", "c.U"}));
  EXPECT_EQ(frame(), (Calls{"a.F", "c.F", "a.U", "b.U", "c.U"}));

  b->SetEnabled(false);
  a->gameObject().SetActive(false);
  EXPECT_EQ(frame(), (Calls{"c.F", "c.U"}));
  Destroy(q2);
  b->SetEnabled(true);
  a->gameObject().SetActive(true);
  make.operator()<Ticker>("d");
  SceneObject::Create("q3")->AddComponent<Quiet>();
  EXPECT_EQ(frame(), (Calls{"a.F", "c.F", "d.F", "a.U", "b.U", "c.U", "d.U"}));
  Destroy(c);
  EXPECT_EQ(frame(), (Calls{"a.F", "d.F", "a.U", "b.U", "d.U"}));
  EXPECT_EQ(frame(), (Calls{"a.F", "d.F", "a.U", "b.U", "d.U"}));
}

}  // namespace
