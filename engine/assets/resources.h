#pragma once
// Resources: assets of the package's "resources/" folder loaded by path, untyped (the first kind
// found, in the order template, config asset, material, then kinds added later) or typed. A missing
// path answers null. Top-level loads read storage every time (callers keep what they need, as the
// game's template cache does); assets that others refer to (meshes, materials) are kept once loaded.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/io/package.h"
#include "engine/log/log.h"
#include "engine/serial/config_asset.h"
#include "engine/serial/template.h"

namespace engine {

class Resources final : public AssetSource {
 public:
  explicit Resources(Runtime& rt);
  // For tools: resources of an explicit package (a folder or zip), or of a source asset folder
  // laid out like one ("resources/", "scenes/").
  explicit Resources(std::unique_ptr<Package> package);
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  // A hint that these files ("meshes/apple.glb") will soon be loaded as `kind`, by their own
  // address or by addresses inside them ("meshes/apple.glb#slice0"): worker threads, each reading
  // through a package of its own, read and decode them ahead, each once. A kind that parses its
  // file through ContainerParse is decoded up to that parse (what it makes of the parsed form, and
  // logs about it, the load does as always; a kind may make more of the parse there when
  // decodingAhead(), as the mesh kind makes the file's meshes for its loads to copy); another is
  // loaded whole. The load that then wants one
  // takes what was made, and the lines its decoding logged are written then, on the loading
  // thread, where they would have been. One not yet started, or still under way after a moment
  // (a worker the system put aside), the load makes itself. What is read, checked and logged
  // stays the same; a failure is decoded again by the load for its own error. Without threads
  // (the browser), or a package that cannot be opened twice, nothing is done ahead. One hint per
  // Resources.
  void DecodeAhead(std::type_index kind, std::vector<std::string> paths);

  // Untyped: the asset as it is, or null. Bad data is logged as an error and answers null.
  std::shared_ptr<Asset> Load(std::string_view path);
  template <class T>
  std::shared_ptr<T> Load(std::string_view path) {
    return std::static_pointer_cast<T>(LoadTyped(path, std::type_index(typeid(T))));
  }
  std::shared_ptr<Asset> LoadTyped(std::string_view path, std::type_index kind);
  // As LoadTyped, but bad data throws LoadError instead of logging (for checks and tools).
  std::shared_ptr<Asset> LoadOrThrow(std::string_view path, std::type_index kind);

  // AssetSource: loads made by other assets go through the shared cache.
  std::shared_ptr<Asset> LoadAsset(std::string_view path, std::type_index kind) override;

  // Builds scenes/NAME.scene.json into a new loaded scene. Throws LoadError.
  void LoadScene(std::string_view name);
  // Checks a scene without building it. Throws LoadError.
  void CheckScene(std::string_view name);
  // As LoadOrThrow for a template, except that one the last scene check parsed (the scene not yet
  // loaded) is answered with that same template, not parsed again: for the further checks of
  // the scene, which only read it.
  std::shared_ptr<Template> CheckedTemplate(std::string_view path);

  Package* package() const { return package_.get(); }
  const std::string& openError() const { return openError_; }
  size_t storageReads() const { return storageReads_; }

  static void RegisterCoreKinds();
  // A decoder's own Resources, working ahead of the game's loads beside its thread.
  bool decodingAhead() const { return parseOnly_; }

  // What a loader made of a file that holds several assets ("meshes/apple.glb#slice0", "#slice1",
  // ...): the addresses into one file load one after another, so the last such file's bytes and
  // its parsed form are kept for the next. `bytes` must be what this Resources handed the loader.
  template <class T, class Parse>
  std::shared_ptr<const T> ContainerParse(std::span<const uint8_t> bytes, Parse parse) {
    const bool kept = container_.bytes && bytes.data() == container_.bytes->data() &&
                      bytes.size() == container_.bytes->size();
    if (kept && container_.parsed && container_.parsedType == std::type_index(typeid(T)))
      return std::static_pointer_cast<const T>(container_.parsed);
    auto parsed = std::make_shared<const T>(parse());
    if (kept) {
      container_.parsed = parsed;
      container_.parsedType = std::type_index(typeid(T));
      if (parseOnly_) throw ParsedAhead{};  // a decoder's work ends with the parse
    }
    return parsed;
  }

 private:
  std::shared_ptr<Asset> LoadKind(std::string_view path, const AssetKind& kind, bool& found);
  // The templates a scene's check looked up, by path: each parsed once for the whole check, and
  // kept for the load of the same scene that follows it (its check and build then read none again).
  struct SceneTemplates {
    std::string scene;
    std::unordered_map<std::string, std::shared_ptr<Template>> byPath;
  };
  PrefabLookup Prefabs(SceneTemplates* keep);

  // What a decoder made of one file ahead of its load.
  struct Ahead {
    enum class State { Queued, Decoding, Done, Taken } state = State::Queued;
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // null: not read (the load reads it for its error)
    std::shared_ptr<const void> parsed;                 // the container's parsed form, when the kind keeps one
    std::type_index parsedType = std::type_index(typeid(void));
    std::shared_ptr<Asset> whole;                       // the asset of the file's own address; null if it failed
    std::vector<LogCapture::Line> lines;                // what decoding it logged, held for the load
  };
  void DecodeAheadWork();
  // The file's decoding, once, or nullopt (not hinted, not started: the caller does it itself).
  std::optional<Ahead> TakeAhead(const std::string& file);

  std::unique_ptr<Package> package_;
  std::string openError_;
  size_t storageReads_ = 0;
  std::unordered_map<std::string, std::shared_ptr<Asset>> shared_;  // by AssetKey
  struct Container {
    std::string file;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::shared_ptr<const void> parsed;
    std::type_index parsedType = std::type_index(typeid(void));
  };
  Container container_;  // the last file read for an address inside it (or decoded ahead)
  struct ParsedAhead {};  // not a std::exception: no load's handler takes it for a failure
  bool parseOnly_ = false;  // a decoder's own Resources: ContainerParse ends the load
  SceneTemplates checked_;  // of the last scene checked and not yet loaded

  // Two decoders beside the game's thread, as the package's own reading ahead has: a phone has
  // few cores to spare.
  static constexpr size_t kDecodeWorkers = 2;
  static constexpr std::chrono::milliseconds kAheadPatience{1};
  std::mutex aheadMutex_;
  std::condition_variable aheadDone_;
  std::unordered_map<std::string, Ahead> ahead_;  // by package entry ("resources/meshes/apple.glb")
  std::vector<std::string> aheadQueue_;             // entries in the order hinted
  size_t aheadNext_ = 0;                            // the next queue entry a decoder claims
  bool aheadStopping_ = false;
  std::unique_ptr<AssetKind> aheadKind_;             // a copy: the registry may change meanwhile
  std::vector<std::thread> aheadWorkers_;           // last: joined before anything above goes
};

}  // namespace engine
