#pragma once
// A loader brings one bundle into memory for the manager: dependencies first, then its own file.
// The manager keeps one per bundle file; callers add their handlers to onComplete, which are
// called (and cleared) once per report, with the record or, on a failure, with none.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/object.h"
#include "game/bundles/asset_bundle_data.h"
#include "game/bundles/asset_bundle_info.h"
#include "game/bundles/delegate.h"

namespace game {

class AssetBundleManager;

using LoadAssetCompleteHandler = Delegate<std::shared_ptr<AssetBundleInfo>>;

enum class LoadState : int32_t {
  State_None = 0,      // not loaded; the next start loads the bundle
  State_Loading = 1,   // waiting for dependencies, queued, or reading the bundle
  State_Error = 2,     // the load failed; every later start reports it again
  State_Complete = 3,  // loaded, and its record exists
};

class AssetBundleLoader : public std::enable_shared_from_this<AssetBundleLoader> {
 public:
  AssetBundleLoader();  // takes its id from the runtime's counter
  virtual ~AssetBundleLoader() = default;
  AssetBundleLoader(const AssetBundleLoader&) = delete;
  AssetBundleLoader& operator=(const AssetBundleLoader&) = delete;

  LoadAssetCompleteHandler onComplete;
  std::string bundleName;                       // full name; empty for a missing-bundle loader
  std::shared_ptr<AssetBundleData> bundleData;  // the bundle's record of "dep.all"
  std::shared_ptr<AssetBundleInfo> bundleInfo;  // absent until completion
  engine::Handle<AssetBundleManager> bundleManager;
  LoadState state = LoadState::State_None;
  // Order of bundleData->dependencies; built on the first start.
  std::optional<std::vector<std::shared_ptr<AssetBundleLoader>>> depLoaders;

  int32_t prority() const { return _prority; }
  // A different value is stored and raised into the dependencies; an equal one changes nothing.
  void prority(int32_t value);
  void RefreshPrority();
  int32_t id() const { return _id; }

  // Negative when this loader is served before `other`: higher priority first, then lower id.
  virtual int CompareTo(const AssetBundleLoader& other) const;
  virtual void Start();
  virtual void LoadBundle() {}
  virtual bool isComplete() const;
  virtual void Complete();
  virtual void Error();
  void FireEvent();

  // How many loaders the runtime has made: the source of ids.
  struct IdCounter {
    int32_t idCounter = 0;
  };

 protected:
  int32_t _prority = 0;
  int32_t _id;
};

}  // namespace game
