#include "engine/prefs/prefs.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/io/package.h"
#include "engine/io/paths.h"
#include "engine/log/trace.h"
#include "engine/scene/runtime.h"

namespace engine {
namespace fs = std::filesystem;

Prefs::Prefs(Runtime& /*rt*/) : Prefs(Paths::persistentDataPath()) {}

Prefs::Prefs(std::string folder) : folder_(std::move(folder)), file_((fs::path(folder_) / "prefs.json").string()) {}

void Prefs::Load() {
  if (loaded_) return;
  loaded_ = true;
  auto bytes = ReadFileBytes(file_);
  if (!bytes) return;  // no file yet: every key reads as its default
  std::string problem;
  const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (json.is_discarded()) {
    problem = "it is not valid JSON";
  } else if (!json.is_object()) {
    problem = "it is not a JSON object";
  } else {
    for (const auto& [key, value] : json.items()) {
      if (!value.is_number_integer() || value.get<int64_t>() < std::numeric_limits<int>::min() ||
          value.get<int64_t>() > std::numeric_limits<int>::max()) {
        problem = "the value of '" + key + "' is not a 32-bit integer";
        break;
      }
      values_[key] = value.get<int>();
    }
  }
  if (problem.empty()) return;
  values_.clear();
  const std::string aside = file_ + ".broken";
  std::error_code ec;
  fs::rename(file_, aside, ec);
  Log::Warning("preferences file " + file_ + " is broken (" + problem + "); using defaults" +
               (ec ? std::string() : ", the broken file is kept as " + aside));
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
  Load();
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool Prefs::HasKey(std::string_view key) {
  Load();
  return values_.find(key) != values_.end();
}

bool Prefs::SetInt(std::string_view key, int value) {
  Load();
  values_[std::string(key)] = value;
  Trace::Emit("pref", {{"key", std::string(key)}, {"value", value}});
  return Write();
}

bool Prefs::Write() {
  Paths::CreateDirectory(folder_);
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [k, v] : values_) json[k] = v;
  const std::string text = json.dump(2) + "\n";
  const std::string temp = file_ + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    Log::Error("cannot write preferences to " + temp);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
                       fsync(fileno(f)) == 0;
  if (std::fclose(f) != 0 || !written) {
    Log::Error("cannot write preferences to " + temp);
    std::remove(temp.c_str());
    return false;
  }
  if (beforeRename) beforeRename();
  std::error_code ec;
  fs::rename(temp, file_, ec);
  if (ec) {
    Log::Error("cannot replace " + file_ + ": " + ec.message());
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  return Runtime::Current().Service<Prefs>().GetInt(key, defaultValue);
}
void PlayerPrefs::SetInt(std::string_view key, int value) { Runtime::Current().Service<Prefs>().SetInt(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return Runtime::Current().Service<Prefs>().HasKey(key); }

}  // namespace engine
