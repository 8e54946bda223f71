#include "game/resource_check.h"

#include <exception>

#include "engine/audio/wav.h"
#include "engine/io/package.h"
#include "engine/render/gltf_loader.h"
#include "engine/serial/asset.h"

namespace game {
namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::vector<std::string> CheckMeshesAndSounds(engine::Package& package, ResourceCheckCounts* counts) {
  std::vector<std::string> errors;
  ResourceCheckCounts found;
  for (const std::string& f : package.List("resources/")) {
    const bool mesh = EndsWith(f, ".glb") || EndsWith(f, ".gltf");
    const bool sound = EndsWith(f, ".wav");
    if (!mesh && !sound) continue;
    std::string error;
    auto bytes = package.Read(f, &error);
    if (!bytes) {
      errors.push_back(f + ": cannot be read" + (error.empty() ? "" : " (" + error + ")"));
      continue;
    }
    try {
      if (mesh) {
        for (const std::string& name : engine::GltfMeshNames(f, *bytes, &package)) {
          engine::LoadGltfMesh(f + "#" + name, *bytes, &package);
          ++found.meshes;
        }
      } else if (!engine::ReadWav(*bytes, &error)) {
        errors.push_back(f + ": not a sound the game can play: " + error);
      } else {
        ++found.sounds;
      }
    } catch (const engine::LoadError& e) {
      errors.push_back(e.what());
    } catch (const std::exception& e) {
      errors.push_back(f + ": " + e.what());
    }
  }
  if (counts) *counts = found;
  return errors;
}

}  // namespace game
