#pragma once
// The track generator. It lays the level's slots out along the local z axis of the track parent
// (the object tagged "FoodObjPool"), each object 6 units behind the end of the one before; keeps
// 20 objects on the track; takes every object that has passed the knife back into a queue of its
// model for reuse and puts the next slot on the track in its place; and after the last slot puts
// the finish object on the track.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "game/level/entity_level.h"

namespace engine {
class Material;
}

namespace game {

class EnemyBase;
class FinishEnemy;

class LevelModule {
 public:
  // Fields the design carries but no operation reads.
  std::vector<engine::Handle<engine::SceneObject>> objList;
  std::map<int32_t, std::vector<engine::Handle<EnemyBase>>> foodDic;
  std::map<int32_t, std::vector<engine::Handle<EnemyBase>>> obstacleDic;
  bool IsStart = false;
  int32_t CurLength = 0;

  engine::Handle<FinishEnemy> finishEnemy;  // made once, by Init

  bool IsObstacle = false;    // not read
  int32_t ObstacleTimes = 0;  // not read
  int32_t CurScore = 0;       // the level score: 0 at every lay-out, +2 per scoring hit
  int32_t Available = 0;      // what the level has offered so far (see LevelJudge); 0 at every lay-out
  const Entity_Level::Param* CurLevelParam = nullptr;  // not read
  std::vector<int32_t> CurFruitList;                   // not read
  std::vector<int32_t> CurObstacleList;                // not read

  // Scene template objects; position k holds the template of model number k: "Food_" + (k + 1),
  // one for each row of the fruit table (set by Init; five until then).
  std::vector<std::string> SceneFoodObjName{"Food_1", "Food_2", "Food_3", "Food_4", "Food_5"};
  std::map<int32_t, engine::Handle<engine::SceneObject>> fruitsDicts;

  // --- operations ---
  void Init();       // first lay-out of the level: the finish object, slots 0 to 19, score 0
  void ResetInit();  // lay the level out again (restart)
  void CreateTargetObj(int32_t index);
  void Pullfruits(int32_t index, int32_t modelIndex);
  void PullObstacle(int32_t index, bool iron = false);  // a board, or with `iron` an iron plate
  EnemyBase* GetLastObject() const;
  float GetLastPosZ() const;
  void Recyclefruits(int32_t index);
  void Recycleobstacle(int32_t index);
  void InsertPullObj();  // the refill step
  void RecycleFood(int32_t index);
  void GameStart() { RecycleIndex = 0; }
  void AddScore();
  bool IsWin() const;

  // Read-only views, for the autoplay and for checks.
  const std::map<int32_t, engine::Handle<engine::SceneObject>>& FruitsOnTrack() const {
    return _fruitsObjectsDict;
  }
  const std::map<int32_t, engine::Handle<engine::SceneObject>>& ObstaclesOnTrack() const {
    return _obstacleObjectsDict;
  }
  const std::map<int32_t, int32_t>& FruitModels() const { return _fruitsTypeDict; }
  size_t QueuedFruitCount(int32_t model) const;
  // The largest model number: the fruit table's rows less one. A fruit slot of a larger type id
  // plays as this model (the content checks refuse such ids; the rule keeps a slip playable).
  int32_t LastModel() const;
  // The scene's template object of model number `model`: "Food_" + (model + 1).
  static std::string FoodObjectName(int32_t model);
  size_t QueuedObstacleCount() const { return _obstacleObjectsQueue.size(); }
  size_t QueuedIronCount() const { return _ironObjectsQueue.size(); }
  float LevelSpeed() const { return levelSpeed_; }
  bool IsBonus() const { return isBonus_; }
  int32_t ProcessIndex() const { return _processIndex; }
  engine::SceneObject* Parent() const { return _parent.Get(); }

  int32_t TargetFisnishIndex = 10;  // the finish object's slot index: the number of slots of the level
  int32_t RecycleIndex = 0;         // slot recycled most recently; a restart sweeps from here

 private:
  void CheckFree(int32_t index) const;      // a slot is on the track at most once
  // At every lay-out: the level's speed and bonus flag, the track's look, the "level_start" event.
  void TakeLevel();
  static bool IsIron(engine::SceneObject& object);
  void Place(engine::SceneObject& object);  // at the slot after the previous one
  void TraceRecycle(int32_t index) const;
  engine::Transform& ParentTransform() const;

  engine::Handle<engine::SceneObject> _parent;  // the track parent: the object tagged "FoodObjPool"
  int32_t _defaultCount = 20;                   // objects laid out when a level is (re)started
  int32_t _processIndex = 0;                    // slot index of the object placed most recently
  float distance = 6.0f;  // free gap from the end of one object to the start of the next
  std::map<int32_t, engine::Handle<engine::SceneObject>> _fruitsObjectsDict;  // slot -> fruit on the track
  std::map<int32_t, int32_t> _fruitsTypeDict;                                 // slot -> its model number
  std::map<int32_t, engine::Handle<engine::SceneObject>>
      _obstacleObjectsDict;  // slot -> obstacle on the track
  // Recycled objects waiting for reuse, oldest first; one queue per model, made on first use.
  std::map<int32_t, std::deque<engine::Handle<engine::SceneObject>>> _fruitsObjectsQueueDictionary;
  std::deque<engine::Handle<engine::SceneObject>> _obstacleObjectsQueue;
  // Recycled iron plates ("Prefab/Food_Iron", slot type -2), in a queue of their own beside the
  // boards'.
  std::deque<engine::Handle<engine::SceneObject>> _ironObjectsQueue;
  float levelSpeed_ = 12.0f;  // the level's Speed, given to every object placed
  bool isBonus_ = false;
};

}  // namespace game
