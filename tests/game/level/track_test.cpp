// The track generator on the shipped content: where slots are laid out, which objects are reused,
// when the finish object comes, and the restart sweep.
#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"
#include <fstream>
#include <functional>

#include "engine/render/mesh_renderer.h"
#include "game/actors/enemy.h"
#include "game/actors/enemy_collision.h"
#include "game/actors/finish_enemy.h"
#include "game/core/name_manage.h"
#include "game/level/level_controller.h"
#include "game/core/level_facts.h"
#include "tests/game/level/game_fixture.h"

using namespace game;
using game_testing::GameFixture;
using game_testing::LevelRow;
using game_testing::Uniform;

namespace {

engine::SceneObject* Slot(LevelModule& track, int index) {
  auto fruit = track.FruitsOnTrack().find(index);
  if (fruit != track.FruitsOnTrack().end()) return fruit->second.Get();
  auto obstacle = track.ObstaclesOnTrack().find(index);
  return obstacle != track.ObstaclesOnTrack().end() ? obstacle->second.Get() : nullptr;
}
float Z(const engine::SceneObject* o) {
  return o->transform().localPosition.z;
}
float Length(const engine::SceneObject* o) {
  return o->GetComponent<EnemyBase>()->Distance;
}
FinishEnemy& Finish(LevelModule& track) {
  return *track.finishEnemy.Get();
}

// A started game on the given rows, the first lay-out done.
struct Track : GameFixture {
  explicit Track(std::vector<LevelRow> rows) : GameFixture(rows) {
    StartGame();
  }
  LevelModule& t() { return track(); }
};

TEST(LevelModule, LaysOutTwentySlotsSixUnitsApartFromTheFirstObjectsNearEnd) {
  Track g({LevelRow{1, 10, {"0:3", "3:2", "-1:1", "1:3", "4:3", "2:8"}}});
  ASSERT_EQ(g.Count("place"), 20);
  EXPECT_EQ(g.t().TargetFisnishIndex, 20);
  float end = 0.0f;  // far end of the previous object; the first object's clone stood parked
  for (int i = 0; i < 20; ++i) {
    const engine::SceneObject* o = Slot(g.t(), i);
    ASSERT_NE(o, nullptr) << i;
    EXPECT_EQ(o->name, std::to_string(i));
    EXPECT_EQ(o->GetComponent<EnemyBase>()->Id, i);
    EXPECT_TRUE(o->GetComponent<EnemyBase>()->IsUse);
    EXPECT_NEAR(Z(o), end + 6.0f + Length(o) * 0.5f, 1e-3f) << i;
    EXPECT_EQ(o->transform().localPosition.x, 0.0f);
    end = Z(o) + Length(o) * 0.5f;
    EXPECT_EQ(g.Events("place")[static_cast<size_t>(i)]["slot"], i);
  }
  EXPECT_EQ(g.Events("place")[5]["kind"], "obstacle");
  EXPECT_TRUE(g.Events("place")[5]["model"].is_null());
  EXPECT_EQ(g.Events("place")[3]["model"], 3);
  EXPECT_EQ(Finish(g.t()).transform().localPosition, glm::vec3(1000, 1000, 10000));
}

TEST(LevelModule, ALevelOfTwentySlotsPlacesTheFinishBehindTheLastAtTheFirstRecycle) {
  Track g({Uniform(0, 20)});
  EXPECT_FALSE(Finish(g.t()).IsMove);
  LevelController::Instance().RecycleFood(0);
  const engine::SceneObject* last = Slot(g.t(), 19);
  EXPECT_NEAR(Finish(g.t()).transform().localPosition.z, Z(last) + Length(last) * 0.5f + 6.0f + 0.15f, 1e-3f);
  EXPECT_TRUE(Finish(g.t()).IsMove);
  EXPECT_EQ(g.Events("place").back()["kind"], "finish");
  EXPECT_EQ(g.Events("place").back()["slot"], 20);
  EXPECT_EQ(g.Events("recycle").back()["slot"], 0);
}

TEST(LevelModule, AfterTheFinishEveryRecycleMovesItBehindTheLastSlotThenToSixAndAHalfLength) {
  Track g({Uniform(0, 20)});
  LevelController& level = LevelController::Instance();
  level.RecycleFood(0);
  Finish(g.t()).transform().localPosition.z = 500.0f;  // wherever it has travelled to
  level.RecycleFood(1);
  const engine::SceneObject* last = Slot(g.t(), 19);
  EXPECT_NEAR(Finish(g.t()).transform().localPosition.z, Z(last) + Length(last) * 0.5f + 6.15f, 1e-3f);
  for (int i = 2; i < 20; ++i) level.RecycleFood(i);
  EXPECT_NEAR(Finish(g.t()).transform().localPosition.z, 6.15f, 1e-4f);
  EXPECT_EQ(g.t().ProcessIndex(), 19);
}

TEST(LevelModule, ALevelOfNineteenSlotsPlacesTheFinishInTheLayOutAndParksItAgainOnRestart) {
  Track g({Uniform(0, 19)});
  const auto finishes = g.Events("place");
  ASSERT_EQ(finishes.size(), 20u);
  EXPECT_EQ(finishes.back()["kind"], "finish");
  EXPECT_EQ(finishes.back()["slot"], 19);
  EXPECT_TRUE(Finish(g.t()).IsMove);

  g.Publish("ReStartGame");
  EXPECT_EQ(Finish(g.t()).transform().localPosition, glm::vec3(1000, 1000, 10000));
  EXPECT_FALSE(Finish(g.t()).IsMove);
  EXPECT_EQ(g.t().FruitsOnTrack().size(), 19u);
  LevelController::Instance().RecycleFood(0);
  EXPECT_TRUE(Finish(g.t()).IsMove);
  EXPECT_LT(Finish(g.t()).transform().localPosition.z, 1000.0f);
}

TEST(LevelModule, AModelsQueueIsReusedInRecycleOrderAndNewClonesComeOnlyWhenItIsEmpty) {
  Track g({LevelRow{1, 10, {"2:3", "0:17", "2:3"}}});
  engine::SceneObject* clones[3];
  for (int i = 0; i < 3; ++i) clones[i] = Slot(g.t(), i);
  const engine::SceneObject* source = g.rt().FindObject("Food_3");
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(clones[i], source);
    for (int j = 0; j < i; ++j) EXPECT_NE(clones[i], clones[j]);
    EXPECT_EQ(clones[i]->GetComponent<EnemyBase>()->Type, EnemyType::Pepper);
  }
  for (int i = 0; i < 3; ++i) {
    LevelController::Instance().RecycleFood(i);
    EXPECT_EQ(Slot(g.t(), 20 + i), clones[i]) << i;
    EXPECT_EQ(clones[i]->name, std::to_string(20 + i));
  }
  EXPECT_EQ(g.t().QueuedFruitCount(2), 0u);
  EXPECT_EQ(g.t().QueuedFruitCount(0), 0u);
}

