#include "tools/pack/pack.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/register_all.h"
#include "engine/assets/material.h"
#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/scene/runtime.h"

namespace pack {
namespace fs = std::filesystem;

std::vector<PackStep>& Steps() {
  static std::vector<PackStep> steps;
  return steps;
}

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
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
      errors.push_back(e.what());
    } catch (const std::exception& e) {
      errors.push_back(f + ": " + e.what());
    }
  }
  return errors.empty();
}

int Fail(const std::vector<std::string>& errors) {
  for (const std::string& e : errors) std::fprintf(stderr, "kestrum-pack: error: %s\n", e.c_str());
  return 1;
}

}  // namespace

int Run(const PackOptions& options) {
  app::RegisterAll();
  std::string error;
  std::error_code ec;
  if (!fs::is_directory(options.assets, ec)) {
    std::fprintf(stderr, "kestrum-pack: error: no asset folder at '%s'\n", options.assets.c_str());
    return 1;
  }
  auto assets = engine::Package::Open(options.assets, &error);
  std::vector<std::string> errors;
  const std::vector<std::string> files = CopiedFiles(*assets);
  std::printf("pack: %zu source files in %s\n", files.size(), options.assets.c_str());
  if (!CheckJson(*assets, files, errors)) return Fail(errors);

  // Templates are checked the way the game loads them, inside a runtime of their own.
  int templates = 0, scenes = 0;
  {
    engine::Runtime rt(engine::RuntimeConfig{options.assets, "", 60.0});
    engine::Resources resources(engine::Package::Open(options.assets, &error));
    if (!CheckTemplatesAndScenes(resources, files, errors, templates, scenes)) return Fail(errors);
  }
  std::printf("pack: checked %d templates and %d scenes\n", templates, scenes);
  for (const PackStep& step : Steps()) {
    if (step.check && !step.check(options, errors)) return Fail(errors);
    std::printf("pack: checked %s\n", step.name.c_str());
  }

  auto writer = PackageWriter::Create(options.out, options.folder, &error);
  if (!writer) return Fail({error});
  for (const std::string& f : files) {
    auto bytes = assets->Read(f, &error);
    if (!bytes) return Fail({error});
    if (!writer->Add(f, *bytes, &error)) return Fail({error});
  }
  for (const PackStep& step : Steps()) {
    if (step.write && !step.write(options, *writer, errors)) return Fail(errors);
    std::printf("pack: wrote %s\n", step.name.c_str());
  }
  if (!writer->Commit(&error)) return Fail({error});
  std::printf("pack: wrote %s (%zu files)\n", options.out.c_str(), writer->count());
  return 0;
}

}  // namespace pack
