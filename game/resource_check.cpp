/*
 * Walks the package's resource files and runs each mesh or sound through the engine's own reader,
 * collecting failures as text. A file that fails adds an error and the walk goes on, so one pass
 * reports them all.
 */
#include "game/resource_check.h"

#include <exception>

#include "engine/audio/wav.h"
#include "engine/io/package.h"
#include "engine/render/gltf_loader.h"
#include "engine/serial/asset.h"

namespace game {
namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned: for "a" and ".wav", 1 - 4 would
  // wrap round.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

ResourceCheck CheckMeshesAndSounds(engine::Package& package) {
  ResourceCheck check;
  for (const std::string& f : package.List("resources/")) {
    const bool mesh = EndsWith(f, ".glb") || EndsWith(f, ".gltf");
    const bool sound = EndsWith(f, ".wav");
    if (!mesh && !sound) continue;
    std::string error;
    auto bytes = package.Read(f, &error);
    if (!bytes) {
      check.errors.push_back(f + ": cannot be read" + (error.empty() ? "" : " (" + error + ")"));
      continue;
    }
    try {
      if (mesh) {
        for (std::string& w : engine::CheckGltfFile(f, *bytes, &package)) check.warnings.push_back(std::move(w));
        ++check.meshFiles;
      } else if (!engine::ReadWav(*bytes, &error)) {
        check.errors.push_back(f + ": not a sound the game can play: " + error);
      } else {
        ++check.sounds;
      }
    } catch (const engine::LoadError& e) {
      // This message is taken as it stands, while other exceptions get the file name put in front.
      check.errors.push_back(e.what());
    } catch (const std::exception& e) {
      check.errors.push_back(f + ": " + e.what());
    }
  }
  return check;
}

}  // namespace game
