/*
 * Maps load paths, folded to lower case by Key, to weakly held bundles. The registry keeps no
 * bundle alive, and lookup and counting pass over those that have expired or report themselves not
 * loaded.
 */
#include "engine/bundles/bundle_registry.h"

#include "engine/bundles/asset_bundle.h"

namespace engine {

std::string BundleRegistry::Key(std::string_view loadPath) {
  std::string key(loadPath);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

bool BundleRegistry::Register(const std::shared_ptr<AssetBundle>& bundle) {
  std::weak_ptr<AssetBundle>& slot = bundles_[Key(bundle->loadPath())];
  // A slot whose bundle is gone or no longer loaded may be taken over, and registering the same
  // bundle again succeeds.
  if (auto other = slot.lock(); other && other != bundle && other->isLoaded()) return false;
  slot = bundle;
  return true;
}

void BundleRegistry::Unregister(const AssetBundle& bundle) {
  auto it = bundles_.find(Key(bundle.loadPath()));
  if (it == bundles_.end()) return;
  auto held = it->second.lock();
  // Another bundle may have taken the slot over since, and its entry must stay.
  if (!held || held.get() == &bundle) bundles_.erase(it);
}

std::shared_ptr<AssetBundle> BundleRegistry::Find(std::string_view loadPath) const {
  auto it = bundles_.find(Key(loadPath));
  if (it == bundles_.end()) return nullptr;
  auto bundle = it->second.lock();
  return bundle && bundle->isLoaded() ? bundle : nullptr;
}

size_t BundleRegistry::LoadedCount() const {
  size_t n = 0;
  for (const auto& [key, weak] : bundles_)
    if (auto b = weak.lock(); b && b->isLoaded()) ++n;
  return n;
}

}  // namespace engine