TEST(LevelModule, TypeIdsFourAndUpAllPlayTheFifthTemplate) {
  Track g({LevelRow{1, 10, {"4:1", "5:1", "9:1", "0:17"}}});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.t().FruitModels().at(i), 4) << i;
    EXPECT_EQ(g.Events("place")[static_cast<size_t>(i)]["model"], 4);
    EXPECT_EQ(Slot(g.t(), i)->GetComponent<EnemyBase>()->Type, EnemyType::Orange);
  }
}

// A kind added as the docs say: its row in the fruit table, its template and the scene's object
// for it. The track plays it under its model number, its pieces splash in the table's juice
// colour, its kind name reads through the table, and a hit squishes with its own sound.
TEST(LevelModule, ASixthFruitKindPlaysFromItsRowItsTemplateAndItsSceneObject) {
  GameFixture g({LevelRow{1, 10, {"5:19", "0:1"}}});
  const auto edit = [](const std::filesystem::path& file, const std::function<void(nlohmann::json&)>& f) {
    nlohmann::json j = nlohmann::json::parse(std::ifstream(file));
    f(j);
    std::ofstream(file, std::ios::trunc) << j.dump(1);
  };
  const glm::vec4 juice(0.45f, 0.75f, 0.15f, 1.0f);
  edit(g.package / "resources/ConfigAsset/FruitValue.json", [&](nlohmann::json& t) {
    nlohmann::json kiwi = t["param"][0];
    kiwi.update({{"Type", 5}, {"FruitName", "Kiwi"}, {"FruitID", 6}, {"Model", "kiwi"},
                 {"JuiceColor", {juice.r, juice.g, juice.b, juice.a}}, {"SquishPitch", 410}});
    t["param"].push_back(kiwi);
  });
  std::filesystem::copy_file(g.package / "resources/Prefab/Fruit/Apple.prefab.json",
                             g.package / "resources/Prefab/Fruit/Kiwi.prefab.json");
  edit(g.package / "resources/Prefab/Fruit/Kiwi.prefab.json", [](nlohmann::json& t) {
    t["name"] = "Kiwi";
    t["components"][0]["Type"] = "Kiwi";
  });
  edit(g.package / "scenes/main.scene.json", [](nlohmann::json& s) {
    s["objects"].push_back({{"prefab", "Prefab/Fruit/Kiwi"}, {"name", "Food_6"},
                            {"transform", {{"position", {1000, 1000, 1000}}}}});
  });
  g.StartGame();
  ASSERT_EQ(g.track().LastModel(), 5);
  ASSERT_EQ(g.Count("place"), 20);
  for (size_t i = 0; i < 19; ++i) EXPECT_EQ(g.Events("place")[i]["model"], 5) << i;
  engine::SceneObject* first = Slot(g.track(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetComponent<EnemyBase>()->Type, static_cast<EnemyType>(6));
  std::vector<EnemyCollision*> pieces;
  first->GetComponentsInChildren<EnemyCollision>(pieces);
  ASSERT_FALSE(pieces.empty());
  for (EnemyCollision* piece : pieces) EXPECT_EQ(piece->ParColor, juice);

  g.Publish("GameStart");
  g.HoldPointer();
  const auto squished = [&] {
    for (const nlohmann::json& e : g.Events("sound"))
      if (e["name"] == "squish_kiwi") return true;
    return false;
  };
  EXPECT_TRUE(g.RunUntil(squished, 900)) << "no squish_kiwi among " << g.Count("sound") << " sounds";
}

// Iron plates (slot type -2) come from their own template and wait in their own queue: a board
// taken back is never handed out as iron, nor an iron plate as a board.
TEST(LevelModule, IronPlatesHaveTheirOwnTemplateAndQueue) {
  Track g({LevelRow{1, 10, {"-1:1", "-2:1", "0:18", "-2:1", "-1:1"}}});
  engine::SceneObject* board = Slot(g.t(), 0);
  engine::SceneObject* iron = Slot(g.t(), 1);
  ASSERT_TRUE(board && iron);
  EXPECT_EQ(board->GetComponent<EnemyBase>()->Type, EnemyType::Board);
  EXPECT_EQ(iron->GetComponent<EnemyBase>()->Type, EnemyType::Iron);
  const auto places = g.Events("place");
  EXPECT_EQ(places[0]["obstacle"], "board");
  EXPECT_EQ(places[1]["obstacle"], "iron");
  EXPECT_FALSE(places[2].contains("obstacle"));
  EXPECT_EQ(places[0]["speed"], 12.0);
  LevelController::Instance().RecycleFood(0);  // the board back; slot 20 is iron: a new plate
  EXPECT_EQ(g.t().QueuedObstacleCount(), 1u);
  EXPECT_EQ(g.t().QueuedIronCount(), 0u);
  engine::SceneObject* second = Slot(g.t(), 20);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, board);
  EXPECT_EQ(second->GetComponent<EnemyBase>()->Type, EnemyType::Iron);
  LevelController::Instance().RecycleFood(1);  // the iron back; slot 21 is a board: the queued one
  EXPECT_EQ(Slot(g.t(), 21), board);
  EXPECT_EQ(g.t().QueuedIronCount(), 1u);
  EXPECT_EQ(g.t().QueuedObstacleCount(), 0u);
}

