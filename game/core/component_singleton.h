#pragma once
// A component reached through a static accessor: the first active component of type T among the
// loaded scenes, found on first access and cached (in the runtime's registry) as a checked
// handle. The accessor never creates a component; a miss answers null and is retried on the next
// access, and a destroyed component is looked up again.
#include "engine/scene/object.h"
#include "engine/scene/runtime.h"

namespace game {

template <class T>
class ComponentSingleton : public engine::Component {
 public:
  static T* Instance() {
    engine::Runtime& rt = engine::Runtime::Current();
    Cell& cell = rt.Service<Cell>();
    if (T* cached = cell.instance.Get()) return cached;
    cell.instance = rt.FindObjectOfType<T>();
    return cell.instance.Get();
  }

 private:
  struct Cell {
    engine::Handle<T> instance;  // null until found; reads null again once destroyed
  };
};

}  // namespace game
