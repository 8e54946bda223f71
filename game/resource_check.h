#pragma once
// The package's files the game reads only when a level or a page asks for them (meshes, sounds),
// read now the way the game will read them: the pack tool refuses to write what the game would
// refuse, and --check-content names it, with the same limits.
#include <string>
#include <vector>

namespace engine {
class Package;
}

namespace game {

struct ResourceCheck {
  std::vector<std::string> errors;    // one per file at fault, naming it
  std::vector<std::string> warnings;  // what the game passes over (optional glTF extensions)
  int meshFiles = 0;
  int sounds = 0;
};

// Every .glb/.gltf and .wav under "resources/" of `package`.
ResourceCheck CheckMeshesAndSounds(engine::Package& package);

}  // namespace game
