/*
 * Parses a bundle held in memory and loads its assets on demand. Parsing walks the header once and
 * checks each entry against the data, so later loads can slice the bytes without checking again. A
 * load either follows a reference into another registered bundle or finds the loader for the
 * entry's stored kind, runs it and caches the result. While a loader runs, its own lookups come
 * back through a source object that tries this bundle first, so loads can nest. The loaded flag
 * guards lookups by name, since the entry table outlives the bytes.
 */
#include "engine/bundles/asset_bundle.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/assets/resources.h"
#include "engine/bundles/bundle_format.h"
#include "engine/bundles/bundle_registry.h"
#include "engine/bundles/bytes_asset.h"
#include "engine/log/log.h"
#include "engine/scene/runtime.h"
#include "engine/serial/field_codec.h"

namespace engine {

namespace fmt = bundle_format;

namespace {

// Reads the header, never past `end_`.
class HeaderCursor {
 public:
  // `start` must not exceed `end`: the checks below subtract unsigned values, and a negative
  // remainder would look huge.
  HeaderCursor(std::span<const uint8_t> bytes, size_t start, size_t end)
      : bytes_(bytes), pos_(start), end_(end) {}

  bool U32(uint32_t& out) {
    if (end_ - pos_ < 4) return false;
    out = 0;
    for (int i = 3; i >= 0; --i) out = out << 8 | bytes_[pos_ + static_cast<size_t>(i)];
    pos_ += 4;
    return true;
  }
  bool U64(uint64_t& out) {
    uint32_t lo = 0, hi = 0;
    // Checking all eight bytes first means neither half can fail, and a read that does not fit
    // moves nothing.
    if (end_ - pos_ < 8) return false;
    U32(lo);
    U32(hi);
    out = static_cast<uint64_t>(hi) << 32 | lo;
    return true;
  }
  bool String(std::string& out) {
    uint32_t length = 0;
    // A length that does not fit leaves the cursor just behind the length field, so the caller has
    // to give up after a failure.
    if (!U32(length) || end_ - pos_ < length) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return true;
  }
  size_t pos() const { return pos_; }
  size_t left() const { return end_ - pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_;  // always <= end_
  size_t end_;  // <= bytes_.size()
};

}  // namespace

// Where the assets of a bundle find what they refer to: first the bundle's own entries (a "ref"
// entry leading on to another loaded bundle), then the package's resources.
class BundleAssetSource final : public AssetSource {
 public:
  BundleAssetSource(AssetBundle& bundle, int depth) : bundle_(bundle), depth_(depth) {}
  std::shared_ptr<Asset> LoadAsset(std::string_view path, std::type_index kind) override {
    // A name found in the bundle settles the lookup, even when loading it gives null; resources
    // are asked only for names the bundle lacks. The depth is handed on, so references met while
    // loading a dependency add to the chain that led here.
    if (const BundleEntry* entry = bundle_.Find(path)) return bundle_.LoadEntry(*entry, kind, true, depth_);
    if (Runtime* rt = Runtime::CurrentOrNull()) return rt->Service<Resources>().LoadAsset(path, kind);
    return nullptr;
  }

