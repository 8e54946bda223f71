#pragma once
// Asset bundles: a set of named assets loaded from bytes in memory (format in bundle_format.h).
// Loading checks every length, offset and size against the bytes, so bytes that are not a bundle
// give no bundle, never an out-of-bounds read. A loaded bundle is registered under its load path
// in the current runtime, which is where references from other bundles resolve; unloading drops
// the bundle's data and that registration, while assets already loaded stay with their holders.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/serial/asset.h"

namespace engine {

struct BundleEntry {
  std::string name;
  std::string kind;
  uint64_t offset = 0;  // from the start of the data; offset + size lies inside the data
  uint64_t size = 0;
};

class AssetBundle {
 public:
  // Takes the bytes over (no copy). Null when they are not a well-formed bundle or when a bundle
  // with the same load path is loaded already: *error says why, or, without `error`, the reason is
  // logged as an error.
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes,
                                                     std::string* error = nullptr);
  // Parses without registering (tools and checks).
  static std::shared_ptr<AssetBundle> Parse(std::vector<uint8_t> bytes, std::string* error);

  const std::string& loadPath() const { return loadPath_; }
  // In stored order: the main asset first. Empty once unloaded.
  std::vector<std::string> GetAllAssetNames() const;
  const std::vector<BundleEntry>& entries() const { return entries_; }
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }

  // The asset as its stored kind says; null when absent, unloaded, or bad (logged).
  std::shared_ptr<Asset> LoadAsset(std::string_view name);
  // The asset if it is of that kind; null otherwise.
  std::shared_ptr<Asset> LoadAsset(std::string_view name, std::type_index kind);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name) {
    return std::static_pointer_cast<T>(LoadAsset(name, std::type_index(typeid(T))));
  }
  // The entry's raw bytes (empty when absent or unloaded).
  std::span<const uint8_t> EntryBytes(std::string_view name) const;

  // Drops the data and the load-path registration. The assets already loaded (templates and the
  // objects made from them) live on with whoever holds them.
  void Unload();
  bool isLoaded() const { return loaded_; }

 private:
  AssetBundle() = default;
  const BundleEntry* Find(std::string_view name) const;
  std::shared_ptr<Asset> LoadEntry(const BundleEntry& entry, std::type_index kind, bool typed, int depth);
  friend class BundleAssetSource;

  std::vector<uint8_t> bytes_;  // the whole bundle; emptied on unload
  size_t dataStart_ = 0;        // header size H; every entry's bytes lie in [H, bytes_.size())
  std::string loadPath_;
  std::vector<BundleEntry> entries_;
  std::unordered_map<std::string, size_t> index_;                  // name -> entry
  std::unordered_map<std::string, std::shared_ptr<Asset>> cache_;  // AssetKey(name, kind) -> loaded
  bool loaded_ = true;
};

}  // namespace engine