TEST(LevelModule, ObstaclesComeFromTheTemplatePathAndAreReused) {
  Track g({LevelRow{1, 10, {"-1:1", "0:19", "-1:1"}}});
  engine::SceneObject* board = Slot(g.t(), 0);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(g.t().ObstaclesOnTrack().count(0), 1u);
  EXPECT_EQ(board->GetComponent<EnemyBase>()->Type, EnemyType::Board);
  EXPECT_EQ(board->transform().parent(), &g.t().Parent()->transform());
  LevelController::Instance().RecycleFood(0);  // refills slot 20, an obstacle: the same board
  EXPECT_EQ(Slot(g.t(), 20), board);
  EXPECT_EQ(g.t().QueuedObstacleCount(), 0u);
}

TEST(LevelModule, ObjectsMoveOnlyInUseWhileTheLevelRunsAndAreRecycledAtMinusTwenty) {
  Track g({LevelRow{1, 10, {"0:20", "1:10"}}});  // slot 20 is another model: a recycled fruit stays parked
  engine::SceneObject* first = Slot(g.t(), 0);
  const float z0 = Z(first);
  g.Frames(5);
  EXPECT_EQ(Z(first), z0);  // the level has not started
  g.Publish(NameManage::GameStart);
  g.Frames(6);  // 0.1 s at 12 units per second
  EXPECT_NEAR(Z(first), z0 - 1.2f, 1e-3f);

  // The recycle line is inclusive: with the clock stopped, z = -20 is handed back, -19.999 is not.
  engine::Time::SetTimeScale(0.0f);
  engine::SceneObject* second = Slot(g.t(), 1);
  second->transform().localPosition.z = -19.999f;
  g.Frames(1);
  EXPECT_EQ(Slot(g.t(), 1), second);
  second->transform().localPosition.z = -20.0f;
  g.Frames(1);
  EXPECT_EQ(Slot(g.t(), 1), nullptr);
  EXPECT_EQ(second->transform().localPosition, glm::vec3(1000, 1000, 1000));
  EXPECT_FALSE(second->GetComponent<EnemyBase>()->IsUse);
  EXPECT_EQ(g.Events("recycle").back()["slot"], 1);
  EXPECT_EQ(g.t().RecycleIndex, 1);

  // A parked object never moves, whatever the flag says.
  engine::Time::SetTimeScale(1.0f);
  g.Frames(3);
  EXPECT_EQ(second->transform().localPosition, glm::vec3(1000, 1000, 1000));
}

