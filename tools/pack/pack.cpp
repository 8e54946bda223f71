#include "tools/pack/pack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "engine/assets/material.h"
#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/render/gltf_loader.h"
#include "engine/render/texture.h"
#include "engine/scene/runtime.h"
#include "engine/ui/font.h"
#include "game/register_all.h"
#include "game/resource_check.h"
#include "tools/pack/bake.h"
#include "tools/pack/mesh_compress.h"

namespace pack {
namespace fs = std::filesystem;

// Built on the first call and shared by reference: registration code appends to it, and Run walks
// it in that order for checks, then again for writes.
std::vector<PackStep>& Steps() {
  static std::vector<PackStep> steps;
  return steps;
}

namespace {

struct AssetKindOverride {
  std::type_index type;
  const char* name;
};

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size test must come first: with a suffix longer than s the unsigned subtraction would wrap
  // and substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Files under the folders the package carries as they are.
std::vector<std::string> CopiedFiles(engine::Package& assets) {
  std::vector<std::string> files;
  for (const char* root : {"resources/", "scenes/"})
    for (std::string& f : assets.List(root)) files.push_back(std::move(f));
  return files;
}

bool CheckJson(engine::Package& assets, const std::vector<std::string>& files, std::vector<std::string>& errors) {
  for (const std::string& f : files) {
    if (!EndsWith(f, ".json")) continue;
    auto bytes = assets.Read(f);
    // With exceptions turned off, parse returns a discarded value for malformed text, so the loop
    // goes on and collects every bad file.
    if (!bytes || nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false).is_discarded())
      errors.push_back(f + ": not valid JSON");
  }
  return errors.empty();
}

bool CheckTemplatesAndScenes(engine::Resources& resources, const std::vector<std::string>& files,
                             std::vector<std::string>& errors, int& templates, int& scenes) {
  for (const std::string& f : files) {
    try {
      if (f.rfind("resources/", 0) == 0 && EndsWith(f, ".prefab.json")) {
        // Drops the 10 characters of "resources/" and the 12 of ".prefab.json":
        // "resources/ui/menu.prefab.json" has 29, so 7 are kept from position 10, giving
        // "ui/menu".
        const std::string path = f.substr(10, f.size() - 10 - 12);
        resources.LoadOrThrow(path, std::type_index(typeid(engine::Template)));
        ++templates;
      } else if (f.rfind("resources/", 0) == 0 && EndsWith(f, ".mat.json")) {
        const std::string path = f.substr(10, f.size() - 10 - 9);
        resources.LoadOrThrow(path, std::type_index(typeid(engine::Material)));
      } else if (f.rfind("scenes/", 0) == 0 && EndsWith(f, ".scene.json")) {
        resources.CheckScene(f.substr(7, f.size() - 7 - 11));
        ++scenes;
      }
    } catch (const engine::LoadError& e) {
      // Stored as it stands, while other exceptions get the file name in front. Either way the
      // loop moves on to the next file.
      errors.push_back(e.what());
    } catch (const std::exception& e) {
      errors.push_back(f + ": " + e.what());
    }
  }
  return errors.empty();
}

bool IsMeshFile(std::string_view f) {
  return f.rfind("resources/", 0) == 0 && (EndsWith(f, ".glb") || EndsWith(f, ".gltf"));
}

// With --meshopt, a glTF binary goes into the package compressed when, deflated as the package
// stores it, that is smaller; the compressed form is read back and must give the same meshes.
struct MeshBytes {
  size_t before = 0, after = 0;
  int compressed = 0;
};

bool SameMeshes(const std::string& f, std::span<const uint8_t> a, std::span<const uint8_t> b) {
  try {
    for (const std::string& name : engine::GltfMeshNames(f, a)) {
      const auto x = engine::LoadGltfMesh(f + "#" + name, a), y = engine::LoadGltfMesh(f + "#" + name, b);
      if (x->positions != y->positions || x->normals != y->normals || x->uvs != y->uvs || x->colors != y->colors ||
          x->submeshes != y->submeshes)
        return false;
    }
    return true;
  } catch (const engine::LoadError&) {
    return false;
  }
}

std::vector<uint8_t> StoredMesh(const std::string& f, std::vector<uint8_t> bytes, MeshBytes& sizes) {
  const size_t before = DeflatedSize(bytes);
  sizes.before += before;
  if (EndsWith(f, ".glb")) {
    std::string why;
    if (auto packed = MeshoptCompressGlb(bytes, &why)) {
      const size_t after = DeflatedSize(*packed);
      if (after < before && SameMeshes(f, bytes, *packed)) {
        sizes.after += after;
        ++sizes.compressed;
        return std::move(*packed);
      }
    } else {
      std::printf("pack: %s kept as it is (%s)\n", f.c_str(), why.c_str());
    }
  }
  sizes.after += before;
  return bytes;
}

// Resources the game reads only in baked form (fonts, PNG sprites), baked before anything is
// written so a broken one stops the tool with its name.
bool BakeResources(engine::Package& assets, const std::vector<std::string>& files, const TextUsage& usage,
                   std::map<std::string, std::vector<uint8_t>>& baked, std::vector<std::string>& errors) {
  for (const std::string& f : files) {
    const std::string_view kind = BakedKindOf(f);
    if (kind.empty()) continue;
    std::string error;
    auto bytes = assets.Read(f, &error);
    std::vector<std::string> warnings;
    if (!bytes || !BakeAsset(kind, f, *bytes, usage, warnings, &error)) {
      errors.push_back(error.empty() ? f + ": cannot be read" : error);
      continue;
    }
    for (const std::string& w : warnings) std::printf("pack: warning: %s\n", w.c_str());
    // The key is the full entry path, the same string Run looks up when it copies the files.
    baked[f] = std::move(*bytes);
  }
  return errors.empty();
}

// The checks below load sources the way the game loads packaged files; within the tool, a font
// or sprite that is still in its source form is baked on the way, so what is checked is what the
// game will read.
void RegisterSourceKinds(const TextUsage& usage) {
  for (const AssetKindOverride& o : {AssetKindOverride{typeid(engine::Texture), "texture"},
                                     AssetKindOverride{typeid(engine::Font), "font"}}) {
    const engine::AssetKind* kind = engine::AssetKinds::Find(o.type);
    // A type with no registered kind is left alone, so app::RegisterAll has to run first for there
    // to be a loader to wrap.
    if (!kind) continue;
    engine::AssetKind sourceKind = *kind;
    // The lambda stays registered after this function returns, so it owns copies of the usage data
    // and of the previous loader, which it calls at the end.
    sourceKind.load = [usage, baked = kind->load, name = std::string(o.name)](
                      std::string_view file, std::span<const uint8_t> bytes, engine::AssetSource& from) {
      std::vector<uint8_t> copy(bytes.begin(), bytes.end());
      std::vector<std::string> warnings;
      std::string error;
      const char* magic = name == "texture" ? "KIMG" : "KFNT";
      // Data that already starts with the magic is not baked again. Fewer than 4 bytes count as
      // source, and testing that first keeps memcmp inside the buffer.
      const bool source = bytes.size() < 4 || std::memcmp(bytes.data(), magic, 4) != 0;
      if (source && !BakeAsset(name, file, copy, usage, warnings, &error)) throw engine::LoadError(error);
      return baked(file, copy, from);
    };
    engine::AssetKinds::Register(std::move(sourceKind));
  }
}

// A step whose reader lets an exception through fails with the step named, like any other error.
template <class Run>
bool Guarded(const PackStep& step, const char* doing, std::vector<std::string>& errors, Run run) {
  try {
    return run();
  } catch (const std::exception& e) {
    errors.push_back(std::string(doing) + " " + step.name + ": " + e.what());
    return false;
  }
}

int Fail(const std::vector<std::string>& errors) {
  for (const std::string& e : errors) std::fprintf(stderr, "kestrum-pack: error: %s\n", e.c_str());
  return 1;
}

}  // namespace

