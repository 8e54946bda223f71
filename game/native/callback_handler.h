#pragma once
// Receives the results of native share requests. Which scene object carries it and how the
// native side delivers to it is left to the host; both entry points do nothing.
#include <string>

#include "engine/scene/component.h"
#include "game/native/share_type.h"

namespace game {

class CallbackHandler : public engine::Component {
 public:
  // The static state of the class, one per runtime.
  struct Statics {
    game::ShareType ShareType = game::ShareType::None;  // of the latest Facebook share request
  };
  // The type of the latest Facebook share request, in the current runtime.
  static game::ShareType& ShareType();

  void ShareSuc(const std::string& context);
  void ShareFail(const std::string& context);
};

}  // namespace game