// The objects a restart sweeps off the track wait, still, in their queues: one left moving from
// its parked spot would reach the knife a minute later and hand back a slot by then another
// object's (its pieces counted as missed, the other object parked mid-level).
TEST(LevelModule, ObjectsSweptByARestartStayParkedInTheirQueue) {
  Track g({Uniform(0, 20), Uniform(1, 24)});
  g.Publish(NameManage::GameStart);
  ASSERT_TRUE(g.RunUntilEvent("publish", "EndGame", 4000));
  g.Publish(NameManage::ReStartGame);  // level 2 plays model 1 only: the apples stay queued
  ASSERT_GT(g.t().QueuedFruitCount(0), 0u);
  std::vector<Enemy*> queued;
  for (Enemy* fruit : g.rt().FindObjectsOfType<Enemy>())
    if (fruit->Type == EnemyType::Apple && fruit->gameObject().name != "Food_1") queued.push_back(fruit);
  ASSERT_FALSE(queued.empty());
  const int recycles = g.Count("recycle");
  g.Frames(300);
  for (const Enemy* fruit : queued) {
    EXPECT_FALSE(fruit->IsUse) << fruit->gameObject().name;
    EXPECT_EQ(fruit->transform().localPosition, glm::vec3(1000, 1000, 1000)) << fruit->gameObject().name;
  }
  (void)recycles;
  EXPECT_EQ(g.t().QueuedFruitCount(0), queued.size());
}

TEST(LevelModule, RestartSweepsFromTheLastRecycledSlotAndLaysTheLevelOutAgain) {
  Track g({Uniform(0, 20), Uniform(1, 24)});
  g.Publish(NameManage::GameStart);
  ASSERT_TRUE(g.RunUntilEvent("publish", "EndGame", 4000));  // nobody chops: the finish ends it
  const int recycled = g.t().RecycleIndex;
  const size_t onTrack = g.t().FruitsOnTrack().size();
  EXPECT_GT(onTrack, 0u);
  const int recyclesBefore = g.Count("recycle");

  g.Publish(NameManage::ReStartGame);
  // Every slot still on the track was swept, then level 2 (24 slots of type 1) laid out again.
  EXPECT_EQ(g.Count("recycle") - recyclesBefore, static_cast<int>(onTrack));
  EXPECT_GT(g.Events("recycle")[static_cast<size_t>(recyclesBefore)]["slot"].get<int>(), recycled);
  EXPECT_EQ(g.t().TargetFisnishIndex, 24);
  EXPECT_EQ(g.t().FruitsOnTrack().size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(g.t().FruitModels().at(i), 1);
  EXPECT_EQ(g.t().CurScore, 0);
  EXPECT_EQ(Finish(g.t()).transform().localPosition, glm::vec3(1000, 1000, 10000));
  EXPECT_FALSE(Finish(g.t()).Finished());
  EXPECT_TRUE(LevelController::Instance().GetIsStart());  // the track moves before the next touch
  EXPECT_NEAR(Z(Slot(g.t(), 0)), 6.0f + Length(Slot(g.t(), 0)) * 0.5f, 1e-3f);
}

// A placement that fails leaves its slot at the front of the list and nothing registered, the
// failure is remembered as a level that cannot be laid out, and the rest of the start-up runs.
TEST(LevelModule, ASlotWithNoTemplateStaysInTheListAndTheKnifeIsStillMade) {
  GameFixture g({LevelRow{1, 10, {"1:3", "-3:1", "1:26"}}});
  engine::LogCapture log;
  g.Start();
  LevelController& level = LevelController::Instance();
  ASSERT_TRUE(g.RunUntil([&] { return !level.LayoutError().empty(); }, 600));
  g.Frames(1);
  EXPECT_NE(level.LayoutError().find("type id -3"), std::string::npos) << level.LayoutError();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "cannot be laid out"));
  // The run is asked to stop with that error (the game binary exits with "error").
  EXPECT_EQ(g.rt().stopError(), level.LayoutError());
  ASSERT_EQ(level.list.size(), 27u);
  EXPECT_EQ(level.list.front().GetTypeId(), -3);
  EXPECT_EQ(g.track().ProcessIndex(), 2);
  EXPECT_EQ(g.track().FruitsOnTrack().size(), 3u);
  EXPECT_NE(g.knife(), nullptr);  // the player step ran after the level's failure
}

