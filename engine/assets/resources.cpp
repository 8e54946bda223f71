#include "engine/assets/resources.h"

#include "engine/assets/material.h"
#include "engine/log/alloc_role.h"
#include "engine/serial/json_limits.h"

namespace engine {

void Resources::RegisterCoreKinds() {
  // The static's initialiser runs once per process, so a second Resources does not register the
  // kinds again.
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

// Without a package path the object is still usable: openError_ holds the reason, asset loads
// answer null and scene loads throw.
Resources::Resources(Runtime& rt) {
  RegisterCoreKinds();
  if (rt.config().packagePath.empty()) {
    openError_ = "no package given";
    return;
  }
  package_ = Package::Open(rt.config().packagePath, &openError_);
}

Resources::Resources(std::unique_ptr<Package> package) : package_(std::move(package)) { RegisterCoreKinds(); }

Resources::~Resources() {
  {
    std::lock_guard lock(aheadMutex_);
    aheadStopping_ = true;
  }
  for (std::thread& t : aheadWorkers_) t.join();
}

void Resources::DecodeAhead(std::type_index kind, std::vector<std::string> paths) {
#ifndef __EMSCRIPTEN__
  const AssetKind* k = AssetKinds::Find(kind);
  const unsigned cores = std::thread::hardware_concurrency();
  const size_t workers = std::min<size_t>({kDecodeWorkers, cores > 1 ? cores - 1 : 0, paths.size()});
  if (!k || !package_ || package_->path().empty() || workers == 0) return;
  std::lock_guard lock(aheadMutex_);
  if (!aheadWorkers_.empty()) return;  // one hint per Resources
  aheadKind_ = std::make_unique<AssetKind>(*k);
  for (const std::string& path : paths) {
    std::string entry = "resources/" + path;
    if (!IsSafeEntry(entry) || entry.find('#') != std::string::npos || ahead_.count(entry)) continue;
    ahead_[entry];
    aheadQueue_.push_back(std::move(entry));
  }
  for (size_t i = 0; i < workers; ++i) aheadWorkers_.emplace_back([this] { DecodeAheadWork(); });
#else
  (void)kind;
  (void)paths;
#endif
}

// Each decoder has a Resources of its own over a package of its own: what it loads (the file, and
// what the file refers to) never touches the game's caches, and its container cache keeps the
// parsed form a load of an address inside the file then finds.
void Resources::DecodeAheadWork() {
  alloc_role::MarkAheadWork();  // the game's own loading, not a driver's, done ahead
  std::unique_ptr<Package> own = Package::Open(package_->path(), nullptr);
  if (!own) return;
  Resources scratch(std::move(own));
  scratch.parseOnly_ = true;
  std::unique_lock lock(aheadMutex_);
  while (!aheadStopping_ && aheadNext_ < aheadQueue_.size()) {
    const std::string entry = aheadQueue_[aheadNext_++];
    if (ahead_[entry].state != Ahead::State::Queued) continue;  // the game loads it itself
    ahead_[entry].state = Ahead::State::Decoding;
    lock.unlock();
    Ahead made;
    {
      LogHold hold;
      if (std::optional<std::vector<uint8_t>> read = scratch.package_->Read(entry)) {
        made.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
        scratch.container_ = {entry, made.bytes, nullptr, std::type_index(typeid(void))};
        try {
          made.whole = aheadKind_->load(entry, *made.bytes, scratch);
          if (made.whole) made.whole->path = entry.substr(std::string_view("resources/").size());
        } catch (const ParsedAhead&) {
          made.whole.reset();  // parsed: the load makes the asset of it
        } catch (...) {
          made.whole.reset();  // the load decodes it again, for its own error
        }
        made.parsed = scratch.container_.parsed;
        made.parsedType = scratch.container_.parsedType;
        scratch.container_ = {};
      }
      made.lines = hold.Take();
    }
    lock.lock();
    if (ahead_[entry].state == Ahead::State::Taken) continue;  // the game did not wait for it
    made.state = Ahead::State::Done;
    ahead_[entry] = std::move(made);
    aheadDone_.notify_all();
  }
}

std::optional<Resources::Ahead> Resources::TakeAhead(const std::string& file) {
  std::unique_lock lock(aheadMutex_);
  if (ahead_.empty()) return std::nullopt;
  const auto it = ahead_.find(file);
  if (it == ahead_.end()) return std::nullopt;
  // One under way is waited for a moment, as it is likely nearly done; a worker the system has put
  // aside (a loaded machine) must not hold the game up longer than decoding the file itself.
  aheadDone_.wait_for(lock, kAheadPatience, [&] { return it->second.state != Ahead::State::Decoding; });
  const bool done = it->second.state == Ahead::State::Done;
  Ahead taken = std::move(it->second);
  it->second = Ahead{};
  it->second.state = Ahead::State::Taken;
  if (!done) return std::nullopt;
  return taken;
}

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
    bool viaContainer = inContainer;
    std::shared_ptr<Asset> decoded;  // made ahead by a decoder, for this very load
    if (inContainer && container_.bytes && container_.file == file) {
      found = true;  // read for the address before this one
    } else {
      if (!IsSafeEntry(file) || !package_->Exists(file)) continue;
      found = true;
      ++storageReads_;
      std::optional<Ahead> ahead = TakeAhead(std::string(file));
      if (ahead) LogHold::Write(ahead->lines);
      std::shared_ptr<const std::vector<uint8_t>> kept;
      if (ahead && ahead->bytes) {
        kept = ahead->bytes;
      } else {
        auto read = package_->Read(file);
        if (!read) throw LoadError(std::string(file) + ": cannot be read");
        kept = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
      }
      const bool sameKind = ahead && aheadKind_ && aheadKind_->type == kind.type;
      // The file's parsed form, made ahead, reaches the loader as the container cache would.
      const bool parsedAhead = sameKind && !ahead->whole && ahead->parsed;
      if (inContainer || parsedAhead) {
        container_ = {std::string(file), kept, nullptr, std::type_index(typeid(void))};
        if (parsedAhead) {
          container_.parsed = ahead->parsed;
          container_.parsedType = ahead->parsedType;
        }
        viaContainer = true;
      } else {
        bytesOfThisLoad = std::move(kept);
        if (sameKind) decoded = ahead->whole;
      }
    }
    const std::vector<uint8_t>& bytes = viaContainer ? *container_.bytes : *bytesOfThisLoad;
    std::shared_ptr<Asset> asset = decoded;
    try {
      if (!asset) asset = kind.load(entry, bytes, *this);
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

// Null means either a kind nobody registered or a path with no file; only a file that exists but
// fails throws.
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
      // The first kind with a file settles the answer, even a null one; a broken file likewise
      // ends the search instead of falling through to a later kind.
      if (found) return asset;
    } catch (const LoadError& e) {
      Log::Error(e.what());
      return nullptr;
    }
  }
  return nullptr;
}

