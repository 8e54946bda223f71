#pragma once
// Where the game's files are: the application package (read-only) and the persistent data folder.
#include <string>

namespace engine {

class Paths {
 public:
  // The package path of the current runtime (a folder or a zip archive).
  static std::string applicationDataPath();
  // The data folder of the current runtime, created on first use: --data-dir, else
  // $XDG_DATA_HOME/kestrum, else ~/.local/share/kestrum.
  static std::string persistentDataPath();
  static std::string DefaultDataDir();
  // Creates the folder and its parents; false when it cannot.
  static bool CreateDirectory(const std::string& path);
};

}  // namespace engine
