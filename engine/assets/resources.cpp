#include "engine/assets/resources.h"

#include "engine/assets/material.h"
#include "engine/serial/json_limits.h"

namespace engine {

void Resources::RegisterCoreKinds() {
  static const bool done = [] {
    AssetKinds::Register({"template", std::type_index(typeid(Template)), {".prefab.json"},
                          [](std::string_view file, std::span<const uint8_t> bytes, AssetSource& source) {
                            return std::static_pointer_cast<Asset>(Template::Parse(bytes, file, &source));
                          }});
    AssetKinds::Register({"config asset", std::type_index(typeid(ConfigAsset)), {".json"},
                          [](std::string_view file, std::span<const uint8_t> bytes, AssetSource&) {
                            auto json = ParseJsonFile(bytes, file);
                            auto asset = std::make_shared<ConfigAsset>();
                            asset->data = std::move(json);
                            return std::static_pointer_cast<Asset>(asset);
                          }});
    AssetKinds::Register({"material", std::type_index(typeid(Material)), {".mat.json"},
                          [](std::string_view file, std::span<const uint8_t> bytes, AssetSource& source) {
                            auto json = ParseJsonFile(bytes, file);
                            auto m = std::make_shared<Material>(ReadRecord<Material>(json, file, &source));
                            return std::static_pointer_cast<Asset>(m);
                          }});
    return true;
  }();
  (void)done;
}

Resources::Resources(Runtime& rt) {
  RegisterCoreKinds();
  if (rt.config().packagePath.empty()) {
    openError_ = "no package given";
    return;
  }
  package_ = Package::Open(rt.config().packagePath, &openError_);
}

Resources::Resources(std::unique_ptr<Package> package) : package_(std::move(package)) { RegisterCoreKinds(); }

std::shared_ptr<Asset> Resources::LoadKind(std::string_view path, const AssetKind& kind, bool& found) {
  found = false;
  if (!package_) return nullptr;
  std::shared_ptr<const std::vector<uint8_t>> bytesOfThisLoad;
  for (const std::string& suffix : kind.suffixes) {
    const std::string entry = "resources/" + std::string(path) + suffix;
    std::string_view file = entry;
    // "meshes/apple.glb#slice0": the part after '#' names something inside the file.
    const size_t hash = suffix.empty() ? entry.find('#') : std::string::npos;
    if (hash != std::string::npos) file = std::string_view(entry).substr(0, hash);
    const bool inContainer = hash != std::string::npos;
    if (inContainer && container_.bytes && container_.file == file) {
      found = true;  // read for the address before this one
    } else {
      if (!IsSafeEntry(file) || !package_->Exists(file)) continue;
      found = true;
      ++storageReads_;
      auto read = package_->Read(file);
      if (!read) throw LoadError(std::string(file) + ": cannot be read");
      auto kept = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
      if (inContainer)
        container_ = {std::string(file), kept, nullptr, std::type_index(typeid(void))};
      else
        bytesOfThisLoad = std::move(kept);
    }
    const std::vector<uint8_t>& bytes = inContainer ? *container_.bytes : *bytesOfThisLoad;
    std::shared_ptr<Asset> asset;
    try {
      asset = kind.load(entry, bytes, *this);
    } catch (const LoadError&) {
      throw;
    } catch (const std::exception& e) {
      // A reader that let through an error of its own (a JSON type error, an allocation) still
      // fails as the file's load error, which every caller of a load already handles.
      throw LoadError(std::string(file) + ": cannot be loaded (" + e.what() + ")");
    }
    if (asset) asset->path = std::string(path);
    return asset;
  }
  return nullptr;
}

std::shared_ptr<Asset> Resources::LoadOrThrow(std::string_view path, std::type_index kind) {
  const AssetKind* k = AssetKinds::Find(kind);
  if (!k) return nullptr;
  bool found = false;
  return LoadKind(path, *k, found);
}

std::shared_ptr<Asset> Resources::LoadTyped(std::string_view path, std::type_index kind) {
  try {
    return LoadOrThrow(path, kind);
  } catch (const LoadError& e) {
    Log::Error(e.what());
    return nullptr;
  }
}

std::shared_ptr<Asset> Resources::Load(std::string_view path) {
  for (const AssetKind& kind : AssetKinds::All()) {
    bool found = false;
    try {
      auto asset = LoadKind(path, kind, found);
      if (found) return asset;
    } catch (const LoadError& e) {
      Log::Error(e.what());
      return nullptr;
    }
  }
  return nullptr;
}

std::shared_ptr<Asset> Resources::LoadAsset(std::string_view path, std::type_index kind) {
  const std::string key = AssetKey(path, kind);
  auto it = shared_.find(key);
  if (it != shared_.end()) return it->second;
  auto asset = LoadOrThrow(path, kind);  // errors reach the asset that asked, which names itself
  if (asset) shared_[key] = asset;
  return asset;
}

PrefabLookup Resources::Prefabs() {
  return [this](std::string_view path) {
    return std::static_pointer_cast<Template>(LoadOrThrow(path, std::type_index(typeid(Template))));
  };
}

static nlohmann::json ReadScene(Package* package, std::string_view name, std::string& file) {
  file = "scenes/" + std::string(name) + ".scene.json";
  if (!package) throw LoadError("no package to load " + file + " from");
  if (!IsSafeEntry(file)) throw LoadError("bad scene name '" + std::string(name) + "'");
  auto bytes = package->Read(file);
  if (!bytes) throw LoadError("no scene '" + std::string(name) + "' (" + file + ") in " + package->path());
  return ParseJsonFile(*bytes, file);
}

void Resources::LoadScene(std::string_view name) {
  std::string file;
  const nlohmann::json scene = ReadScene(package_.get(), name, file);
  // Checked before the loaded scene goes, so a bad file leaves it untouched; checked once.
  const PrefabLookup prefabs = Prefabs();
  engine::CheckScene(scene, file, this, prefabs);
  Runtime::Current().BeginScene(std::string(name));
  BuildCheckedScene(scene, file, this, prefabs);
}

void Resources::CheckScene(std::string_view name) {
  std::string file;
  const nlohmann::json scene = ReadScene(package_.get(), name, file);
  engine::CheckScene(scene, file, this, Prefabs());
}

}  // namespace engine
