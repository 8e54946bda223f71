// Track objects against the knife with real physics: fruit pieces come loose, score and splash
// once; obstacles stop the chop; the finish object ends the level once; and the content's
// geometry keeps the game playable.
#include <gtest/gtest.h>

#include <set>

#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"
#include "game/actors/enemy.h"
#include "game/actors/enemy_collision.h"
#include "game/actors/finish_enemy.h"
#include "game/actors/particle_base.h"
#include "game/actors/particle_controller.h"
#include "game/actors/player.h"
#include "game/actors/track_layers.h"
#include "game/core/name_manage.h"
#include "game/level/level_controller.h"
#include "tests/game/level/game_fixture.h"

using namespace game;
using game_testing::GameFixture;
using game_testing::LevelRow;
using game_testing::Uniform;

namespace {

std::vector<EnemyCollision*> Pieces(engine::SceneObject& fruit) {
  std::vector<EnemyCollision*> out;
  for (const auto& h : fruit.GetComponent<Enemy>()->child) out.push_back(h.Get());
  return out;
}
engine::SceneObject& Slot(GameFixture& g, int i) {
  return *g.track().FruitsOnTrack().at(i).Get();
}
int DeadPieces(GameFixture& g) {
  int dead = 0;
  for (const auto& [slot, fruit] : g.track().FruitsOnTrack())
    for (EnemyCollision* p : Pieces(*fruit.Get())) dead += p->IsDead;
  return dead;
}
int EffectsInUse() {
  int n = 0;
  for (int k = 0; k < static_cast<int>(ParticleController::Instance().EffectCount()); ++k)
    n += ParticleController::Instance().Effect(k)->IsUse;
  return n;
}

TEST(EnemyCollision, APieceUnderTheSwingingBladeScoresSplashesAndFallsAwayOnce) {
  GameFixture g({Uniform(0, 20)});
  g.StartGame();
  g.Publish(NameManage::GameStart);
  g.HoldPointer();
  ASSERT_TRUE(g.RunUntilEvent("score"));
  engine::SceneObject& fruit = Slot(g, 0);
  EnemyCollision* hit = nullptr;
  for (EnemyCollision* p : Pieces(fruit))
    if (p->IsDead) hit = p;
  ASSERT_NE(hit, nullptr);
  const int scores = g.Count("score");  // one step may knock more than one piece loose
  EXPECT_EQ(scores, DeadPieces(g));
  EXPECT_EQ(EffectsInUse(), scores);
  engine::Rigidbody* body = hit->GetComponent<engine::Rigidbody>();
  EXPECT_FALSE(body->isKinematic);
  EXPECT_TRUE(body->useGravity);

  const glm::vec3 at = hit->transform().position();
  g.ReleasePointer();
  g.Frames(20);  // the knife keeps overlapping for a while, the loose piece falls
  // Each score is a piece knocked loose for the first time, with its splash (a piece or two more
  // may go in the frame before the release lifts the blade).
  EXPECT_LE(g.Count("score"), scores + 2);
  EXPECT_EQ(g.Count("score"), DeadPieces(g));
  EXPECT_EQ(EffectsInUse(), g.Count("score"));
  const glm::vec3 now = hit->transform().position();
  EXPECT_LT(now.y, at.y - 0.5f);
  EXPECT_LT(now.z, at.z - 1.0f);  // backward, behind the knife
  EXPECT_LT(now.z, g.knife()->transform().position().z);
}

TEST(EnemyCollision, ReenteringAHitPieceDoesNothingUntilItsFruitIsReset) {
  GameFixture g({Uniform(0, 20)});
  g.StartGame();
  g.Publish(NameManage::GameStart);
  g.HoldPointer();
  ASSERT_TRUE(g.RunUntilEvent("score"));
  g.ReleasePointer();
  g.Frames(1);
  EnemyCollision* hit = nullptr;
  for (EnemyCollision* p : Pieces(Slot(g, 0)))
    if (p->IsDead) hit = p;
  ASSERT_NE(hit, nullptr);
  // Held still out of reach, then brought back under the chopping blade: a new contact.
  engine::Rigidbody* body = hit->GetComponent<engine::Rigidbody>();
  body->isKinematic = true;
  body->useGravity = false;
  hit->transform().SetPosition({0.0f, 0.6f, 30.0f});
  g.Frames(3);
  const int scores = g.Count("score");
  const size_t effects = ParticleController::Instance().EffectCount();
  Slot(g, 0).transform().localPosition.z = 1000.0f;  // the rest of the fruit out of the way
  hit->transform().SetPosition({0.0f, 0.6f, 0.0f});
  g.HoldPointer();
  g.Frames(12);
  EXPECT_EQ(g.Count("score"), scores);
  EXPECT_EQ(ParticleController::Instance().EffectCount(), effects);
  EXPECT_TRUE(body->isKinematic);  // not knocked loose again
}

TEST(EnemyCollision, EveryScoreIsOneNewDeadPieceAndOneSplash) {
  GameFixture g({Uniform(4, 25)});
  g.StartGame();
  g.Publish(NameManage::GameStart);
  g.HoldPointer();
  g.Frames(90);  // 1.5 s of chopping: nothing has been recycled or handed back yet
  EXPECT_GT(g.Count("score"), 3);
  EXPECT_EQ(g.Count("score"), DeadPieces(g));
  EXPECT_EQ(g.Count("score"), EffectsInUse());
  EXPECT_EQ(g.Count("recycle"), 0);
}

TEST(Enemy, ARecycledFruitGetsItsLoosePiecesBackInPlace) {
  GameFixture g({Uniform(0, 25)});
  g.StartGame();
  engine::SceneObject& fruit = Slot(g, 0);
  std::vector<glm::vec3> poses;
  for (EnemyCollision* p : Pieces(fruit)) poses.push_back(p->transform().localPosition);
  g.Publish(NameManage::GameStart);
  g.HoldPointer();
  ASSERT_TRUE(g.RunUntil([&] { return DeadPieces(g) >= 2; }));
  g.ReleasePointer();
  ASSERT_TRUE(g.RunUntilEvent("recycle"));
  EXPECT_EQ(g.Events("recycle")[0]["slot"], 0);
  const std::vector<EnemyCollision*> pieces = Pieces(fruit);
  ASSERT_EQ(pieces.size(), poses.size());
  ASSERT_EQ(pieces.size(), 5u);
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_FALSE(pieces[i]->IsDead) << i;
    EXPECT_EQ(pieces[i]->transform().localPosition, poses[i]) << i;
    EXPECT_TRUE(pieces[i]->GetComponent<engine::Rigidbody>()->isKinematic) << i;
    EXPECT_FALSE(pieces[i]->GetComponent<engine::Rigidbody>()->useGravity) << i;
  }
}

