// The world driver: its subscriptions, the game initialisation, the lifecycle events and the
// debug keys, with recording steps in place of the controllers.
#include "game/core/world_system.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/core/world_hooks.h"
#include "tests/support/test_support.h"

using namespace game;
using testing_support::RunFrames;

namespace {

// A World holds a runtime whose hooks write the name of each step into calls, so a test can
// compare the order of steps as a list. The hooks capture the address of this object, so it must
// stay where it was built. The runtime is the first field, which means it exists when the
// constructor body asks for the current hooks.
struct World {
  engine::Runtime rt;
  std::vector<std::string> calls;
  WorldSystem* world = nullptr;

  World() {
    WorldHooks& h = WorldHooks::Current();
    // The inner lambda copies the pointer to the text, not the text; this holds because the names
    // passed in are string literals, which live as long as the program.
    auto note = [this](const char* what) { return [this, what] { calls.push_back(what); }; };
    h.ShowMainUI = note("ShowMainUI");
    h.LevelInit = note("LevelInit");
    h.PlayerInit = note("PlayerInit");
    h.ParticleInit = note("ParticleInit");
    h.LevelGameStart = note("LevelGameStart");
    h.UIGameStart = note("UIGameStart");
    h.UIEndGame = note("UIEndGame");
    h.LevelPassLevel = note("LevelPassLevel");
    h.LevelResetGame = note("LevelResetGame");
    h.UIReStartGame = note("UIReStartGame");
    h.SelectKnife = [this](const std::string& model) { calls.push_back("SelectKnife " + model); };
    h.StartBundles = [](WorldHooks::Step gameInit) { gameInit(); };  // ready at once
  }
  // Creation is a step of its own, so that a test can replace or clear hooks after the constructor
  // has filled them and before the system runs.
  void Create() { world = engine::SceneObject::Create("World")->AddComponent<WorldSystem>(); }
  // Hands over the recorded steps and leaves the list empty, so the next comparison sees only what
  // happened since.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

TEST(WorldSystem, SubscribesWhenCreatedAndInitialisesTheGameBeforeItsFirstFrame) {
  World w;
  w.Create();
  PublishSubscribeSystem& bus = PublishSubscribeSystem::Instance();
  // Checked before the first frame runs: the subscriptions already exist once AddComponent
  // returns, while no step has been called yet.
  for (std::string_view name : {NameManage::GameStart, NameManage::ReStartGame, NameManage::EndGame})
    EXPECT_EQ(bus.ListenerCount(name), 1u) << name;
  EXPECT_TRUE(w.calls.empty());

  RunFrames(w.rt, 1);
  EXPECT_EQ(w.Take(), (Calls{"ShowMainUI", "LevelInit", "PlayerInit", "ParticleInit"}));
  EXPECT_EQ(w.world->gameObject().sceneIndex(), -1);  // survives scene changes
  EXPECT_EQ(WorldSystem::Instance(), w.world);
  EXPECT_FALSE(w.world->IsStart);
}

TEST(WorldSystem, StepThatNoLibraryFilledInIsAnError) {
  struct Case {
    const char* step;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*clear)(WorldHooks&);
    Calls init;  // what GameInit still runs
  };
  // With StartBundles cleared the whole initialisation still runs. With ShowMainUI cleared only
  // that step drops out. UIReStartGame is not part of the initialisation, yet its absence is
  // reported in the first frame without a restart being published.
  const Case cases[] = {
      {"StartBundles", [](WorldHooks& h) { h.StartBundles = nullptr; },
       {"ShowMainUI", "LevelInit", "PlayerInit", "ParticleInit"}},
      {"ShowMainUI", [](WorldHooks& h) { h.ShowMainUI = nullptr; }, {"LevelInit", "PlayerInit", "ParticleInit"}},
      {"UIReStartGame", [](WorldHooks& h) { h.UIReStartGame = nullptr; },
       {"ShowMainUI", "LevelInit", "PlayerInit", "ParticleInit"}},
  };
  for (const Case& c : cases) {
    World w;
    c.clear(WorldHooks::Current());
    // The capture starts before Create, so the one expected error is found whether it is logged on
    // creation or in the first frame.
    engine::LogCapture log;
    w.Create();
    RunFrames(w.rt, 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1) << c.step;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, std::string("step ") + c.step)) << c.step;
    EXPECT_EQ(w.Take(), c.init) << c.step;
  }
  World complete;  // every step filled in: nothing to report
  engine::LogCapture log;
  complete.Create();
  RunFrames(complete.rt, 1);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

