#pragma once
// A set of loaders that remembers the order they joined in (the manager starts requested
// loaders in that order).
#include <algorithm>
#include <memory>
#include <vector>

namespace game {

class AssetBundleLoader;

class LoaderSet {
 public:
  using Item = std::shared_ptr<AssetBundleLoader>;
  bool Add(const Item& loader) {
    if (Contains(loader)) return false;
    items_.push_back(loader);
    return true;
  }
  bool Remove(const Item& loader) {
    auto it = std::find(items_.begin(), items_.end(), loader);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  bool Contains(const Item& loader) const {
    return std::find(items_.begin(), items_.end(), loader) != items_.end();
  }
  void Clear() { items_.clear(); }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
};

}  // namespace game