TEST(EnemyCollision, HitsCountWhileTheTrackStandsStill) {
  GameFixture g({Uniform(0, 20)});
  g.StartGame();
  Slot(g, 0).transform().localPosition.z = 0.0f;             // under the knife, the level not running
  g.input.PressKey(g.rt().frame() + 1, engine::Key::Space);  // the knife may chop
  g.HoldPointer();
  ASSERT_TRUE(g.RunUntilEvent("score", "", 60));
  EXPECT_FALSE(LevelController::Instance().GetIsStart());
  EXPECT_EQ(Slot(g, 0).transform().localPosition.z, 0.0f);
}

TEST(EnemyObstacle, EveryEntryOfTheKnifeLogsAndStopsTheChop) {
  GameFixture g({LevelRow{1, 10, {"-1:1", "0:19"}}});
  engine::LogCapture log;
  g.StartGame();
  g.Publish(NameManage::GameStart);
  g.HoldPointer();
  ASSERT_TRUE(g.RunUntil([&] { return g.knife()->Stopped(); }));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "切到木板啦"));
  EXPECT_EQ(g.knife()->Angle(), -45.0f);

  // Back in front of the knife and through it again, while the stop runs: a second entry.
  engine::SceneObject& board = *g.track().ObstaclesOnTrack().at(0).Get();
  board.transform().localPosition.z = 30.0f;
  g.Frames(2);
  g.knife()->transform().SetLocalEulerAngles({0, 0, 0});  // the blade down, as if chopping
  board.transform().localPosition.z = 0.0f;
  const float left = g.knife()->StopTimeLeft();
  log.Clear();
  g.Frames(2);
  EXPECT_TRUE(log.Contains("切到木板啦"));
  EXPECT_TRUE(log.Contains("攻击到障碍物，停止攻击两秒"));
  EXPECT_LT(g.knife()->StopTimeLeft(), left);  // not lengthened
}

TEST(FinishEnemy, TheKnifeEndsTheLevelOnceUntilResetInit) {
  GameFixture g({Uniform(0, 20)});
  g.StartGame();
  g.Publish(NameManage::GameStart);
  ASSERT_TRUE(g.RunUntilEvent("publish", "EndGame", 4000));
  FinishEnemy& finish = *g.track().finishEnemy.Get();
  EXPECT_TRUE(finish.Finished());
  EXPECT_FALSE(finish.IsMove);
  const float z = finish.transform().localPosition.z;
  g.Frames(10);
  EXPECT_EQ(finish.transform().localPosition.z, z);  // stopped where the knife met it

  // Out of reach and back: a new entry, but no second "EndGame".
  finish.transform().localPosition.z = 40.0f;
  g.Frames(2);
  finish.transform().localPosition.z = z;
  g.Frames(3);
  EXPECT_EQ(g.Count("publish", "EndGame"), 1);

  finish.ResetInit();
  g.Frames(2);
  finish.transform().localPosition = glm::vec3(0.0f, 0.0f, z);
  g.Frames(3);
  EXPECT_EQ(g.Count("publish", "EndGame"), 2);
}

