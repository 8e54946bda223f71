#pragma once

namespace game {

// Puts the bundle manager's start-up in front of the game initialisation: the world driver asks
// the manager to Init before its first frame, and GameInit runs once the manager is ready.
void RegisterBundleWiring();

}  // namespace game
