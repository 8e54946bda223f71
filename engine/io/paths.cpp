/*
 * Works out the package path and the data folder from the current runtime's configuration. Without
 * a runtime the package path is empty and the data folder is the default one.
 */
#include "engine/io/paths.h"

#include <cstdlib>
#include <filesystem>

#include "engine/scene/runtime.h"

namespace engine {

std::string Paths::DefaultDataDir() {
  // A variable that is set but empty counts as unset; otherwise the result would be "/kestrum" at
  // the root.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/kestrum";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/kestrum";
  return "kestrum-data";
}

std::string Paths::applicationDataPath() {
  Runtime* rt = Runtime::CurrentOrNull();
  return rt ? rt->config().packagePath : std::string();
}

std::string Paths::persistentDataPath() {
  Runtime* rt = Runtime::CurrentOrNull();
  std::string dir = rt && !rt->config().dataDir.empty() ? rt->config().dataDir : DefaultDataDir();
  CreateDirectory(dir);
  return dir;
}

bool Paths::CreateDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories returns false for a folder that already exists, so success is judged by
  // what is there afterwards.
  return std::filesystem::is_directory(path, ec);
}

}  // namespace engine