 private:
  AssetBundle& bundle_;
  int depth_;
};

std::shared_ptr<AssetBundle> AssetBundle::Parse(std::vector<uint8_t> bytes, std::string* error) {
  auto fail = [error](std::string message) -> std::shared_ptr<AssetBundle> {
    if (error) *error = "not an asset bundle: " + message;
    return nullptr;
  };
  if (bytes.size() < fmt::kFixedHeader)
    return fail(std::to_string(bytes.size()) + " bytes, shorter than a header");
  if (std::memcmp(bytes.data(), fmt::kMagic, 4) != 0) return fail("wrong magic");
  HeaderCursor fixed(bytes, 4, fmt::kFixedHeader);
  uint32_t version = 0, headerSize = 0;
  fixed.U32(version);
  fixed.U32(headerSize);
  if (version != fmt::kVersion) {
    return fail("version " + std::to_string(version) + ", this engine reads version " +
                std::to_string(fmt::kVersion));
  }
  // Both bounds matter: the second cursor starts at kFixedHeader and must not start past its end,
  // and the data size below is a subtraction that must not wrap.
  if (headerSize < fmt::kFixedHeader || headerSize > bytes.size()) {
    return fail("header size " + std::to_string(headerSize) + " outside the " + std::to_string(bytes.size()) +
                " bytes");
  }

  auto bundle = std::shared_ptr<AssetBundle>(new AssetBundle());
  HeaderCursor in(bytes, fmt::kFixedHeader, headerSize);
  uint32_t count = 0;
  if (!in.String(bundle->loadPath_)) return fail("the load path runs past the header");
  if (!in.U32(count)) return fail("the header ends before the asset count");
  // An entry takes at least 24 header bytes: a hostile count cannot make us reserve more.
  if (count > in.left() / 24)
    return fail("asset count " + std::to_string(count) + " does not fit in the header");
  const uint64_t dataSize = bytes.size() - headerSize;
  bundle->entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    BundleEntry e;
    const std::string which = "asset " + std::to_string(i);
    // With both strings empty an entry is 4 + 4 + 8 + 8 = 24 bytes, the minimum the count check
    // above divides by.
    if (!in.String(e.name) || !in.String(e.kind) || !in.U64(e.offset) || !in.U64(e.size))
      return fail(which + ": its entry runs past the header");
    if (e.name.empty()) return fail(which + " has no name");
    if (e.kind.empty()) return fail(which + " ('" + e.name + "') has no kind");
    // Written without offset + size, which can wrap: with 100 data bytes, offset 90 and size 2^64
    // - 1 would add up to 89 and pass. Here the size is compared with 100 - 90 = 10 and refused.
    if (e.offset > dataSize || e.size > dataSize - e.offset) {
      return fail(which + " ('" + e.name + "') lies outside the data (offset " + std::to_string(e.offset) +
                  ", size " + std::to_string(e.size) + ", data " + std::to_string(dataSize) + " bytes)");
    }
    // The index stores the position this entry is about to take, so this must come before the
    // push, which also moves the name out of `e`.
    if (!bundle->index_.emplace(e.name, bundle->entries_.size()).second) {
      return fail(which + ": the name '" + e.name + "' is used twice");
    }
    bundle->entries_.push_back(std::move(e));
  }
  if (in.left() != 0) return fail(std::to_string(in.left()) + " unused bytes at the end of the header");
  bundle->dataStart_ = headerSize;
  bundle->bytes_ = std::move(bytes);
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, std::string* error) {
  std::string why;
  auto bundle = Parse(std::move(bytes), &why);
  if (bundle) {
    Runtime* rt = Runtime::CurrentOrNull();
    // Without a current runtime the bundle still loads but is registered nowhere, so no reference
    // can reach it.
    if (rt && !rt->Service<BundleRegistry>().Register(bundle)) {
      why = "a bundle with the load path '" + bundle->loadPath() + "' is loaded already";
      bundle = nullptr;
    }
  }
  if (!bundle) {
    if (error)
      *error = why;
    else
      Log::Error("AssetBundle.LoadFromMemory: " + why);
  }
  return bundle;
}

const BundleEntry* AssetBundle::Find(std::string_view name) const {
  // Unload empties the bytes but keeps the entries and the index. This test is what stops a later
  // lookup from slicing an empty buffer.
  if (!loaded_) return nullptr;
  auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  if (!loaded_) return names;
  names.reserve(entries_.size());
  for (const BundleEntry& e : entries_) names.push_back(e.name);
  return names;
}

// The span points into the bundle's own buffer, so it must not be used after Unload or after the
// bundle is gone.
std::span<const uint8_t> AssetBundle::EntryBytes(std::string_view name) const {
  const BundleEntry* e = Find(name);
  if (!e) return {};
  return std::span<const uint8_t>(bytes_).subspan(dataStart_ + e->offset, e->size);
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view name) {
  const BundleEntry* e = Find(name);
  // With `typed` false the kind is not compared; typeid(void) only fills the parameter.
  return e ? LoadEntry(*e, std::type_index(typeid(void)), false, 0) : nullptr;
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view name, std::type_index kind) {
  const BundleEntry* e = Find(name);
  return e ? LoadEntry(*e, kind, true, 0) : nullptr;
}

std::shared_ptr<Asset> AssetBundle::LoadEntry(const BundleEntry& entry, std::type_index kind, bool typed,
                                              int depth) {
  const std::string where = "bundle '" + loadPath_ + "', asset '" + entry.name + "'";
  std::span<const uint8_t> data =
      std::span<const uint8_t>(bytes_).subspan(dataStart_ + entry.offset, entry.size);

  // References are resolved before the cache is consulted and are not cached here, so each load
  // follows whichever bundle is registered under the path at that moment.
  if (entry.kind == fmt::kRefKind) {
    // A chain of references longer than this is a loop between bundles.
    constexpr int kMaxReferenceDepth = 8;
    // Loads by name start at depth 0 and each hop adds one. Eight references in a row ending in an
    // ordinary asset still load; a ninth reference, met at depth 8, is refused.
    if (depth >= kMaxReferenceDepth) {
      Log::Warning(where + ": the chain of references is too long (a loop?); it reads as absent");
      return nullptr;
    }
    // Exceptions are turned off: malformed JSON gives a value that is not an object and ends in
    // the error below. The `contains` tests must come first, because [] on a const object needs
    // the key to exist.
    const auto ref = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!ref.is_object() || !ref.contains("bundle") || !ref["bundle"].is_string() || !ref.contains("asset") ||
        !ref["asset"].is_string()) {
      Log::Error(where + ": a reference needs {\"bundle\": LOAD PATH, \"asset\": NAME}");
      return nullptr;
    }
    const std::string target = ref["bundle"];
    const std::string asset = ref["asset"];
    Runtime* rt = Runtime::CurrentOrNull();
    std::shared_ptr<AssetBundle> other = rt ? rt->Service<BundleRegistry>().Find(target) : nullptr;
    if (!other) {
      Log::Warning(where + " refers to '" + asset + "' of bundle '" + target +
                   "', which is not loaded (its load failed?); the reference reads as absent");
      return nullptr;
    }
    const BundleEntry* e = other->Find(asset);
    if (!e) {
      Log::Warning(where + " refers to '" + asset + "' of bundle '" + target +
                   "', which holds no such asset; the reference reads as absent");
      return nullptr;
    }
    // The other bundle does the loading, so the asset lands in its cache and looks up its own
    // dependencies there first.
    return other->LoadEntry(*e, kind, typed, depth + 1);
  }

