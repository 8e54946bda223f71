#pragma once
// The bundles loaded in a runtime, by load path (letter case ignored, as load paths are). Held
// weakly: a bundle dropped without unloading simply reads as not loaded.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class AssetBundle;

class BundleRegistry {
 public:
  // False when another live bundle holds that load path.
  bool Register(const std::shared_ptr<AssetBundle>& bundle);
  void Unregister(const AssetBundle& bundle);
  std::shared_ptr<AssetBundle> Find(std::string_view loadPath) const;
  size_t LoadedCount() const;

  static std::string Key(std::string_view loadPath);

 private:
  std::unordered_map<std::string, std::weak_ptr<AssetBundle>> bundles_;
};

}  // namespace engine
