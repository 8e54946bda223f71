#pragma once
// The single entry point for asset bundles: a component on its own scene object, made on first
// use. It reads "dep.all", turns load paths into bundle files, keeps one loader per file, starts
// requested loaders once per frame, runs a bounded number of package reads at a time in priority
// order, keeps the records of loaded bundles and unloads unused ones, at most 20 per call.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "game/bundles/asset_bundle_data_reader.h"
#include "game/bundles/asset_bundle_info.h"
#include "game/bundles/asset_bundle_load_progress.h"
#include "game/bundles/asset_bundle_loader.h"
#include "game/bundles/asset_bundle_path_resolver.h"
#include "game/bundles/loader_set.h"
#include "game/bundles/memory_stream.h"

namespace game {

using LoadProgressHandler = Delegate<const AssetBundleLoadProgress&>;

class AssetBundleManager : public engine::Component {
 public:
  static constexpr const char* version = "0.1.0";
  static constexpr const char* NAME = "AssetBundleManager";
  static constexpr int32_t MAX_REQUEST = 100;
  // When on, unloading a bundle logs a line. Off by default; one switch per runtime.
  static bool enableLog();
  static void enableLog(bool on);

  AssetBundleManager();
  ~AssetBundleManager() override;

  // The current manager, made with its own scene object when there is none (or it was destroyed).
  static AssetBundleManager* Instance();
  // The manager when one exists; unlike Instance, never makes one (for observers of the run).
  static AssetBundleManager* Existing();

  int32_t _requestRemain = MAX_REQUEST;  // package reads that may still be started now
  std::vector<std::shared_ptr<AssetBundleLoader>> _requestQueue;  // dependencies reported; waiting to be read
  LoaderSet _currentLoadQueue;      // requested loaders started and not yet finished
  LoaderSet _nonCompleteLoaderSet;  // requested loaders not yet started
  LoaderSet _thisTimeLoaderSet;     // loaders requested since loading last went idle
  std::map<std::string, std::shared_ptr<AssetBundleInfo>>
      _loadedAssetBundle;  // lower-case bundle name -> record
  std::unordered_map<std::string, std::shared_ptr<AssetBundleLoader>> _loaderCache;  // bundle file -> loader
  bool _isCurrentLoading = false;
  AssetBundleLoadProgress _progress;
  LoadProgressHandler onProgress;
  std::unique_ptr<AssetBundlePathResolver> pathResolver;
  std::unique_ptr<AssetBundleDataReader> _depInfoReader;
  std::function<void()> _initCallback;

  // Starts the initialisation; `callback` runs once, in a later frame, when "dep.all" has been
  // read or its absence logged.
  void Init(std::function<void()> callback);
  // Builds the reader from the stream now, closes the stream, then runs `callback` if set.
  void Init(MemoryStream& depStream, const std::function<void()>& callback);
  void InitComplete();
  engine::Routine LoadDepInfo();
  const AssetBundleDataReader* depInfoReader() const { return _depInfoReader.get(); }
  std::optional<std::string> GetAssetBundleFullName(std::string_view shortFileName) const;

  std::shared_ptr<AssetBundleLoader> Load(std::string_view path, LoadAssetCompleteHandler handler);
  std::shared_ptr<AssetBundleLoader> Load(std::string_view path, int32_t prority,
                                          LoadAssetCompleteHandler handler);
  std::shared_ptr<AssetBundleLoader> CreateLoader(const std::string& abFileName,
                                                  std::optional<std::string_view> oriName);
  virtual std::shared_ptr<AssetBundleLoader> CreateLoader();

  void Enqueue(const std::shared_ptr<AssetBundleLoader>& loader);
  void LoadComplete(const std::shared_ptr<AssetBundleLoader>& loader);
  void LoadError(const std::shared_ptr<AssetBundleLoader>& loader);
  std::shared_ptr<AssetBundleInfo> CreateBundleInfo(const std::shared_ptr<AssetBundleLoader>& loader,
                                                    std::shared_ptr<AssetBundleInfo> abi,
                                                    std::shared_ptr<engine::AssetBundle> assetBundle);
  void RemoveBundleInfo(const std::shared_ptr<AssetBundleInfo>& abi);
  std::shared_ptr<AssetBundleInfo> GetBundleInfo(std::string_view key) const;
  void RemoveBundle(std::string_view key);
  bool isCurrentLoading() const { return _isCurrentLoading; }
  void CheckUnusedBundle() { UnloadUnusedBundle(false); }
  void UnloadUnusedBundle(bool force);
  void RemoveAll();

  // The steps of the per-frame work.
  void CheckNewLoaders();
  void CheckQueue();
  void LoadBundle(const std::shared_ptr<AssetBundleLoader>& loader);
  // Runs a loader's routine on the manager's scene object.
  void StartLoaderRoutine(engine::Routine routine);
  // A bundle file was read but gave no bundle: `why` is the engine's reason. A package scrambled
  // with another key is said once, as one error; every other bundle is named with its reason.
  void ReportUnreadableBundle(const AssetBundleLoader& loader, const std::string& location,
                              const std::string& why, bool otherKey);

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  // Raised by RemoveAll: a walk over loaders started before it stops, so nothing it abandoned runs.
  uint64_t _removeAllCount = 0;
  // Loaders taken from the queue whose read has not reported yet, by identity (never followed).
  // Each took one read from _requestRemain; RemoveAll stops their reads and gives those back,
  // or the reads allowed at once would shrink for the rest of the run.
  std::unordered_set<const AssetBundleLoader*> _readsInFlight;
  bool _reportedOtherKey = false;  // the package's other key has been reported
  std::string _depLocation;        // where dep.all was read from, for the messages about it
};

}  // namespace game