TEST(WorldSystem, RoutesTheLifecycleEventsInOrder) {
  World w;
  w.Create();
  RunFrames(w.rt, 1);
  w.Take();
  PublishSubscribeSystem& bus = PublishSubscribeSystem::Instance();

  bus.Publish(NameManage::GameStart);
  EXPECT_TRUE(w.world->IsStart);
  EXPECT_EQ(w.Take(), (Calls{"LevelGameStart", "UIGameStart"}));

  bus.Publish(NameManage::EndGame);
  EXPECT_FALSE(w.world->IsStart);
  EXPECT_EQ(w.Take(), (Calls{"UIEndGame", "LevelPassLevel"}));

  // EndGame has just cleared the flag, so it is set by hand; otherwise the check after the restart
  // would hold even if the restart left it alone.
  w.world->IsStart = true;
  bus.Publish(NameManage::ReStartGame);
  EXPECT_FALSE(w.world->IsStart);
  EXPECT_EQ(w.Take(), (Calls{"LevelResetGame", "UIReStartGame"}));
}

TEST(WorldSystem, FailingStepEndsItsListenerAndIsLogged) {
  World w;
  // Set after the World constructor, so it replaces the recording step.
  WorldHooks::Current().LevelGameStart = [] { throw std::runtime_error("no level table"); };
  w.Create();
  RunFrames(w.rt, 1);
  w.Take();
  engine::LogCapture log;
  PublishSubscribeSystem::Instance().Publish(NameManage::GameStart);
  // The flag is set before LevelGameStart is called, so it stays true although that step throws.
  EXPECT_TRUE(w.world->IsStart);
  EXPECT_TRUE(w.calls.empty());  // UIGameStart did not run
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no level table"));
}

TEST(WorldSystem, WaitsForTheBundleManagerOnceItIsWiredIn) {
  World w;
  WorldHooks::Step ready;
  // This version keeps the callback instead of calling it, like a bundle manager that is still
  // loading.
  WorldHooks::Current().StartBundles = [&](WorldHooks::Step gameInit) {
    w.calls.push_back("StartBundles");
    ready = std::move(gameInit);
  };
  w.Create();
  // Several frames pass to show that the initialisation does not start by itself; calling ready()
  // then runs all four steps within that call.
  RunFrames(w.rt, 3);
  EXPECT_EQ(w.Take(), (Calls{"StartBundles"}));
  ready();
  EXPECT_EQ(w.Take(), (Calls{"ShowMainUI", "LevelInit", "PlayerInit", "ParticleInit"}));
}

TEST(WorldSystem, DebugKeysSwitchTheKnifeAndLetItChopWithoutStartingTheLevel) {
  World w;
  engine::ScriptedInput input;
  w.rt.SetInputSource(&input);
  // The numbers are frames: the first run below covers frame 1, the second covers 2 and 3 with S
  // and A, and the last covers 4 and 5 with Space.
  input.PressKey(2, engine::Key::S);
  input.PressKey(3, engine::Key::A);
  input.PressKey(4, engine::Key::Space);
  w.Create();
  RunFrames(w.rt, 1);
  w.Take();
  RunFrames(w.rt, 2);
  EXPECT_EQ(w.Take(), (Calls{"SelectKnife 1", "SelectKnife 2"}));
  EXPECT_FALSE(w.world->IsStart);
  RunFrames(w.rt, 2);
  EXPECT_TRUE(w.world->IsStart);
  // Space sets IsStart directly. Had GameStart been published, LevelGameStart and UIGameStart
  // would be in the list.
  EXPECT_TRUE(w.calls.empty());  // the level was not started
}

TEST(WorldHooks, WiringsFillTheHooksOfEveryRuntime) {
  // A static variable can be used by the lambdas without a capture, and it stays valid for the
  // wiring, which is applied again to later runtimes.
  static int selected = 0;
  engine::Runtime rt;
  WorldHooks& hooks = WorldHooks::Current();
  WorldHooks::AddWiring("test.knife",
                        [](WorldHooks& h) { h.SelectKnife = [](const std::string&) { ++selected; }; });
  // The name is already taken, so this wiring is not used; if it were, SelectKnife would be empty
  // in the checks that follow.
  WorldHooks::AddWiring("test.knife", [](WorldHooks& h) { h.SelectKnife = nullptr; });  // ignored
  ASSERT_TRUE(hooks.SelectKnife);  // applied to the hooks that already existed
  hooks.SelectKnife("1");
  engine::Runtime fresh;
  ASSERT_TRUE(WorldHooks::Current().SelectKnife);
  WorldHooks::Current().SelectKnife("2");
  // One call went through the hooks of the first runtime and one through those of the second.
  EXPECT_EQ(selected, 2);
}

}  // namespace
