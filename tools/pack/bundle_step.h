#pragma once
// The bundle step of kestrum-pack. Bundle sources are "bundles/*.bundle.json" in the asset folder:
//
//   {"loadPath": "Assets.Prefabs.UIPrefabs.UIMainView.prefab", "debugName": "ui/UIMainView",
//    "exportType": 3, "dependencies": ["Assets.Prefabs.UIPrefabs.Common.prefab"],
//    "assets": [{"name": "UIMainView", "kind": "template", "file": "pages/UIMainView.prefab.json"},
//               {"name": "ui/font", "ref": {"bundle": "Assets.Prefabs.UIPrefabs.Common.prefab",
//                                           "asset": "font"}}]}
//
// The first asset is the main one; "file" is a path in the asset folder; a "ref" names an
// asset of a bundle listed in "dependencies". Each bundle becomes
// "assets/AssetBundles/<SHA-1 of the lower-cased load path>.kestrum", scrambled with the bundle
// key, and "assets/AssetBundles/dep.all" lists them all (it is written, with no records, when
// there are no bundle sources, so the game never misses it).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/pack.h"

namespace pack {

struct BundleStepOptions {
  std::string assets;          // the source asset folder
  bool binaryDep = false;      // dep.all in the binary form
  std::optional<uint8_t> key;  // the scrambling key; none: the setting, else the default
  FontBakeOptions font;        // how the bundles' fonts are baked
};

struct PackedFile {
  std::string entry;  // path inside the package
  std::vector<uint8_t> bytes;
};

// Reads, checks and builds every bundle and dep.all. False with messages naming the file at
// fault; progress lines go to `progress` when given.
bool BuildBundles(const BundleStepOptions& options, std::vector<PackedFile>& out,
                  std::vector<std::string>& errors, std::FILE* progress = stdout);

// The key the tool scrambles with: the given one, else KESTRUM_BUNDLE_KEY, else the default.
// None (with a message) when the setting is not a byte.
std::optional<uint8_t> ResolveBundleKey(std::optional<uint8_t> given, std::string* error);

// The step as kestrum-pack runs it: checks (and builds) first, writes after.
PackStep BundleStep();

}  // namespace pack