// The content's geometry: the resting blade clears every fruit and obstacle yet meets the finish
// gate; the swinging blade cuts the fruit and meets the obstacles.
TEST(Content, TheRestingKnifeClearsTheTrackAndEveryLevelEndsWithoutAChop) {
  GameFixture g(
      {LevelRow{1, 10, {"0:2", "-1:1", "1:2", "-1:1", "2:2", "-1:1", "3:2", "-1:1", "4:2", "-1:2", "0:6"}}});
  engine::LogCapture log;
  g.StartGame();
  g.Publish(NameManage::GameStart);
  ASSERT_TRUE(g.RunUntilEvent("publish", "EndGame", 4000));
  // The gate ends the level with the last slots still between the knife and their hand-back
  // past -20: a slot has passed the knife once it is handed back or behind the blade.
  constexpr int kSlots = 21;
  const float knifeZ = g.knife()->transform().position().z;
  std::set<int> passed;
  for (const auto& e : g.Events("recycle")) passed.insert(e["slot"].get<int>());
  for (const auto* onTrack : {&g.track().FruitsOnTrack(), &g.track().ObstaclesOnTrack()})
    for (const auto& [slot, object] : *onTrack)
      if (slot < kSlots && object.Get() && object.Get()->transform().position().z < knifeZ) passed.insert(slot);
  EXPECT_EQ(passed.size(), size_t(kSlots)) << "every slot passed the knife";
  EXPECT_EQ(g.Count("score"), 0);
  EXPECT_FALSE(log.Contains("切到木板啦"));
}

TEST(Content, TheSwingingKnifeCutsEveryKindOfFruitAndMeetsTheObstacles) {
  // Six frames make one chop and five physics steps, so one pose of every chop is never seen by
  // the physics: whichever it is, every fruit is still cut.
  for (int phase = 0; phase < 6; ++phase) {
    GameFixture g({LevelRow{1, 10, {"0:1", "1:1", "2:1", "3:1", "4:1", "-1:1", "0:14"}}});
    engine::LogCapture log;
    g.StartGame();
    g.Frames(phase);
    g.Publish(NameManage::GameStart);
    g.HoldPointer();
    std::set<int> cut;  // slots with a loose piece, seen before they pass the recycle line
    ASSERT_TRUE(g.RunUntil(
        [&] {
          for (const auto& [slot, fruit] : g.track().FruitsOnTrack())
            for (EnemyCollision* p : Pieces(*fruit.Get()))
              if (p->IsDead) cut.insert(slot);
          return g.knife()->Stopped();
        },
        600))
        << phase;
    EXPECT_TRUE(log.Contains("切到木板啦")) << phase;
    EXPECT_EQ(cut, (std::set<int>{0, 1, 2, 3, 4})) << phase;
  }
}

}  // namespace

namespace {

TEST(Content, TrackObjectsAreOnALayerThatMeetsOnlyTheKnife) {
  GameFixture g({LevelRow{1, 10, {"-1:1", "0:1", "1:1", "2:1", "3:1", "4:1", "0:14"}}});
  g.StartGame();
  for (int layer = 0; layer < 32; ++layer) {
    EXPECT_EQ(engine::Physics::GetIgnoreLayerCollision(TrackLayers::Track, layer), layer != TrackLayers::Knife) << layer;
    EXPECT_EQ(engine::Physics::GetIgnoreLayerCollision(TrackLayers::Knife, layer), layer != TrackLayers::Track) << layer;
  }
  int track = 0, knife = 0;
  for (engine::Collider* c : g.rt().FindObjectsOfType<engine::Collider>(true)) {
    const engine::SceneObject& o = c->gameObject();
    if (o.GetComponentInParent<EnemyBase>(true)) {
      EXPECT_EQ(o.layer, TrackLayers::Track) << o.name;
      EXPECT_TRUE(c->isTrigger) << o.name;
      ++track;
    } else if (o.GetComponent<Player>()) {
      EXPECT_EQ(o.layer, TrackLayers::Knife);
      ++knife;
    } else {
      ADD_FAILURE() << "a collider on " << o.name;
    }
  }
  EXPECT_EQ(knife, 1);
  EXPECT_GT(track, 20 * 5);
}

}  // namespace
