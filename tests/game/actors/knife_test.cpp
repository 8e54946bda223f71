// The knife: its chop between -45 and 0 degrees, the release, the obstacle stop and the models.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/log/log.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"
#include "game/register_all.h"
#include "engine/serial/template.h"
#include "game/actors/player.h"
#include "game/actors/player_component.h"
#include "game/actors/player_controller.h"
#include "game/core/name_manage.h"
#include "game/core/world_system.h"
#include "game/level/level_controller.h"
#include "tests/game/level/game_fixture.h"

using namespace game;
using game_testing::GameFixture;
using game_testing::Uniform;

namespace {

// A game whose knife exists; the track is far away, so nothing touches the knife.
struct Knife : GameFixture {
  // The fixture base is complete before this body runs, so StartGame can already use the level
  // row. GameStart is deliberately left to each test: until it is published a held knife stays at
  // rest.
  Knife() : GameFixture({Uniform(0, 20)}) {
    StartGame();
  }
  // Dereferences without a check, so it relies on the StartGame call in the constructor having
  // made the knife.
  Player& k() { return *knife(); }
  // The angle the transform shows, in (-180, 180].
  float Shown() {
    // A rest pose read back as 315 becomes 315 - 360 = -45, which can then be compared directly
    // with Player::Angle().
    float z = k().transform().localEulerAngles().z;
    return z > 180.0f ? z - 360.0f : z;
  }
  // Runs the game one frame at a time and records the angle after each. Rounding to a thousandth
  // of a degree lets callers compare whole vectors with ==: -44.99996 is stored as -45. Each frame
  // also checks that the transform shows the angle the player reports, so a test using this covers
  // both.
  std::vector<float> Angles(int frames) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      out.push_back(std::round(k().Angle() * 1000.0f) / 1000.0f);
      EXPECT_NEAR(Shown(), k().Angle(), 1e-3f);
    }
    return out;
  }
};

// At 60 fps, 900 degrees a second is 15 a frame, so a full chop of 45 degrees there and back takes
// six frames. The eight frames sampled at the end therefore include the turn at 0, the turn at -45
// and the start of a second chop.
TEST(Player, ChopsBetweenMinusFortyFiveAndZeroAtNineHundredDegreesPerSecondOnceTheWorldStarted) {
  Knife g;
  EXPECT_NEAR(g.Shown(), -45.0f, 1e-3f);  // the template's rest pose
  g.HoldPointer();
  EXPECT_EQ(g.Angles(3), (std::vector<float>{-45, -45, -45}));  // held, world not started: frozen
  g.Publish(NameManage::GameStart);
  // 15 degrees a frame at 60 fps; a turn at each end of the swing.
  EXPECT_EQ(g.Angles(8), (std::vector<float>{-30, -15, 0, -15, -30, -45, -30, -15}));
}

// The press lands on the next frame and that frame already moves the blade from -45 to -30, which
// is why the two angles read afterwards are -15 and 0. WorldSystem's flag and LevelController's
// flag are separate: the chop needs the first, while the second stays false.
TEST(Player, SpaceStartsTheChopWhileTheTrackStandsStill) {
  Knife g;
  g.HoldPointer();
  g.Frames(2);
  g.input.PressKey(g.rt().frame() + 1, engine::Key::Space);
  g.Frames(1);
  EXPECT_TRUE(WorldSystem::Instance()->IsStart);
  EXPECT_EQ(g.Angles(2), (std::vector<float>{-15, 0}));
  EXPECT_FALSE(LevelController::Instance().GetIsStart());
}

TEST(Player, ReleaseSnapsToRestAndKeyGWorksLikeThePointer) {
  Knife g;
  g.Publish(NameManage::GameStart);
  g.input.At(g.rt().frame() + 1, {engine::InputEvent::Kind::KeyDown, engine::Key::G});
  EXPECT_EQ(g.Angles(2), (std::vector<float>{-30, -15}));
  // The blade stood at -15 going up, so another frame of chopping would show 0. Reading -45 at
  // once proves a snap to rest and not a swing back.
  g.input.At(g.rt().frame() + 1, {engine::InputEvent::Kind::KeyUp, engine::Key::G});
  EXPECT_EQ(g.Angles(2), (std::vector<float>{-45, -45}));
  EXPECT_FALSE(g.k().Attacking());

  // A press and a release in one frame leave the knife at rest.
  g.input.At(g.rt().frame() + 1, {engine::InputEvent::Kind::PointerDown});
  g.input.At(g.rt().frame() + 1, {engine::InputEvent::Kind::PointerUp});
  EXPECT_EQ(g.Angles(2), (std::vector<float>{-45, -45}));
}

