/*
 * Checks a package in stages and collects messages, stopping early only when dep.all cannot be
 * read. The records from dep.all go through CheckGraph, which yields the loadable ones with
 * dependencies first; CheckBundles then loads them in that order, so references between bundles
 * can resolve while CheckAssets loads their assets. Loaded bundles stay in one map, which decides
 * whether dependents are tried and serves the page checks, and are unloaded at the end. A bundle
 * skipped because of another one adds no message of its own.
 */
#include "game/bundles/bundle_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "engine/bundles/asset_bundle.h"
#include "engine/bundles/bundle_format.h"
#include "engine/io/package.h"
#include "engine/log/log.h"
#include "engine/serial/template.h"
#include "game/bundles/asset_bundle_data_reader.h"
#include "game/bundles/asset_bundle_path_resolver.h"
#include "game/bundles/bundle_naming.h"
#include "game/bundles/memory_stream.h"
#include "game/bundles/run_time_encrypt.h"

namespace game {
namespace {

const std::string kDepFile = std::string(kPackageBundleFolder) + "dep.all";

std::string Describe(const AssetBundleData& abd) {
  return std::string(kPackageBundleFolder) + abd.fullName + " (bundle '" + abd.debugName + "' of dep.all)";
}

// The dependency file through the game's reader; null with the reason in `errors`.
std::unique_ptr<AssetBundleDataReader> ReadDepFile(engine::Package& package, std::vector<std::string>& errors) {
  std::string error;
  auto bytes = package.Read(kDepFile, &error);
  if (!bytes) {
    std::string why = kDepFile + ": missing (the game finds its page bundles through it)";
    if (!package.List("bundles/").empty()) why += "; this is a source folder: kestrum-pack builds the package";
    errors.push_back(why);
    return nullptr;
  }
  // The reader is chosen from the bytes themselves; null means that neither form was recognised,
  // and the checks below only refine the message.
  std::unique_ptr<AssetBundleDataReader> reader = ChooseDepReader(*bytes);
  if (!reader) {
    std::string why = kDepFile + ": neither the text form (\"ABDT\") nor the binary form (\"ABDB\")";
    if (bytes->size() >= 3 && (*bytes)[0] == 0xEF && (*bytes)[1] == 0xBB && (*bytes)[2] == 0xBF)
      why += ": it starts with a UTF-8 byte-order mark";
    else if (bytes->empty())
      why += ": it is empty";
    errors.push_back(why);
    return nullptr;
  }
  MemoryStream stream(*bytes);
  try {
    reader->Read(stream);
  } catch (const AssetBundleDataError& e) {
    errors.push_back(kDepFile + ": broken: " + e.what());
    return nullptr;
  } catch (const std::exception& e) {  // a length claim too large to hold, say: still a broken file
    errors.push_back(kDepFile + ": broken: " + e.what());
    return nullptr;
  }
  return reader;
}

// Records by full name, in name order so the messages come in the same order every run.
using Records = std::map<std::string, std::shared_ptr<AssetBundleData>>;

// Dependencies that have no record, and cycles, each named once. Records on a cycle or with an
// unlisted dependency are left out of `loadable`; the rest come dependencies first.
void CheckGraph(const Records& records, std::vector<std::string>& errors, std::vector<const AssetBundleData*>& loadable) {
  // None is not visited yet, Open is on the current stack, Done is loadable, and Bad cannot load,
  // either by itself or through a dependency.
  enum class Mark { None, Open, Done, Bad };
  // The keys are views into strings owned by `records`, which must outlive this map.
  std::map<std::string_view, Mark> marks;
  for (const auto& [name, abd] : records)
    for (const std::string& dep : abd->dependencies)
      if (!records.count(dep)) {
        errors.push_back(Describe(*abd) + ": depends on '" + dep + "', which dep.all does not list");
        // Marked before the walk starts, so the record is neither used as a start nor pushed
        // later, and whatever depends on it turns Bad in its turn.
        marks[name] = Mark::Bad;
      }
  // Depth first with an explicit stack: a hostile file may hold chains of any length.
  for (const auto& [start, startRecord] : records) {
    if (marks[start] != Mark::None) continue;
    struct Frame {
      const AssetBundleData* abd;
      size_t next = 0;
    };
    std::vector<Frame> stack{{startRecord.get()}};
    marks[start] = Mark::Open;
    while (!stack.empty()) {
      Frame& top = stack.back();
      // All dependencies have been followed, so the record can be settled. With A depending on B,
      // B is popped first and `loadable` becomes B, A; if B is Bad, A becomes Bad too and neither
      // is added.
      if (top.next == top.abd->dependencies.size()) {
        Mark& mark = marks[top.abd->fullName];
        bool bad = mark == Mark::Bad;
        for (const std::string& dep : top.abd->dependencies) bad = bad || marks[dep] == Mark::Bad;
        mark = bad ? Mark::Bad : Mark::Done;
        if (!bad) loadable.push_back(top.abd);
        stack.pop_back();
        continue;
      }
      const std::string& dep = top.abd->dependencies[top.next++];
      const auto it = records.find(dep);
      if (it == records.end()) continue;  // named above
      Mark& mark = marks[dep];
      // An Open dependency is still on the stack, so this edge closes a cycle. For the stack X, A,
      // B with B depending on A, the chain starts at A and reads "A -> B -> A", leaving out X,
      // which merely leads there.
      if (mark == Mark::Open) {
        std::string chain;
        bool on = false;
        for (const Frame& f : stack) {
          on = on || f.abd->fullName == dep;
          if (on) chain += f.abd->debugName + " -> ";
        }
        errors.push_back(kDepFile + ": dependency cycle " + chain + it->second->debugName +
                         " (these bundles can never load)");
        // The whole stack turns Bad, X included, since it needs a record on the cycle. Another
        // edge back to one of these records then finds Bad instead of Open and reports nothing
        // more.
        for (const Frame& f : stack) marks[f.abd->fullName] = Mark::Bad;
      } else if (mark == Mark::None) {
        mark = Mark::Open;
        // Growing the stack may move its frames, so `top` must not be used after this; the next
        // round fetches it again.
        stack.push_back({it->second.get()});
      }
    }
  }
}

// The bundle file of a record, descrambled and loaded into the current runtime; null with the
// reason in `errors`.
std::shared_ptr<engine::AssetBundle> LoadBundle(engine::Package& package, const AssetBundleData& abd, uint8_t key,
                                                std::vector<std::string>& errors) {
  // Must come before the read, because the name from dep.all is appended to the folder path as it
  // stands.
  if (!AssetBundlePathResolver::IsInsideBundleFolder(abd.fullName)) {
    errors.push_back(kDepFile + ": bundle '" + abd.debugName + "' is named '" + abd.fullName +
                     "', which would leave the bundle folder");
    return nullptr;
  }
  std::string error;
  auto bytes = package.Read(std::string(kPackageBundleFolder) + abd.fullName, &error);
  if (!bytes) {
    errors.push_back(Describe(abd) + ": missing" + (error.empty() ? "" : " (" + error + ")"));
    return nullptr;
  }
  // Descrambles in place, so the magic can be compared next. The size test comes first to keep
  // memcmp within a short file's bytes.
  RunTimeEncrypt::Apply(*bytes, key);
  namespace format = engine::bundle_format;
  if (bytes->size() < sizeof(format::kMagic) || std::memcmp(bytes->data(), format::kMagic, sizeof(format::kMagic)) != 0) {
    errors.push_back(Describe(abd) + ": does not descramble with this build's bundle key: wrong key or damaged");
    return nullptr;
  }
  auto bundle = engine::AssetBundle::LoadFromMemory(std::move(*bytes), &error);
  if (!bundle) {
    errors.push_back(Describe(abd) + ": damaged (truncated?): " + error);
    return nullptr;
  }
  // A file can be intact and still be the wrong bundle, so the load path stored inside it,
  // lower-cased, must match the record's short name.
  if (ToLowerPath(bundle->loadPath()) != abd.shortName) {
    errors.push_back(Describe(abd) + ": holds the bundle '" + bundle->loadPath() + "', not '" + abd.shortName + "'");
    bundle->Unload();
    return nullptr;
  }
  return bundle;
}

// Every asset of the bundle loads without an error or a warning (a reference into a dependency
// included).
void CheckAssets(engine::AssetBundle& bundle, const AssetBundleData& abd, std::vector<std::string>& errors) {
  engine::LogCapture log;
  for (const std::string& name : bundle.GetAllAssetNames()) {
    // Cleared for each asset, so a logged warning is blamed on the asset whose load caused it. An
    // asset that loads but logs a warning still counts as a problem.
    log.Clear();
    const bool ok = bundle.LoadAsset(name) != nullptr;
    if (ok && log.Count(engine::LogLevel::Error) + log.Count(engine::LogLevel::Warning) == 0) continue;
    std::string why = ok ? std::string() : "cannot be loaded";
    for (const auto& line : log.Lines()) why += (why.empty() ? "" : "; ") + line.message;
    errors.push_back(Describe(abd) + ": asset '" + name + "': " + why);
  }
}

}  // namespace

std::vector<std::string> CheckBundles(engine::Package& package, uint8_t key,
                                      std::span<const std::string> pageLoadPaths) {
  std::vector<std::string> errors;
  std::unique_ptr<AssetBundleDataReader> reader = ReadDepFile(package, errors);
  if (!reader) return errors;
  // A sorted copy that shares ownership of the records, which keeps the raw pointers in `loadable`
  // valid until the function returns.
  const Records records(reader->infoMap.begin(), reader->infoMap.end());
  std::vector<const AssetBundleData*> loadable;
  CheckGraph(records, errors, loadable);

  std::map<std::string, std::shared_ptr<engine::AssetBundle>> loaded;  // by full name
  for (const AssetBundleData* abd : loadable) {
    // Being in `loadable` only means the graph is sound; a dependency's file may still have
    // failed. If B's file is missing, A is skipped here, and so is anything that needs A.
    const bool depsLoaded = std::all_of(abd->dependencies.begin(), abd->dependencies.end(),
                                        [&](const std::string& d) { return loaded.count(d) > 0; });
    if (!depsLoaded) continue;  // the dependency at fault is named already
    if (auto bundle = LoadBundle(package, *abd, key, errors)) {
      CheckAssets(*bundle, *abd, errors);
      // Kept even when some assets were faulty, so dependents and pages are still checked against
      // it.
      loaded.emplace(abd->fullName, std::move(bundle));
    }
  }

  for (const std::string& path : pageLoadPaths) {
    // Looks for the hashed file name first, then falls back to the lower-cased load path as a
    // short name.
    std::shared_ptr<AssetBundleData> abd = reader->GetAssetBundleInfo(BundleFileName(path));
    if (!abd) abd = reader->GetAssetBundleInfoByShortName(ToLowerPath(path));
    if (!abd) {
      errors.push_back(kDepFile + ": no bundle for the page '" + path + "' (the game loads the page from it)");
      continue;
    }
    const auto it = loaded.find(abd->fullName);
    if (it == loaded.end()) continue;  // why it did not load is named already
    const std::vector<std::string> names = it->second->GetAllAssetNames();
    // The first asset name is taken as the main asset. The typed load fails for any other kind,
    // and the entries are then searched only to name that kind in the message.
    if (names.empty() || !it->second->LoadAsset<engine::Template>(names.front())) {
      std::string kind = "nothing";
      if (!names.empty())
        for (const engine::BundleEntry& e : it->second->entries())
          if (e.name == names.front()) kind = "of kind '" + e.kind + "'";
      errors.push_back(Describe(*abd) + ": the main asset '" + (names.empty() ? "" : names.front()) + "' is " + kind +
                       ", not a template (the page is made from it)");
    }
  }
  // Left until now because the page checks above still load assets from these bundles.
  for (auto& [name, bundle] : loaded) bundle->Unload();
  return errors;
}

}  // namespace game
