/*
 * Builds the locations bundles are read from and cached in, and screens bundle names before they
 * become paths. The resolver constructed last in a runtime is the one instance() returns, held
 * there as a plain pointer that its destructor clears.
 */
#include "game/bundles/asset_bundle_path_resolver.h"

#include "engine/io/paths.h"
#include "engine/log/log.h"
#include "engine/scene/runtime.h"

namespace game {
namespace {

// The static `instance` of the design, per runtime.
struct ResolverInstance {
  AssetBundlePathResolver* current = nullptr;
};

}  // namespace

AssetBundlePathResolver::AssetBundlePathResolver() {
  if (engine::Runtime* rt = engine::Runtime::CurrentOrNull()) rt->Service<ResolverInstance>().current = this;
}

AssetBundlePathResolver::~AssetBundlePathResolver() {
  // Clears the slot only while it still points here, so destroying an older resolver leaves a
  // newer one current.
  if (engine::Runtime* rt = engine::Runtime::CurrentOrNull())
    if (auto* slot = rt->FindService<ResolverInstance>(); slot && slot->current == this)
      slot->current = nullptr;
}

AssetBundlePathResolver* AssetBundlePathResolver::instance() {
  engine::Runtime* rt = engine::Runtime::CurrentOrNull();
  return rt ? rt->Service<ResolverInstance>().current : nullptr;
}

std::string AssetBundlePathResolver::GetBundleSourceFile(std::string_view path, bool forWWW) const {
  const std::string app = engine::Paths::applicationDataPath();
  if (forWWW) return "jar:file://" + app + "!/assets/" + BundleSaveDirName() + "/" + std::string(path);
  return app + "!assets/" + BundleSaveDirName() + "/" + std::string(path);
}

std::string AssetBundlePathResolver::BundleCacheDir() {
  if (!cacheDir) {
    cacheDir = engine::Paths::persistentDataPath() + "/AssetBundles";
    // A failure is only logged: cacheDir is already set, so later calls return the same path
    // without trying again.
    if (!engine::Paths::CreateDirectory(*cacheDir))
      engine::Log::Warning("cannot create the folder " + *cacheDir);
  }
  return *cacheDir;
}

bool AssetBundlePathResolver::IsInsideBundleFolder(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  // The `<=` lets a trailing slash be caught: for "a/" the second round starts at 2, the size, and
  // finds an empty part.
  while (start <= name.size()) {
    const size_t slash = name.find('/', start);
    const std::string_view part =
        name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  for (char c : name)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace game