int Run(const PackOptions& options) {
  game::RegisterAll();
  std::string error;
  std::error_code ec;
  if (!fs::is_directory(options.assets, ec)) {
    std::fprintf(stderr, "kestrum-pack: error: no asset folder at '%s'\n", options.assets.c_str());
    return 1;
  }
  // Where the package goes is settled before any work: never over the sources, never over
  // something that is not a package.
  for (const std::string& why : {CheckApartFromSources(options.out, options.assets), CheckReplaceable(options.out)}) {
    if (why.empty()) continue;
    std::fprintf(stderr, "kestrum-pack: error: %s\n", why.c_str());
    return 1;
  }
  auto assets = engine::Package::Open(options.assets, &error);
  std::vector<std::string> errors;
  const std::vector<std::string> files = CopiedFiles(*assets);
  std::printf("pack: %zu source files in %s\n", files.size(), options.assets.c_str());
  if (!CheckJson(*assets, files, errors)) return Fail(errors);
  TextUsage usage = ScanTextUsage(*assets);
  usage.bake = options.font;
  std::map<std::string, std::vector<uint8_t>> baked;
  if (!BakeResources(*assets, files, usage, baked, errors)) return Fail(errors);
  RegisterSourceKinds(usage);

  // Templates are checked the way the game loads them, inside a runtime of their own.
  int templates = 0, scenes = 0;
  {
    engine::Runtime rt(engine::RuntimeConfig{options.assets, "", 60.0});
    engine::Resources resources(engine::Package::Open(options.assets, &error));
    if (!CheckTemplatesAndScenes(resources, files, errors, templates, scenes)) return Fail(errors);
  }
  std::printf("pack: checked %d templates and %d scenes\n", templates, scenes);
  // Meshes and sounds are copied as they are, and the game reads them only when a level or a
  // page asks: a file the game would refuse (an extension it lacks, bounds no float holds, a
  // sound it cannot decode) stops the tool here, named.
  game::ResourceCheck resourceCheck = game::CheckMeshesAndSounds(*assets);
  for (const std::string& w : resourceCheck.warnings) std::printf("pack: warning: %s\n", w.c_str());
  if (!resourceCheck.errors.empty()) return Fail(resourceCheck.errors);
  std::printf("pack: checked %d mesh files and %d sounds\n", resourceCheck.meshFiles, resourceCheck.sounds);
  for (const PackStep& step : Steps()) {
    if (step.check && !Guarded(step, "checking", errors, [&] { return step.check(options, errors); }))
      return Fail(errors);
    std::printf("pack: checked %s\n", step.name.c_str());
  }

  auto writer = PackageWriter::Create(options.out, options.folder, &error, options.store);
  if (!writer) return Fail({error});
  MeshBytes meshBytes;
  for (const std::string& f : files) {
    if (auto it = baked.find(f); it != baked.end()) {
      if (!writer->Add(f, it->second, &error)) return Fail({error});
      continue;
    }
    auto bytes = assets->Read(f, &error);
    if (!bytes) return Fail({error});
    if (options.meshopt && IsMeshFile(f)) {
      const std::vector<uint8_t> stored = StoredMesh(f, std::move(*bytes), meshBytes);
      if (!writer->Add(f, stored, &error)) return Fail({error});
      continue;
    }
    if (!writer->Add(f, *bytes, &error)) return Fail({error});
  }
  if (options.meshopt)
    std::printf("pack: meshes: %d files meshopt-compressed, %zu bytes deflated before, %zu after\n",
                meshBytes.compressed, meshBytes.before, meshBytes.after);
  for (const PackStep& step : Steps()) {
    if (step.write && !Guarded(step, "writing", errors, [&] { return step.write(options, *writer, errors); }))
      return Fail(errors);
    std::printf("pack: wrote %s\n", step.name.c_str());
  }
  if (!writer->Commit(&error)) return Fail({error});
  std::printf("pack: wrote %s (%zu files)\n", options.out.c_str(), writer->count());
  return 0;
}

}  // namespace pack
