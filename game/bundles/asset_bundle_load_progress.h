#pragma once
// Progress of the manager's current batch of loads, passed to its progress handler.
#include <cstdint>
#include <memory>

namespace game {

class AssetBundleLoader;

struct AssetBundleLoadProgress {
  float percent = 0.0f;                       // not computed: stays 0
  int32_t total = 0;                          // loads in the current batch
  int32_t complete = 0;                       // loads of the batch finished
  std::shared_ptr<AssetBundleLoader> loader;  // the one that finished last
};

}  // namespace game