std::shared_ptr<Asset> Resources::LoadAsset(std::string_view path, std::type_index kind) {
  // The kind goes into the key because one path can name files of several kinds.
  const std::string key = AssetKey(path, kind);
  auto it = shared_.find(key);
  if (it != shared_.end()) return it->second;
  auto asset = LoadOrThrow(path, kind);  // errors reach the asset that asked, which names itself
  // Only successes are kept, so a missing path is searched for again at the next request.
  if (asset) shared_[key] = asset;
  return asset;
}

std::shared_ptr<Template> Resources::CheckedTemplate(std::string_view path) {
  if (auto it = checked_.byPath.find(std::string(path)); it != checked_.byPath.end()) return it->second;
  return std::static_pointer_cast<Template>(LoadOrThrow(path, std::type_index(typeid(Template))));
}

PrefabLookup Resources::Prefabs(SceneTemplates* keep) {
  return [this, keep](std::string_view path) {
    const std::string key(path);
    if (auto it = keep->byPath.find(key); it != keep->byPath.end()) return it->second;
    auto t = std::static_pointer_cast<Template>(LoadOrThrow(path, std::type_index(typeid(Template))));
    keep->byPath.emplace(key, t);
    return t;
  };
}

// Fills in `file` before anything can fail, as the errors here and the caller's later checks name
// it.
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
  SceneTemplates templates = checked_.scene == name ? std::move(checked_) : SceneTemplates{std::string(name), {}};
  checked_ = {};
  const PrefabLookup prefabs = Prefabs(&templates);
  engine::CheckScene(scene, file, this, prefabs);
  Runtime::Current().BeginScene(std::string(name));
  BuildCheckedScene(scene, file, this, prefabs);
}

void Resources::CheckScene(std::string_view name) {
  std::string file;
  checked_ = {};
  const nlohmann::json scene = ReadScene(package_.get(), name, file);
  SceneTemplates templates{std::string(name), {}};
  engine::CheckScene(scene, file, this, Prefabs(&templates));
  checked_ = std::move(templates);  // only a scene that passed: a failed check keeps nothing
}

}  // namespace engine
