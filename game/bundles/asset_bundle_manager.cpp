#include "game/bundles/asset_bundle_manager.h"

#include <algorithm>

#include "engine/io/web_request.h"
#include "engine/log/log.h"
#include "engine/scene/runtime.h"
#include "engine/time/time.h"
#include "game/bundles/bundle_key.h"
#include "game/bundles/bundle_naming.h"
#include "game/bundles/list_pool.h"
#include "game/bundles/miss_asset_bundle_loader.h"
#include "game/bundles/mobile_asset_bundle_loader.h"

namespace game {
namespace {

// The static members of the design, per runtime.
struct ManagerStatics {
  engine::Handle<AssetBundleManager> _Instance;
  bool enableLog = false;
};

ManagerStatics& Statics() {
  return engine::Runtime::Current().Service<ManagerStatics>();
}

}  // namespace

bool AssetBundleManager::enableLog() {
  return Statics().enableLog;
}
void AssetBundleManager::enableLog(bool on) {
  Statics().enableLog = on;
}

AssetBundleManager::AssetBundleManager() : pathResolver(std::make_unique<AssetBundlePathResolver>()) {}

AssetBundleManager::~AssetBundleManager() = default;

AssetBundleManager* AssetBundleManager::Existing() {
  return Statics()._Instance.Get();
}

AssetBundleManager* AssetBundleManager::Instance() {
  ManagerStatics& statics = Statics();
  if (AssetBundleManager* current = statics._Instance.Get()) return current;
  engine::SceneObject* object = engine::SceneObject::Create(NAME);
  AssetBundleManager* manager = object->AddComponent<AssetBundleManager>();
  statics._Instance = manager;
  return manager;
}

// --- initialisation ---------------------------------------------------------------------------

void AssetBundleManager::Init(std::function<void()> callback) {
  _initCallback = std::move(callback);
  engine::StartRoutine(gameObject(), LoadDepInfo());
}

engine::Routine AssetBundleManager::LoadDepInfo() {
  const std::string cachePath = pathResolver->BundleCacheDir() + "/" + pathResolver->DependFileName();
  const std::string location = pathResolver->GetBundleSourceFile(pathResolver->DependFileName(), true);
  std::shared_ptr<engine::WebRequest> request = engine::WebRequest::Get(location);
  // Awaited as a named object: GCC 12 destroys a temporary awaited by value twice.
  engine::WaitRequest wait{request};
  co_await wait;
  if (request->error().empty()) {
    _depLocation = location;
    MemoryStream depStream(request->TakeBytes());
    Init(depStream, nullptr);
    _depLocation.clear();
  } else {
    // The cache path names no file that was read: what was read, and why it failed, follow.
    engine::Log::Error(cachePath + " not exist! (read " + location + ": " + request->error() + ")", NAME);
  }
  InitComplete();
}

void AssetBundleManager::Init(MemoryStream& depStream, const std::function<void()>& callback) {
  const std::string from = _depLocation.empty() ? "" : " (read from " + _depLocation + ")";
  const std::span<const uint8_t> head = depStream.Unread();
  if (auto reader = ChooseDepReader(head)) {
    // A fourth character other than T or B still makes the binary reader, which then reads nothing.
    if (head[3] != 'T' && head[3] != 'B')
      engine::Log::Error(
          "dep.all is not a dependency file: " + DescribeDepHead(head) + "; no bundle can load" + from, NAME);
    _depInfoReader = std::move(reader);
    depStream.Seek(0);
    try {
      _depInfoReader->Read(depStream);
    } catch (const AssetBundleDataError& e) {
      engine::Log::Error(
          std::string("dep.all is broken, the bundles read before the fault are kept: ") + e.what() + from,
          NAME);
    }
  } else {
    engine::Log::Error(
        "dep.all is not a dependency file: " + DescribeDepHead(head) + "; no bundle can load" + from, NAME);
  }
  depStream.Close();
  if (callback) callback();
}

void AssetBundleManager::InitComplete() {
  if (!_initCallback) return;
  std::function<void()> callback = std::move(_initCallback);
  _initCallback = nullptr;
  callback();
}

std::optional<std::string> AssetBundleManager::GetAssetBundleFullName(std::string_view shortFileName) const {
  if (!_depInfoReader) return std::nullopt;
  return _depInfoReader->GetFullName(shortFileName);
}

// --- requests ---------------------------------------------------------------------------------

std::shared_ptr<AssetBundleLoader> AssetBundleManager::Load(std::string_view path,
                                                            LoadAssetCompleteHandler handler) {
  return Load(path, 0, std::move(handler));
}

std::shared_ptr<AssetBundleLoader> AssetBundleManager::Load(std::string_view path, int32_t prority,
                                                            LoadAssetCompleteHandler handler) {
  std::shared_ptr<AssetBundleLoader> loader = CreateLoader(BundleFileName(path), path);
  loader->prority(prority);
  loader->onComplete += handler;
  _isCurrentLoading = true;
  _nonCompleteLoaderSet.Add(loader);
  _thisTimeLoaderSet.Add(loader);
  return loader;
}

std::shared_ptr<AssetBundleLoader> AssetBundleManager::CreateLoader(const std::string& abFileName,
                                                                    std::optional<std::string_view> oriName) {
  // Only full names are keys: a name asked for that is a key is that record's full name.
  if (auto it = _loaderCache.find(abFileName); it != _loaderCache.end()) return it->second;
  std::shared_ptr<AssetBundleData> data;
  if (_depInfoReader) {
    data = _depInfoReader->GetAssetBundleInfo(abFileName);
    if (!data && oriName) data = _depInfoReader->GetAssetBundleInfoByShortName(ToLowerPath(*oriName));
  }
  if (!data) {
    auto miss = std::make_shared<MissAssetBundleLoader>();
    miss->bundleManager = this;
    miss->requestedName = abFileName;
    if (oriName) miss->requestedPath = std::string(*oriName);
    return miss;  // not cached: every such load gets a fresh one
  }
  // Keyed by the record's full name, not by the name asked for: a record found by its short
  // name (a page loaded by its path) and the same record named by a dependency must share one
  // loader, or the bundle file is read twice, the second load is refused (its load path is
  // taken) and the empty record it makes replaces the good one.
  if (auto it = _loaderCache.find(data->fullName); it != _loaderCache.end()) return it->second;
  std::shared_ptr<AssetBundleLoader> loader = CreateLoader();
  loader->bundleManager = this;
  loader->bundleData = data;
  loader->bundleName = data->fullName;
  _loaderCache.emplace(data->fullName, loader);
  return loader;
}

std::shared_ptr<AssetBundleLoader> AssetBundleManager::CreateLoader() {
  return std::make_shared<MobileAssetBundleLoader>();
}

// --- per-frame work ---------------------------------------------------------------------------

void AssetBundleManager::Update() {
  if (!_isCurrentLoading) return;
  CheckNewLoaders();
  CheckQueue();
}

void AssetBundleManager::CheckNewLoaders() {
  if (_nonCompleteLoaderSet.empty()) return;
  using LoaderList = std::vector<std::shared_ptr<AssetBundleLoader>>;
  LoaderList* loaders = ListPool<std::shared_ptr<AssetBundleLoader>>::Get();
  loaders->assign(_nonCompleteLoaderSet.items().begin(), _nonCompleteLoaderSet.items().end());
  _nonCompleteLoaderSet.Clear();
  for (const auto& loader : *loaders) _currentLoadQueue.Add(loader);
  _progress = AssetBundleLoadProgress{};
  _progress.total = static_cast<int32_t>(_currentLoadQueue.size());
  const uint64_t removeAllBefore = _removeAllCount;
  for (const auto& loader : *loaders) {
    // A handler called by an earlier start may have removed everything: the rest is abandoned.
    if (_removeAllCount != removeAllBefore) break;
    loader->Start();
  }
  ListPool<std::shared_ptr<AssetBundleLoader>>::Release(loaders);
}

void AssetBundleManager::CheckQueue() {
  if (_requestRemain < 1) return;
  std::stable_sort(_requestQueue.begin(), _requestQueue.end(),
                   [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
  while (_requestRemain >= 1 && !_requestQueue.empty()) {
    std::shared_ptr<AssetBundleLoader> loader = _requestQueue.front();
    _requestQueue.erase(_requestQueue.begin());
    LoadBundle(loader);
  }
}

void AssetBundleManager::LoadBundle(const std::shared_ptr<AssetBundleLoader>& loader) {
  if (loader->isComplete()) return;
  _readsInFlight.insert(loader.get());
  loader->LoadBundle();
  --_requestRemain;
}

void AssetBundleManager::ReportUnreadableBundle(const AssetBundleLoader& loader, const std::string& location,
                                                const std::string& why, bool otherKey) {
  std::string bundle = "Bundle " + loader.bundleName;
  if (loader.bundleData && !loader.bundleData->debugName.empty())
    bundle += " (" + loader.bundleData->debugName + ")";
  bundle += " read from " + location;
  if (!otherKey) {
    const bool notABundle = why.rfind("not an asset bundle", 0) == 0;
    engine::Log::Error(bundle + " gives no bundle: " + why + (notABundle ? " (wrong key or damaged)" : ""),
                       NAME);
    return;
  }
  if (_reportedOtherKey) {
    engine::Log::Warning(bundle + " is scrambled with another key too (see the error above)", NAME);
    return;
  }
  _reportedOtherKey = true;
  engine::Log::Error(bundle + " is scrambled with another key than this build's (" + why +
                         "; under another key its bytes begin as a bundle's): wrong key, so no bundle of "
                         "this package can load; the package tool and the game must use the same " +
                         kBundleKeySetting,
                     NAME);
}

void AssetBundleManager::StartLoaderRoutine(engine::Routine routine) {
  engine::StartRoutine(gameObject(), std::move(routine));
}

void AssetBundleManager::Enqueue(const std::shared_ptr<AssetBundleLoader>& loader) {
  if (_requestRemain < 0) _requestRemain = 0;
  _requestQueue.push_back(loader);
}

void AssetBundleManager::LoadComplete(const std::shared_ptr<AssetBundleLoader>& loader) {
  ++_requestRemain;
  _readsInFlight.erase(loader.get());
  _currentLoadQueue.Remove(loader);
  if (onProgress) {
    _progress.loader = loader;
    _progress.complete = _progress.total - static_cast<int32_t>(_currentLoadQueue.size());
    onProgress(_progress);
  }
  if (_currentLoadQueue.empty() && _nonCompleteLoaderSet.empty()) {
    _isCurrentLoading = false;
    const float now = engine::Time::time();
    for (const auto& done : _thisTimeLoaderSet.items())
      if (done->bundleInfo && done->bundleInfo->isReady()) done->bundleInfo->_readyTime = now;
    _thisTimeLoaderSet.Clear();
  }
}

void AssetBundleManager::LoadError(const std::shared_ptr<AssetBundleLoader>& loader) {
  std::string line = "Cant load AB : " + loader->bundleName;
  // A bundle without a record has no name to print: say what was asked for.
  if (const auto* miss = dynamic_cast<const MissAssetBundleLoader*>(loader.get())) {
    line += " (no record in dep.all for ";
    if (!miss->requestedPath.empty()) line += "\"" + miss->requestedPath + "\", ";
    line += "bundle file " + miss->requestedName + ")";
    if (!_depInfoReader) line += "; no dep.all was read, so no bundle has a record";
  }
  engine::Log::Warning(line, NAME);
  LoadComplete(loader);
}

// --- records ----------------------------------------------------------------------------------

std::shared_ptr<AssetBundleInfo> AssetBundleManager::CreateBundleInfo(
    const std::shared_ptr<AssetBundleLoader>& loader, std::shared_ptr<AssetBundleInfo> abi,
    std::shared_ptr<engine::AssetBundle> assetBundle) {
  if (!abi) abi = std::make_shared<AssetBundleInfo>();
  abi->bundleName = ToLowerPath(loader->bundleName);
  abi->bundle = std::move(assetBundle);
  abi->data = loader->bundleData;
  _loadedAssetBundle.insert_or_assign(abi->bundleName, abi);
  return abi;
}

void AssetBundleManager::RemoveBundleInfo(const std::shared_ptr<AssetBundleInfo>& abi) {
  if (!abi) return;
  std::shared_ptr<AssetBundleInfo> keep = abi;  // the map may hold the last reference
  keep->Dispose();
  // Only this record's entry: another record may have replaced it under the same name.
  if (auto it = _loadedAssetBundle.find(keep->bundleName);
      it != _loadedAssetBundle.end() && it->second == keep)
    _loadedAssetBundle.erase(it);
}

std::shared_ptr<AssetBundleInfo> AssetBundleManager::GetBundleInfo(std::string_view key) const {
  const std::string name = BundleFileName(key);
  for (const auto& [bundleName, abi] : _loadedAssetBundle)
    if (abi->bundleName == name) return abi;
  return nullptr;
}

void AssetBundleManager::RemoveBundle(std::string_view key) {
  if (auto abi = GetBundleInfo(key)) RemoveBundleInfo(abi);
}

void AssetBundleManager::UnloadUnusedBundle(bool force) {
  if (_isCurrentLoading && !force) return;
  constexpr int kMaxUnloadPerCall = 20;
  std::vector<std::string>* keys = ListPool<std::string>::Get();
  for (const auto& [name, abi] : _loadedAssetBundle) keys->push_back(name);
  int unloaded = 0;
  for (;;) {
    const int before = unloaded;
    for (size_t i = 0; i < keys->size() && unloaded < kMaxUnloadPerCall && !_isCurrentLoading;) {
      auto it = _loadedAssetBundle.find((*keys)[i]);
      if (it != _loadedAssetBundle.end() && it->second->isUnused()) {
        ++unloaded;
        RemoveBundleInfo(it->second);
        keys->erase(keys->begin() + static_cast<long>(i));  // the next entry moves into its place
      } else {
        ++i;
      }
    }
    // Disposing lowers the dependencies' counters: another pass may find them unused now.
    if (unloaded == before || unloaded >= kMaxUnloadPerCall || _isCurrentLoading) break;
  }
  ListPool<std::string>::Release(keys);
}

void AssetBundleManager::RemoveAll() {
  ++_removeAllCount;
  // Stops the dependency-file routine and every package read; a request in flight finishes on
  // its worker into its own buffer, which the dropped routine no longer reads.
  if (auto* scheduler = engine::Runtime::Current().FindService<engine::RoutineScheduler>())
    scheduler->StopAll(gameObject());
  // The stopped reads never report: what they took is given back here instead.
  _requestRemain += static_cast<int32_t>(_readsInFlight.size());
  _readsInFlight.clear();
  _currentLoadQueue.Clear();
  _requestQueue.clear();
  // Loaders requested but not yet started would start next frame and call handlers this removal
  // abandoned, and the batch they belong to holds records disposed below: forget both, and with
  // nothing left in flight the manager is idle.
  _nonCompleteLoaderSet.Clear();
  _thisTimeLoaderSet.Clear();
  _isCurrentLoading = false;
  std::map<std::string, std::shared_ptr<AssetBundleInfo>> records;
  records.swap(_loadedAssetBundle);
  for (const auto& [name, abi] : records) abi->Dispose();
  _loaderCache.clear();
}

void AssetBundleManager::OnDestroy() {
  RemoveAll();
}

}  // namespace game