// The stop counts scaled time: 2 s last 120 frames at scale 1 and 240 at scale 0.5.
TEST(Player, AnObstacleStopLastsTwoSecondsOfGameTimeAndAnotherContactDoesNotLengthenIt) {
  for (float scale : {1.0f, 0.5f}) {
    Knife g;
    engine::LogCapture log;
    engine::Time::SetTimeScale(scale);
    g.Publish(NameManage::GameStart);
    g.HoldPointer();
    g.Frames(2);
    PlayerController::Instance().CannotAttack();
    EXPECT_TRUE(log.Contains("攻击到障碍物，停止攻击两秒"));
    EXPECT_EQ(g.k().Angle(), -45.0f);
    const double start = engine::Time::time();
    int frames = 0;
    // The limit of 1000 frames is far above the 240 expected, so a stop that never ends fails the
    // checks below instead of hanging the test.
    while (g.k().Stopped() && frames < 1000) {
      g.Frames(1);
      ++frames;
      EXPECT_EQ(g.k().Angle(), -45.0f);
      if (frames == 30) PlayerController::Instance().CannotAttack();  // a second contact half a second in
    }
    // The stop can end only on a frame, hence the tolerance of one frame. Had the second contact
    // restarted the count, scale 1 would give 30 + 120 = 150 frames, or 2.5 s, and fail here.
    EXPECT_NEAR(engine::Time::time() - start, 2.0, 1.0 / 60.0 + 1e-6) << scale;
    EXPECT_NEAR(frames, 2.0 / scale * 60.0, 1.0) << scale;
    // Once the stop is over the time left reads the full two seconds again, ready for the next
    // one.
    EXPECT_EQ(g.k().StopTimeLeft(), 2.0f);
    g.Frames(1);
    EXPECT_GT(g.k().Angle(), -45.0f);  // still held: the chop resumes at once
  }
}

// Letting go ends the attack but not the stop: Attacking() turns false while Stopped() stays true.
TEST(Player, ReleaseDuringAStopAlsoSnapsToRest) {
  Knife g;
  g.Publish(NameManage::GameStart);
  g.HoldPointer();
  g.Frames(2);
  PlayerController::Instance().CannotAttack();
  g.ReleasePointer();
  g.Frames(1);
  EXPECT_EQ(g.k().Angle(), -45.0f);
  EXPECT_FALSE(g.k().Attacking());
  EXPECT_TRUE(g.k().Stopped());
}

TEST(Player, KeysSAndASwitchModelsMakingEachOnce) {
  Knife g;
  // A reference, so the size checks below see models added later.
  const auto& models = g.k().knifesDic;
  ASSERT_EQ(models.size(), 1u);
  engine::SceneObject* one = models.at("1").Get();
  EXPECT_TRUE(one->activeInHierarchy());
  EXPECT_EQ(one->transform().parent(), &g.k().transform());
  EXPECT_EQ(one->transform().localPosition, glm::vec3(0.0f));

  g.input.PressKey(g.rt().frame() + 1, engine::Key::A);
  g.Frames(2);
  ASSERT_EQ(models.size(), 2u);
  engine::SceneObject* two = models.at("2").Get();
  EXPECT_TRUE(two->activeInHierarchy());
  EXPECT_FALSE(one->activeInHierarchy());

  g.input.PressKey(g.rt().frame() + 1, engine::Key::S);
  g.Frames(2);
  EXPECT_EQ(models.size(), 2u);
  // The same pointer as before the switch shows that the first model was hidden and shown again,
  // not made anew.
  EXPECT_EQ(models.at("1").Get(), one);
  EXPECT_TRUE(one->activeInHierarchy());
  EXPECT_FALSE(two->activeInHierarchy());
  PlayerController::Instance().SelectKnife("1");  // the one shown: nothing changes
  EXPECT_TRUE(one->activeInHierarchy());
  EXPECT_EQ(models.size(), 2u);
}

TEST(PlayerComponent, RestartButtonBindsOnlyAButton) {
  game::RegisterAll();
  engine::Runtime rt;
  // Builds the same tree each time except for the type of the child's second component, so the two
  // outcomes below can differ only through what the reference finds on "Widget".
  const auto tree = [](const char* widget) {
    return nlohmann::json::parse(std::string(R"({"name": "PlayerUI",
        "components": [{"type": "PlayerComponent", "ReStartBtn_But": {"ref": "Widget"}}],
        "children": [{"name": "Widget", "components": [{"type": "RectTransform"}, {"type": ")") +
                                 widget + R"("}]}]})");
  };
  auto good = engine::Template::FromJson(tree("Button"), "player_ui.prefab.json", nullptr);
  engine::SceneObject* ui = engine::Instantiate(*good);
  const PlayerComponent* player = ui->GetComponent<PlayerComponent>();
  ASSERT_TRUE(player && player->ReStartBtn_But);
  EXPECT_EQ(player->ReStartBtn_But->gameObject().name, "Widget");
  // A text where the button should be is refused when the template is read, naming the field.
  try {
    // Reading alone must throw. Nothing is instantiated here, and the failure line below is
    // reached only if the text was accepted.
    engine::Template::FromJson(tree("Text"), "player_ui.prefab.json", nullptr);
    ADD_FAILURE() << "a text was taken for the restart button";
  } catch (const engine::LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("names no component"), std::string::npos) << e.what();
  }
}

}  // namespace
