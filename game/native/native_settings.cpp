/*
 * Fills the bridge's Java names from an optional JSON file. The constructor picks one file, parses
 * it, and checks each entry with the validator its table row names before it overwrites the
 * member. The members start with their defaults, so each early return or skipped entry leaves a
 * usable name behind.
 */
#include "game/native/native_settings.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "engine/log/log.h"
#include "engine/scene/runtime.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// The first settings file there is: the data folder's lets a device override the package's.
fs::path FindFile(const engine::RuntimeConfig& config) {
  for (const std::string& dir : {config.dataDir, config.packagePath}) {
    if (dir.empty()) continue;
    std::error_code ec;
    const fs::path path = fs::path(dir) / NativeSettings::kFileName;
    // With the error_code overload a path that can't be examined counts as absent instead of
    // throwing, and the next folder is tried.
    if (fs::is_regular_file(path, ec)) return path;
  }
  return {};
}

bool IsClassName(const std::string& s) {
  // regex_match has to cover the whole string: "a.b$C" passes, while "a..b", "a." and an empty
  // string fail.
  static const std::regex pattern(R"([A-Za-z_$][A-Za-z0-9_$]*(\.[A-Za-z_$][A-Za-z0-9_$]*)*)");
  return std::regex_match(s, pattern);
}

bool IsIdentifier(const std::string& s) {
  static const std::regex pattern(R"([A-Za-z_$][A-Za-z0-9_$]*)");
  return std::regex_match(s, pattern);
}

}  // namespace

NativeSettings::NativeSettings(engine::Runtime& rt) {
  const fs::path path = FindFile(rt.config());
  if (path.empty()) return;
  const std::string where = "native settings " + path.string();

  nlohmann::json doc;
  // The stream's state is not tested: a file that can't be opened makes parse throw, and the
  // handler below reports it.
  std::ifstream in(path, std::ios::binary);
  try {
    doc = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    engine::Log::Warning(where + " is not valid JSON (" + e.what() + "); using the defaults");
    return;
  }
  if (!doc.is_object()) {
    engine::Log::Warning(where + " is not a JSON object; using the defaults");
    return;
  }

  struct Entry {
    const char* key;
    std::string* value;
    bool (*valid)(const std::string&);
  };
  const Entry entries[] = {
      {"playerActivityClass", &playerActivityClass, IsClassName},
      {"currentActivityField", &currentActivityField, IsIdentifier},
      {"adCallbackInterface", &adCallbackInterface, IsClassName},
      {"facebookShareClass", &facebookShareClass, IsClassName},
      {"messengerShareClass", &messengerShareClass, IsClassName},
  };
  for (const auto& [key, value] : doc.items()) {
    const Entry* entry = nullptr;
    for (const Entry& e : entries)
      if (key == e.key) entry = &e;
    if (!entry) {
      engine::Log::Warning(where + ": unknown setting '" + key + "' ignored");
      continue;
    }
    // The type is tested first because get<std::string>() throws on a value that is not a string.
    if (!value.is_string() || !entry->valid(value.get<std::string>())) {
      // The member still holds its default here, since nothing has been assigned for this key.
      engine::Log::Warning(where + ": '" + key + "' must be a Java " +
                           (entry->valid == IsIdentifier ? "identifier" : "class name") + ", got " +
                           value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                           "; using the default " + *entry->value);
      continue;
    }
    *entry->value = value.get<std::string>();
  }
}

}  // namespace game