TEST(LevelModule, ATemplateWithoutItsTrackRecordIsRefusedBeforeAnythingIsTaken) {
  Track g({LevelRow{1, 10, {"1:20", "2:10"}}});
  LevelController& level = LevelController::Instance();
  engine::SceneObject* pepper = g.rt().FindObject("Food_3");  // model 2's template, never cloned yet
  ASSERT_NE(pepper, nullptr);
  engine::Destroy(pepper->GetComponent<EnemyBase>());
  g.Frames(1);
  ASSERT_TRUE(level.LayoutError().empty());
  engine::LogCapture log;
  g.Publish(NameManage::GameStart);
  ASSERT_TRUE(g.RunUntilEvent("recycle"));  // slot 0 passed the knife; slot 20 cannot follow
  EXPECT_NE(level.LayoutError().find("has no EnemyBase"), std::string::npos) << level.LayoutError();
  EXPECT_EQ(g.rt().stopError(), level.LayoutError());
  ASSERT_EQ(level.list.size(), 10u);
  EXPECT_EQ(level.list.front().GetTypeId(), 2);
  EXPECT_EQ(g.track().FruitsOnTrack().count(20), 0u);
  EXPECT_EQ(g.track().FruitModels().count(20), 0u);
  EXPECT_EQ(g.track().ProcessIndex(), 19);
  EXPECT_EQ(g.rt().FindObject("20"), nullptr);  // no clone left behind
}

}  // namespace

namespace {

// A bonus level, past the table: fruit only, the track turns gold and the battle page is told;
// the next level is an ordinary one again.
TEST(LevelModule, ABonusLevelHasNoObstaclesAGoldenTrackAndSaysSo) {
  GameFixture g({Uniform(0, 20)});
  std::filesystem::create_directories(g.data);
  std::ofstream(g.data / "prefs.json") << R"({"CurLevel": 15})";
  g.StartGame();
  const auto starts = g.Events("level_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["level"], 15);
  EXPECT_EQ(starts[0]["bonus"], true);
  EXPECT_EQ(starts[0]["obstacles"], 0);
  EXPECT_TRUE(g.track().IsBonus());
  EXPECT_TRUE(g.track().ObstaclesOnTrack().empty());
  engine::SceneObject* track = g.rt().FindObject("Track");
  ASSERT_NE(track, nullptr);
  const auto gold = track->GetComponent<engine::MeshRenderer>()->materials.front();
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->path, "materials/gold") << "the track's own golden look (TrackLook)";

  EXPECT_TRUE(LevelFacts::Current().bonus) << "what the battle page reads";

  // Level 16: an ordinary level on the scene's own track, without the word.
  g.Publish(NameManage::EndGame);
  g.Publish(NameManage::ReStartGame);
  EXPECT_EQ(g.Events("level_start").back()["level"], 16);
  EXPECT_EQ(g.Events("level_start").back()["bonus"], false);
  EXPECT_NE(track->GetComponent<engine::MeshRenderer>()->materials.front(), gold);
  EXPECT_FALSE(LevelFacts::Current().bonus);
}

}  // namespace
