#pragma once
// The check of a package's bundles as the game will read them, for `kestrum --check-content`:
// "dep.all" through the game's own readers, every bundle file it lists present, descrambled with
// this build's key and loaded with all its assets by the engine, dependencies listed and free of
// cycles, and every page the game shows present with a template as its main asset. Each problem
// is one message naming the file (and the bundle or asset) at fault.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {
class Package;
}

namespace game {

// Where the package keeps its bundles and the dependency file.
inline constexpr std::string_view kPackageBundleFolder = "assets/AssetBundles/";

// Runs inside the current runtime (bundles are loaded into it to resolve references between
// them, and unloaded before it returns). `pageLoadPaths`: the load paths of the pages the game
// shows; each must be a bundle whose main asset is a template.
std::vector<std::string> CheckBundles(engine::Package& package, uint8_t key,
                                      std::span<const std::string> pageLoadPaths);

}  // namespace game
