#include "game/level/level_module.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/log/trace.h"
#include "engine/scene/runtime.h"
#include "engine/serial/template.h"
#include "game/actors/enemy_base.h"
#include "game/actors/enemy_collision.h"
#include "game/actors/finish_enemy.h"
#include "game/actors/track_look.h"
#include "game/core/event_value.h"
#include "game/core/level_facts.h"
#include "game/core/load_manager.h"
#include "game/core/load_path_manager.h"
#include "game/core/name_manage.h"
#include "game/level/level_controller.h"
#include "game/level/level_rule.h"
#include "game/level/level_score_controller.h"
#include "game/level/level_tables_check.h"
#include "game/ui/ui_controller.h"

namespace game {
namespace {

constexpr float kParkedZ = 1000.0f;  // a local z at or past this is a parked object

EnemyBase& TrackRecord(engine::SceneObject& object) {
  EnemyBase* record = object.GetComponent<EnemyBase>();
  if (!record) throw std::logic_error("the track object '" + object.name + "' has no EnemyBase");
  return *record;
}

// The oldest object of a queue that still exists, left in the queue: it is taken out only once
// the placement can no longer fail.
engine::SceneObject* Oldest(std::deque<engine::Handle<engine::SceneObject>>& queue) {
  while (!queue.empty()) {
    if (engine::SceneObject* object = queue.front().Get()) return object;
    queue.pop_front();  // destroyed meanwhile: nothing to reuse
  }
  return nullptr;
}

// `obstacle`: "board" or "iron" for an obstacle, else null.
void TracePlace(int32_t index, const char* kind, int32_t model, float z, float speed,
                const char* obstacle = nullptr) {
  if (!engine::Trace::Wanted("place")) return;
  nlohmann::json fields = {
      {"slot", index}, {"kind", kind}, {"model", nullptr}, {"z", EventValue(z).ToJson()},
      {"speed", EventValue(speed).ToJson()}};
  if (model >= 0) fields["model"] = model;
  if (obstacle) fields["obstacle"] = obstacle;
  engine::Trace::Emit("place", std::move(fields));
}

// The sum is made in 64 bits because signed 32-bit overflow is undefined: 2147483646 + 2 becomes
// 2147483647 and stays there.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(
      std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void LevelModule::Init() {
  LevelController& controller = LevelController::Instance();
  TargetFisnishIndex = static_cast<int32_t>(controller.list.size());
  TakeLevel();
  fruitsDicts.clear();
  _fruitsObjectsDict.clear();
  _fruitsTypeDict.clear();
  _obstacleObjectsDict.clear();
  _fruitsObjectsQueueDictionary.clear();
  _obstacleObjectsQueue.clear();
  _ironObjectsQueue.clear();
  _processIndex = 0;

  // One template per fruit kind; the kind's juice colour is the table's, given to every piece
  // before any copy is made, so copies and reused objects splash alike.
  engine::Runtime& rt = engine::Runtime::Current();
  const std::vector<Entity_FruitValue::Param>& kinds = controller.levelCenter.FruitKinds();
  if (kinds.empty()) throw std::logic_error("the fruit table has no rows");
  SceneFoodObjName.clear();
  for (size_t k = 0; k < kinds.size(); ++k) {
    SceneFoodObjName.push_back(FoodObjectName(static_cast<int32_t>(k)));
    engine::SceneObject* food = rt.FindObject(SceneFoodObjName.back());
    fruitsDicts[static_cast<int32_t>(k)] = food;
    if (!food) continue;  // said when a slot of this kind is placed
    std::vector<EnemyCollision*> pieces;
    food->GetComponentsInChildren<EnemyCollision>(pieces);
    for (EnemyCollision* piece : pieces) piece->ParColor = kinds[k].JuiceColor;
  }
  _parent = rt.FindWithTag("FoodObjPool");

  FinishEnemy* finish = LoadManager::Instance().ResPrefebPool<FinishEnemy>(LoadPathManager::FinishEnemy);
  finish->transform().SetParent(&ParentTransform(), true);
  finish->ResetInit();
  finishEnemy = finish;

  for (int32_t index = 0; index < _defaultCount; ++index) CreateTargetObj(index);
  CurScore = 0;
  Available = 0;
}

void LevelModule::TakeLevel() {
  LevelController& controller = LevelController::Instance();
  const Entity_Level::Param& row = controller.CurLevelRow();
  levelSpeed_ = row.Speed;
  const int32_t level = LevelDataCenter::PlayedLevel(controller.CurLevel());
  isBonus_ = LevelRule::IsBonus(level);
  LevelFacts& facts = LevelFacts::Current();
  facts.level = level;
  facts.bonus = isBonus_;
  int32_t obstacles = 0;
  for (const LevelConfigEntity& slot : controller.list) obstacles += slot.GetTypeId() < 0 ? 1 : 0;
  // A bonus level runs on a golden track; the others on the scene's own.
  TrackLook::SetGolden(isBonus_);
  if (engine::Trace::Wanted("level_start"))
    engine::Trace::Emit("level_start", {{"level", level},
                                        {"bonus", isBonus_},
                                        {"speed", EventValue(levelSpeed_).ToJson()},
                                        {"slots", static_cast<int64_t>(controller.list.size())},
                                        {"obstacles", obstacles}});
}

void LevelModule::ResetInit() {
  for (int32_t index = RecycleIndex; index < TargetFisnishIndex; ++index) {
    Recyclefruits(index);
    Recycleobstacle(index);
  }
  TargetFisnishIndex = static_cast<int32_t>(LevelController::Instance().list.size());
  TakeLevel();
  CurScore = 0;
  Available = 0;
  for (int32_t index = 0; index < _defaultCount; ++index) CreateTargetObj(index);
  if (FinishEnemy* finish = finishEnemy.Get()) finish->ResetInit();
}

void LevelModule::CreateTargetObj(int32_t index) {
  if (index == TargetFisnishIndex) {
    FinishEnemy* finish = finishEnemy.Get();
    if (!finish) throw std::logic_error("the level has no finish object (Init has not run)");
    const float z = GetLastPosZ() + distance + finish->Distance * 0.5f;
    finish->transform().localPosition = glm::vec3(0.0f, 0.0f, z);
    finish->speed = levelSpeed_;
    finish->StartMove();
    TracePlace(index, "finish", -1, z, levelSpeed_);
    return;
  }
  auto& slots = LevelController::Instance().list;
  if (slots.empty())
    throw std::logic_error("slot " + std::to_string(index) +
                           " asked for, but the level has no slots left (a level needs " +
                           std::to_string(_defaultCount - 1) + " slots or more)");
  // The slot leaves the list only once it stands on the track: a placement that throws leaves
  // the list, the maps and the queues as they were.
  const int32_t typeId = slots.front().GetTypeId();
  if (typeId == kBoardSlot || typeId == kIronSlot)
    PullObstacle(index, typeId == kIronSlot);
  else
    Pullfruits(index, typeId);
  slots.pop_front();
  _processIndex = index;
}

// Every check of a placement comes before anything is taken or registered.
void LevelModule::Pullfruits(int32_t index, int32_t modelIndex) {
  const int32_t m = std::min(modelIndex, LastModel());
  if (m < 0) throw std::logic_error("type id " + std::to_string(modelIndex) + " has no fruit template");
  CheckFree(index);
  engine::Transform& parent = ParentTransform();
  auto& queue = _fruitsObjectsQueueDictionary[m];
  engine::SceneObject* object = Oldest(queue);
  if (object) {
    TrackRecord(*object);
    queue.pop_front();
  } else {
    engine::SceneObject* source = fruitsDicts[m].Get();
    if (!source)
      throw std::logic_error("the scene has no active fruit template '" +
                             SceneFoodObjName[static_cast<size_t>(m)] + "'");
    TrackRecord(*source);
    object = engine::Instantiate(*source, &parent);
  }
  object->name = std::to_string(index);
  _fruitsObjectsDict[index] = object;
  _fruitsTypeDict[index] = m;
  EnemyBase& record = TrackRecord(*object);
  record.IsUse = true;
  record.Id = index;
  Place(*object);
  TracePlace(index, "fruit", m, object->transform().localPosition.z, levelSpeed_);
}

void LevelModule::PullObstacle(int32_t index, bool iron) {
  CheckFree(index);
  engine::Transform& parent = ParentTransform();
  // Boards and iron plates wait in queues of their own: a reused board never comes back as iron.
  auto& queue = iron ? _ironObjectsQueue : _obstacleObjectsQueue;
  engine::SceneObject* object = Oldest(queue);
  if (object) {
    TrackRecord(*object);
    queue.pop_front();
  } else {
    // A copy without a track record is refused (and destroyed again) by the load itself.
    const std::string path = iron ? std::string(LoadPathManager::IronObj) : std::string(LoadPathManager::FoodObj) + "0";
    object = &LoadManager::Instance().ResPrefebPool<EnemyBase>(path)->gameObject();
  }
  object->name = std::to_string(index);
  _obstacleObjectsDict[index] = object;
  object->transform().SetParent(&parent, true);
  EnemyBase& record = TrackRecord(*object);
  record.IsUse = true;
  record.Id = index;
  Place(*object);
  TracePlace(index, "obstacle", -1, object->transform().localPosition.z, levelSpeed_, iron ? "iron" : "board");
}

// Both maps are searched because a slot may hold either kind. Registering an index twice would
// overwrite the handle of the first object, which could then no longer be recycled.
void LevelModule::CheckFree(int32_t index) const {
  if (_fruitsObjectsDict.count(index) || _obstacleObjectsDict.count(index))
    throw std::logic_error("slot " + std::to_string(index) + " is already on the track");
}

void LevelModule::Place(engine::SceneObject& object) {
  EnemyBase& record = TrackRecord(object);
  record.speed = levelSpeed_;
  const float z = GetLastPosZ() + distance + record.Distance * 0.5f;
  object.transform().localPosition = glm::vec3(0.0f, 0.0f, z);
}

// Gives null when the slot placed last has been recycled or its object destroyed; GetLastPosZ then
// starts again from 0.
EnemyBase* LevelModule::GetLastObject() const {
  engine::SceneObject* object = nullptr;
  if (auto it = _fruitsObjectsDict.find(_processIndex); it != _fruitsObjectsDict.end())
    object = it->second.Get();
  else if (auto ob = _obstacleObjectsDict.find(_processIndex); ob != _obstacleObjectsDict.end())
    object = ob->second.Get();
  return object ? object->GetComponent<EnemyBase>() : nullptr;
}

float LevelModule::GetLastPosZ() const {
  const EnemyBase* last = GetLastObject();
  if (!last) return 0.0f;
  const float z = last->transform().localPosition.z;
  // At the first lay-out _processIndex is 0 and slot 0 is registered before Place runs, so the
  // object found here is the very one being placed. While it still has its parked z, this test
  // makes the track start from 0.
  if (z >= kParkedZ) return 0.0f;
  return z + last->Distance * 0.5f;
}

void LevelModule::Recyclefruits(int32_t index) {
  auto object = _fruitsObjectsDict.find(index);
  auto model = _fruitsTypeDict.find(index);
  if (object == _fruitsObjectsDict.end() || model == _fruitsTypeDict.end()) return;
  if (engine::SceneObject* o = object->second.Get()) {
    // Off the track for good: a queued object no longer moves, so one swept by a restart before
    // it passed the knife does not travel on from its parked spot and, a minute later, hand back
    // a slot that is someone else's by then.
    EnemyBase& record = TrackRecord(*o);
    record.IsUse = false;
    record.Reset();
    _fruitsObjectsQueueDictionary[model->second].push_back(object->second);
  }
  _fruitsObjectsDict.erase(object);
  _fruitsTypeDict.erase(model);
  TraceRecycle(index);
  InsertPullObj();
}

void LevelModule::Recycleobstacle(int32_t index) {
  auto object = _obstacleObjectsDict.find(index);
  if (object == _obstacleObjectsDict.end()) return;
  if (engine::SceneObject* o = object->second.Get()) {
    EnemyBase& record = TrackRecord(*o);
    record.IsUse = false;  // as for fruit: a queued obstacle stays where it is parked
    record.Reset();
    (IsIron(*o) ? _ironObjectsQueue : _obstacleObjectsQueue).push_back(object->second);
  }
  _obstacleObjectsDict.erase(object);
  TraceRecycle(index);
  InsertPullObj();
}

void LevelModule::InsertPullObj() {
  // In a level of 22 slots, the first recycle places slot 20, the second slot 21, and the third
  // asks for index 22, the finish.
  if (_processIndex <= TargetFisnishIndex) CreateTargetObj(_processIndex + 1);
}

void LevelModule::RecycleFood(int32_t index) {
  LevelController::Instance().RecycleFood(index);
}

void LevelModule::AddScore() {
  // The level score and the running total grow separately: a new lay-out sets only the first back
  // to 0.
  CurScore = SaturatingAdd(CurScore, 2);
  LevelScoreController& keeper = LevelScoreController::Instance();
  keeper.SetCurScore(SaturatingAdd(keeper.totalScore, 2));

  // The battle page's two values go out through the UI controller ("BattleScore", "BattleBar").
  UIController& ui = UIController::Instance();
  ui.SetUIScore(CurScore);
  // Against a target of 40, a score of 30 shows 0.75; 44 would give 1.1 and is capped at 1.
  float p = static_cast<float>(CurScore) / static_cast<float>(LevelController::Instance().GetLvTarget());
  if (p > 1.0f) p = 1.0f;
  ui.SetUIBar(p);

  if (engine::Trace::Wanted("score"))
    engine::Trace::Emit("score", {{"level_score", CurScore}, {"progress", EventValue(p).ToJson()}});
}

bool LevelModule::IsWin() const {
  return CurScore >= LevelController::Instance().GetLvTarget();
}

bool LevelModule::IsIron(engine::SceneObject& object) {
  return TrackRecord(object).Type == EnemyType::Iron;
}

int32_t LevelModule::LastModel() const {
  return static_cast<int32_t>(SceneFoodObjName.size()) - 1;
}

std::string LevelModule::FoodObjectName(int32_t model) {
  return "Food_" + std::to_string(model + 1);
}

size_t LevelModule::QueuedFruitCount(int32_t model) const {
  // Uses find so that asking about a model never creates its queue. The count may include objects
  // destroyed since they were queued, which Oldest drops only when it meets them.
  auto it = _fruitsObjectsQueueDictionary.find(model);
  return it == _fruitsObjectsQueueDictionary.end() ? 0 : it->second.size();
}

void LevelModule::TraceRecycle(int32_t index) const {
  if (engine::Trace::Wanted("recycle")) engine::Trace::Emit("recycle", {{"slot", index}});
}

engine::Transform& LevelModule::ParentTransform() const {
  engine::SceneObject* parent = _parent.Get();
  if (!parent) throw std::logic_error("the scene has no object tagged \"FoodObjPool\"");
  return parent->transform();
}

}  // namespace game