  std::type_index stored(typeid(void));
  const AssetKind* assetKind = nullptr;
  if (entry.kind == fmt::kBytesKind) {
    stored = std::type_index(typeid(BytesAsset));
  } else {
    Resources::RegisterCoreKinds();
    // The loop does not stop at a match, so of two kinds with the same name the later one wins.
    for (const AssetKind& k : AssetKinds::All())
      if (k.name == entry.kind) assetKind = &k;
    if (!assetKind) {
      Log::Error(where + ": unknown asset kind '" + entry.kind + "'");
      return nullptr;
    }
    stored = assetKind->type;
  }
  // Tested before the loader runs, so asking for the wrong kind costs no decoding and logs
  // nothing.
  if (typed && stored != kind) return nullptr;

  // Keyed by the stored kind, not the requested one, so typed and untyped loads share one object.
  const std::string key = AssetKey(entry.name, stored);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  std::shared_ptr<Asset> asset;
  if (!assetKind) {
    auto raw = std::make_shared<BytesAsset>();
    raw->bytes.assign(data.begin(), data.end());
    asset = raw;
  } else {
    try {
      // The source lives only for this call, so a loader must not keep a reference to it.
      BundleAssetSource source(*this, depth);
      asset = assetKind->load(loadPath_ + ":" + entry.name, data, source);
    } catch (const LoadError& e) {
      Log::Error(where + ": " + e.what());
      return nullptr;
    } catch (const std::exception& e) {
      Log::Error(where + ": " + e.what());
      return nullptr;
    }
  }
  // Failures are not cached: the next request runs the loader again.
  if (!asset) return nullptr;
  // The asset carries the bare entry name, not the "load path:name" string given to the loader.
  asset->path = entry.name;
  cache_.emplace(key, asset);
  return asset;
}

void AssetBundle::Unload() {
  if (!loaded_) return;
  if (Runtime* rt = Runtime::CurrentOrNull())
    if (auto* registry = rt->FindService<BundleRegistry>()) registry->Unregister(*this);
  loaded_ = false;
  // clear() alone keeps the capacity; shrink_to_fit asks for the memory itself to be released.
  bytes_.clear();
  bytes_.shrink_to_fit();
  cache_.clear();  // assets already loaded live on with whoever holds them
}

}  // namespace engine
