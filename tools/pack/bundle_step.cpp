/*
 * Turns the bundle sources of the asset folder into packed bundles and the dep.all index that
 * lists them. BuildBundles reads each source, orders them so that dependencies come first, checks
 * the references between them, bakes and assembles the assets, loads the result as a trial, and
 * only then applies the key. From the ordering on, the ordered sources, the plain bundles and the
 * index records run in parallel, one index meaning the same bundle in all three. BundleStep splits
 * this over the two phases of the tool: the check builds everything in memory, and the write
 * copies it into the package.
 */
#include "tools/pack/bundle_step.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/bundles/asset_bundle.h"
#include "engine/bundles/bundle_writer.h"
#include "engine/io/package.h"
#include "engine/log/log.h"
#include "engine/scene/runtime.h"
#include "game/bundles/asset_bundle_data.h"
#include "game/bundles/bundle_key.h"
#include "game/bundles/bundle_naming.h"
#include "game/bundles/hash_util.h"
#include "game/bundles/run_time_encrypt.h"
#include "tools/pack/bake.h"
#include "tools/pack/dep_writer.h"

namespace pack {
namespace {

using nlohmann::json;

constexpr std::string_view kSourceFolder = "bundles/";
constexpr std::string_view kSourceSuffix = ".bundle.json";
constexpr std::string_view kPackageFolder = "assets/AssetBundles/";

// The kind decides which fields are filled: a "ref" has refBundle and refAsset and an empty file,
// any other kind has the file and leaves both ref fields empty.
struct SourceAsset {
  std::string name;
  std::string kind;       // asset kind, or "ref"
  std::string file;       // entry in the asset folder
  std::string refBundle;  // for "ref": the load path and the asset
  std::string refAsset;
};

struct Source {
  std::string file;  // the source's entry in the asset folder, for messages
  std::string loadPath;
  std::string debugName;
  int32_t exportType = 3;
  std::vector<std::string> dependencies;  // load paths
  std::vector<SourceAsset> assets;
};

// Parses and validates one source, stopping at its first fault with a message that starts with the
// entry's name. On false, out may be partly filled and must not be used. Whether dependencies and
// references lead anywhere is left to Order and CheckReferences, which need all the sources at
// hand.
bool ReadSource(engine::Package& assets, const std::string& entry, Source& out,
                std::vector<std::string>& errors) {
  auto fail = [&](const std::string& message) {
    errors.push_back(entry + ": " + message);
    return false;
  };
  std::string error;
  auto bytes = assets.Read(entry, &error);
  if (!bytes) return fail(error.empty() ? "cannot be read" : error);
  // The last argument turns parse exceptions off; broken JSON comes back as a discarded value,
  // which the next line refuses.
  const json root = json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return fail("not a JSON object");
  out.file = entry;
  // Each key is tested with contains before it is read, because operator[] on a const json object
  // must not be given a missing key.
  if (!root.contains("loadPath") || !root["loadPath"].is_string() ||
      root["loadPath"].get<std::string>().empty())
    return fail("\"loadPath\" must be a non-empty string");
  out.loadPath = root["loadPath"];
  out.debugName = out.loadPath;
  if (root.contains("debugName")) {
    if (!root["debugName"].is_string()) return fail("\"debugName\" must be a string");
    out.debugName = root["debugName"];
  }
  if (out.debugName.empty()) return fail("\"debugName\" must not be empty");
  if (root.contains("exportType")) {
    // dep.all stores it as a signed 32-bit integer; a wider value would be written wrapped.
    // Values inside that range that name no known kind are kept as they are.
    const json& type = root["exportType"];
    // Unsigned is asked first because is_number_integer is true for unsigned values too, and
    // reading a huge one as int64_t could turn it negative and let it pass. So 3000000000 is
    // compared as unsigned and refused, while -1 takes the signed branch and fits. A value such as
    // 3.0 is a float to the parser: it gets false here, and the next check reports it as no
    // integer.
    const bool fits =
        type.is_number_unsigned()  ? type.get<uint64_t>() <= uint64_t{INT32_MAX}
        : type.is_number_integer() ? type.get<int64_t>() >= INT32_MIN && type.get<int64_t>() <= INT32_MAX
                                   : false;
    if (!type.is_number_integer()) return fail("\"exportType\" must be an integer");
    if (!fits) return fail("\"exportType\" " + type.dump() + " does not fit in 32 bits (-2147483648 to 2147483647)");
    out.exportType = static_cast<int32_t>(type.get<int64_t>());
  }
  if (root.contains("dependencies")) {
    if (!root["dependencies"].is_array()) return fail("\"dependencies\" must be an array of load paths");
    for (const json& d : root["dependencies"]) {
      if (!d.is_string() || d.get<std::string>().empty())
        return fail("\"dependencies\" must hold load paths");
      out.dependencies.push_back(d);
    }
  }
  if (!root.contains("assets") || !root["assets"].is_array() || root["assets"].empty())
    return fail("\"assets\" must be a non-empty array (the first is the main asset)");
  std::set<std::string> names;
  for (size_t i = 0; i < root["assets"].size(); ++i) {
    const json& a = root["assets"][i];
    const std::string where = "assets[" + std::to_string(i) + "]";
    if (!a.is_object() || !a.contains("name") || !a["name"].is_string() ||
        a["name"].get<std::string>().empty())
      return fail(where + " needs a \"name\"");
    SourceAsset asset;
    asset.name = a["name"];
    // Assets are looked up by name, both by LoadAsset and by references from other bundles, so a
    // name must be unique within its source. The comparison is exact, with no lowering of case.
    if (!names.insert(asset.name).second)
      return fail(where + ": the name '" + asset.name + "' is used twice");
    // A "ref" wins over "kind" and "file": when it is present, those two are neither checked nor
    // used.
    if (a.contains("ref")) {
      const json& r = a["ref"];
      if (!r.is_object() || !r.contains("bundle") || !r["bundle"].is_string() || !r.contains("asset") ||
          !r["asset"].is_string())
        return fail(where + ": \"ref\" needs {\"bundle\": LOAD PATH, \"asset\": NAME}");
      asset.kind = "ref";
      asset.refBundle = r["bundle"];
      asset.refAsset = r["asset"];
    } else {
      if (!a.contains("kind") || !a["kind"].is_string() || a["kind"].get<std::string>().empty())
        return fail(where + " ('" + asset.name + "') needs a \"kind\"");
      if (!a.contains("file") || !a["file"].is_string())
        return fail(where + " ('" + asset.name + "') needs a \"file\"");
      asset.kind = a["kind"];
      asset.file = a["file"].get<std::string>();
      if (!engine::IsSafeEntry(asset.file))
        return fail(where + ": the file '" + a["file"].get<std::string>() + "' would leave the asset folder");
    }
    out.assets.push_back(std::move(asset));
  }
  return true;
}

// Sources in dependency order (dependencies first, otherwise in file order); false on a missing
// dependency or a cycle, naming the source at fault.
bool Order(const std::vector<Source>& sources, std::vector<const Source*>& ordered,
           std::vector<std::string>& errors) {
  std::map<std::string, const Source*> byPath;
  for (const Source& s : sources) {
    // Load paths are compared in their ToLowerPath form, here and in each lookup below, so two
    // spellings that give the same form collide. The map holds pointers into sources, which must
    // not grow or move while they are in use.
    auto [it, added] = byPath.emplace(game::ToLowerPath(s.loadPath), &s);
    if (!added) {
      errors.push_back(s.file + ": the load path '" + s.loadPath + "' is also the one of " +
                       it->second->file);
      return false;
    }
  }
  // With each dependency known to exist, the at() in visit below cannot throw.
  for (const Source& s : sources)
    for (const std::string& d : s.dependencies)
      if (!byPath.count(game::ToLowerPath(d))) {
        errors.push_back(s.file + ": depends on '" + d + "', which no bundle source provides");
        return false;
      }
  enum class Mark { None, Open, Done };
  std::map<const Source*, Mark> marks;
  std::vector<const Source*> path;
  // A depth-first walk: a source is Open while its dependencies are being visited and Done once it
  // stands in the ordered list. It is a std::function so that it can call itself.
  std::function<bool(const Source*)> visit = [&](const Source* s) {
    if (marks[s] == Mark::Done) return true;
    // Meeting an Open source again means a cycle, and path holds the way to it. If a needs b, b
    // needs c and c needs b, path is a, b, c when b comes up again; the chain starts at b and
    // reads "b -> c -> b", leaving out a, which only leads there. A source that lists itself gives
    // "a -> a".
    if (marks[s] == Mark::Open) {
      std::string chain;
      auto from = std::find(path.begin(), path.end(), s);
      for (auto it = from; it != path.end(); ++it) chain += (*it)->loadPath + " -> ";
      errors.push_back(s->file + ": dependency cycle " + chain + s->loadPath);
      return false;
    }
    marks[s] = Mark::Open;
    path.push_back(s);
    for (const std::string& d : s->dependencies)
      if (!visit(byPath.at(game::ToLowerPath(d)))) return false;
    path.pop_back();
    marks[s] = Mark::Done;
    // Added after its dependencies, which is what puts them ahead of it in the list.
    ordered.push_back(s);
    return true;
  };
  for (const Source& s : sources)
    if (!visit(&s)) return false;
  return true;
}

// Checks that each reference names a bundle its source lists as a direct dependency, and an asset
// that bundle declares. A dependency of a dependency is not enough. The target may itself be a
// reference, as only its name is looked for. Must run after Order has succeeded.
bool CheckReferences(const std::vector<const Source*>& ordered, std::vector<std::string>& errors) {
  std::map<std::string, const Source*> byPath;
  for (const Source* s : ordered) byPath[game::ToLowerPath(s->loadPath)] = s;
  for (const Source* s : ordered) {
    for (const SourceAsset& a : s->assets) {
      if (a.kind != "ref") continue;
      const std::string target = game::ToLowerPath(a.refBundle);
      const bool listed = std::any_of(s->dependencies.begin(), s->dependencies.end(),
                                      [&](const std::string& d) { return game::ToLowerPath(d) == target; });
      if (!listed) {
        errors.push_back(s->file + ": asset '" + a.name + "' refers to bundle '" + a.refBundle +
                         "', which is not among its dependencies (it would not be loaded first)");
        return false;
      }
      // Cannot throw: the target is among the dependencies, and Order has made sure that a source
      // provides each of those.
      const Source* other = byPath.at(target);
      if (std::none_of(other->assets.begin(), other->assets.end(),
                       [&](const SourceAsset& o) { return o.name == a.refAsset; })) {
        errors.push_back(s->file + ": asset '" + a.name + "' refers to '" + a.refAsset + "' of '" +
                         a.refBundle + "', which " + other->file + " does not hold");
        return false;
      }
    }
  }
  return true;
}

// Loads every bundle the way the game does (dependencies first), and every asset of it, inside
// a runtime of its own over the asset folder: a template with an unknown component, a bad field
// or a reference that does not resolve fails here, not on the device.
bool CheckLoads(const std::string& assetsDir, const std::vector<const Source*>& ordered,
                const std::vector<std::vector<uint8_t>>& plain, std::vector<std::string>& errors) {
  engine::Runtime rt(engine::RuntimeConfig{assetsDir, "", 60.0});
  engine::LogCapture log;
  // Holds on to the bundles loaded so far, so that those a later bundle refers to are still alive
  // when its assets are loaded. Being declared after the runtime, they are released before it.
  std::vector<std::shared_ptr<engine::AssetBundle>> loaded;
  for (size_t i = 0; i < ordered.size(); ++i) {
    std::string error;
    auto bundle = engine::AssetBundle::LoadFromMemory(plain[i], &error);
    if (!bundle) {
      errors.push_back(ordered[i]->file + ": " + error);
      return false;
    }
    loaded.push_back(bundle);
    for (const SourceAsset& a : ordered[i]->assets) {
      // Cleared for each asset, so that the lines found afterwards belong to this one and the
      // message blames the right asset.
      log.Clear();
      const bool ok = bundle->LoadAsset(a.name) != nullptr;
      // A logged warning fails the asset even when it did load. The reason then consists of the
      // logged lines joined by "; ", with "cannot be loaded" in front when nothing came back.
      if (!ok || log.Count(engine::LogLevel::Error) + log.Count(engine::LogLevel::Warning) > 0) {
        std::string why = ok ? std::string() : "cannot be loaded";
        for (const auto& line : log.Lines()) why += (why.empty() ? "" : "; ") + line.message;
        errors.push_back(ordered[i]->file + ": asset '" + a.name + "': " + why);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Picks the key by precedence: the one given, then the environment setting, then the default. A
// setting that is present but does not parse gives no key and a message, rather than falling back
// to the default, so a typing error cannot go unnoticed into the bundles.
std::optional<uint8_t> ResolveBundleKey(std::optional<uint8_t> given, std::string* error) {
  if (given) return given;
  if (const char* text = std::getenv(game::kBundleKeySetting)) {
    auto key = game::ParseBundleKey(text);
    if (!key && error)
      *error =
          std::string(game::kBundleKeySetting) + " is '" + text + "', not a byte (0 to 255, or 0x00 to 0xFF)";
    return key;
  }
  return game::kDefaultBundleKey;
}

// Appends the finished bundles and dep.all to out, in dependency order with dep.all last. Returns
// false at the first fault with a message in errors; out is untouched by then unless writing
// dep.all is what failed, so callers must go by the result and not by what out holds. A null
// progress silences both the listing and the bake warnings.
bool BuildBundles(const BundleStepOptions& options, std::vector<PackedFile>& out,
                  std::vector<std::string>& errors, std::FILE* progress) {
  std::string error;
  const std::optional<uint8_t> key = ResolveBundleKey(options.key, &error);
  if (!key) {
    errors.push_back(error);
    return false;
  }
  auto assets = engine::Package::Open(options.assets, &error);
  if (!assets) {
    errors.push_back(error);
    return false;
  }
  std::vector<Source> sources;
  for (const std::string& entry : assets->List(std::string(kSourceFolder))) {
    // The length is tested first, since compare throws when the unsigned start position wraps past
    // the end of a short name.
    if (entry.size() < kSourceSuffix.size() ||
        entry.compare(entry.size() - kSourceSuffix.size(), kSourceSuffix.size(), kSourceSuffix) != 0)
      continue;
    Source s;
    if (!ReadSource(*assets, entry, s, errors)) return false;
    sources.push_back(std::move(s));
  }
  // These point into sources, which is complete by now and must not change any more.
  std::vector<const Source*> ordered;
  if (!Order(sources, ordered, errors) || !CheckReferences(ordered, errors)) return false;

  std::optional<TextUsage> usage;  // scanned when the first font is baked
  std::vector<std::vector<uint8_t>> plain;
  std::vector<game::AssetBundleData> records;
  for (const Source* s : ordered) {
    engine::BundleWriter writer(s->loadPath);
    try {
      for (const SourceAsset& a : s->assets) {
        if (a.kind == "ref") {
          writer.AddReference(a.name, a.refBundle, a.refAsset);
          continue;
        }
        auto bytes = assets->Read(a.file, &error);
        if (!bytes) {
          errors.push_back(s->file + ": asset '" + a.name +
                           "': " + (error.empty() ? a.file + " cannot be read" : error));
          return false;
        }
        // One scan covers the whole asset folder, so its result serves the fonts of later bundles
        // too, and a build without fonts never pays for it. The bake options are set by hand
        // because the scan leaves them at their defaults.
        if (a.kind == "font" && !usage) {
          usage = ScanTextUsage(*assets);
          usage->bake = options.font;
        }
        std::vector<std::string> warnings;
        if (!BakeAsset(a.kind, a.file, *bytes, usage ? *usage : TextUsage{}, warnings, &error)) {
          errors.push_back(s->file + ": asset '" + a.name + "': " + error);
          return false;
        }
        for (const std::string& w : warnings)
          if (progress) std::fprintf(progress, "pack: warning: %s\n", w.c_str());
        writer.Add(a.name, a.kind, *bytes);
      }
    } catch (const std::invalid_argument& e) {
      errors.push_back(s->file + ": " + e.what());
      return false;
    }
    plain.push_back(writer.Build());
    game::AssetBundleData abd;
    abd.debugName = s->debugName;
    abd.fullName = game::BundleFileName(s->loadPath);
    abd.shortName = game::ToLowerPath(s->loadPath);
    // The hash is taken of the plain bytes, before the key is applied, so the same content has the
    // same hash under any key.
    abd.hash = game::HashUtil::Get(std::span<const uint8_t>(plain.back()));
    abd.compositeType = static_cast<game::AssetBundleExportType>(s->exportType);
    for (const std::string& d : s->dependencies) abd.dependencies.push_back(game::BundleFileName(d));
    records.push_back(std::move(abd));
  }
  // Has to come before the loop below, which applies the key to these buffers in place and then
  // moves them out.
  if (!CheckLoads(options.assets, ordered, plain, errors)) return false;

  for (size_t i = 0; i < ordered.size(); ++i) {
    if (progress) {
      std::fprintf(progress, "pack: bundle %s -> %s (%zu assets, %zu bytes)\n", records[i].debugName.c_str(),
                   records[i].fullName.c_str(), ordered[i]->assets.size(), plain[i].size());
    }
    game::RunTimeEncrypt::Apply(plain[i], *key);
    out.push_back({std::string(kPackageFolder) + records[i].fullName, std::move(plain[i])});
  }
  try {
    out.push_back({std::string(kPackageFolder) + "dep.all",
                   options.binaryDep ? WriteDepBinary(records) : WriteDepText(records)});
  } catch (const DepWriteError& e) {
    errors.push_back(e.what());
    return false;
  }
  if (progress) {
    std::fprintf(progress, "pack: dep.all (%s form) lists %zu bundles\n",
                 options.binaryDep ? "binary" : "text", records.size());
  }
  return true;
}

// Makes the step whose two callbacks share one list of built files; the shared pointer keeps it
// alive as long as either callback exists. The write adds what the last check left there, so
// without a check before it there is nothing to add.
PackStep BundleStep() {
  // Built while checking, so a fault stops the tool before anything is written.
  auto built = std::make_shared<std::vector<PackedFile>>();
  PackStep step;
  step.name = "bundles";
  step.check = [built](const PackOptions& options, std::vector<std::string>& errors) {
    // Starts afresh, as BuildBundles only appends and a second check would otherwise list each
    // file twice.
    built->clear();
    BundleStepOptions bundleOptions;
    bundleOptions.assets = options.assets;
    bundleOptions.binaryDep = options.binaryDep;
    // A negative bundleKey stands for none given; the key then stays unset and ResolveBundleKey
    // turns to the environment and the default. Zero is a key like any other.
    if (options.bundleKey >= 0) bundleOptions.key = static_cast<uint8_t>(options.bundleKey);
    bundleOptions.font = options.font;
    return BuildBundles(bundleOptions, *built, errors);
  };
  step.write = [built](const PackOptions&, PackageWriter& writer, std::vector<std::string>& errors) {
    for (const PackedFile& f : *built) {
      std::string error;
      // Stops at the first entry the writer refuses; those added before it stay in the writer.
      if (!writer.Add(f.entry, f.bytes, &error)) {
        errors.push_back(error);
        return false;
      }
    }
    return true;
  };
  return step;
}

}  // namespace pack
