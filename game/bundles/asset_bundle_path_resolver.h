#pragma once
// Where bundles and "dep.all" are: the folder "AssetBundles" of the package's assets, read through
// "jar:file://PACKAGE!/assets/AssetBundles/NAME"; a cache folder under the persistent data path.
#include <optional>
#include <string>
#include <string_view>

namespace game {

class AssetBundlePathResolver {
 public:
  AssetBundlePathResolver();  // becomes the current runtime's `instance`
  virtual ~AssetBundlePathResolver();
  AssetBundlePathResolver(const AssetBundlePathResolver&) = delete;
  AssetBundlePathResolver& operator=(const AssetBundlePathResolver&) = delete;

  // The resolver made most recently in the current runtime, or null.
  static AssetBundlePathResolver* instance();

  virtual std::string BundleSaveDirName() const { return "AssetBundles"; }
  virtual std::string GetBundleSourceFile(std::string_view path, bool forWWW) const;
  virtual std::string DependFileName() const { return "dep.all"; }
  // Made on first use: "{persistent data}/AssetBundles", created if missing.
  virtual std::string BundleCacheDir();

  // Whether a bundle name from "dep.all" names a file inside the bundle folder: relative, no
  // "." or ".." segment, no empty segment, no backslash, no control character.
  static bool IsInsideBundleFolder(std::string_view name);

 private:
  std::optional<std::string> cacheDir;
};

}  // namespace game
