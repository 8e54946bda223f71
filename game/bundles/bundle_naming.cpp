/*
 * Lower-cases a load path before hashing it, so paths differing only in ASCII case name the same
 * bundle file.
 */
#include "game/bundles/bundle_naming.h"

#include "game/bundles/hash_util.h"

namespace game {

std::string ToLowerPath(std::string_view path) {
  std::string lower(path);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string BundleFileName(std::string_view loadPath) {
  return HashUtil::Get(ToLowerPath(loadPath)) + std::string(kBundleExtension);
}

}  // namespace game
