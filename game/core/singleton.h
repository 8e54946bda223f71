#pragma once
// Singleton bases. The instances live in the current runtime's service registry, not in static
// storage, so each runtime (each test) starts with fresh ones.
//
//   class LevelController : public game::Singleton<LevelController> {
//     friend class game::Singleton<LevelController>;  // only when the constructor is not public
//     LevelController();
//   };
//   LevelController::Instance().Init();
#include <cassert>
#include <memory>

#include "engine/scene/runtime.h"

namespace game {

// A plain object, one per type, made with its parameterless constructor on the first read of
// Instance() and kept until the runtime ends. Constructing T directly elsewhere simply makes
// another object.
template <class T>
class Singleton {
 public:
  static T& Instance() {
    Cell& cell = engine::Runtime::Current().Service<Cell>();
    if (!cell.instance) {
      assert(!cell.constructing && "a singleton's constructor reads its own Instance");
      cell.constructing = true;
      cell.instance.reset(new T());
      cell.constructing = false;
    }
    return *cell.instance;
  }

 protected:
  Singleton() = default;

 private:
  struct Cell {
    std::unique_ptr<T> instance;
    bool constructing = false;
  };
};

}  // namespace game
