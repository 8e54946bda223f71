/*
 * Keeps one process-wide list of asset kinds, in registration order and with one entry per C++
 * type, searched from the front.
 */
#include "engine/serial/asset.h"

namespace engine {
namespace {
std::vector<AssetKind>& Kinds() {
  static std::vector<AssetKind> kinds;
  return kinds;
}
}  // namespace

void AssetKinds::Register(AssetKind kind) {
  for (AssetKind& k : Kinds()) {
    if (k.type == kind.type) {
      // Overwriting in place keeps the kind's turn in the order.
      k = std::move(kind);
      return;
    }
  }
  Kinds().push_back(std::move(kind));
}

const AssetKind* AssetKinds::Find(std::type_index type) {
  for (const AssetKind& k : Kinds())
    if (k.type == type) return &k;
  return nullptr;
}

const std::vector<AssetKind>& AssetKinds::All() { return Kinds(); }

}  // namespace engine
