#pragma once
// Helpers shared by the tests: a fresh temporary folder per test, a runtime with a fixed clock, and
// the tools and the game binary run as a user runs them, their files read back.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/runtime.h"

namespace testing_support {

// A new, empty folder under the build tree (or /tmp), unique to the calling test.
std::filesystem::path TempDir();

// Runs n frames of the current runtime.
void RunFrames(engine::Runtime& rt, int n);

struct CommandResult {
  int status = -1;  // the exit code; -1 when the command could not start or did not exit normally
  std::string output;  // stdout and stderr together, in the order written
};

// Runs `command` through the shell and waits for it.
CommandResult RunCommand(const std::string& command);

// The package tool `packTool` builds `out` from the asset folder `assets`; extraArgs go at the end.
CommandResult PackAssets(const std::string& packTool, const std::filesystem::path& assets,
                         const std::filesystem::path& out, const std::string& extraArgs = "");

// The whole file as text ("" when it cannot be read).
std::string ReadText(const std::filesystem::path& p);

// The file as JSON; a discarded value (is_discarded()) when it is missing or not JSON, so a test
// reads a field of it and fails on the value rather than on an exception.
nlohmann::json ReadJson(const std::filesystem::path& p);

// One JSON object per line (a trace or an event log); throws on a line that is not JSON.
std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& p);

// Frames an autoplayed headless run at `fps` needs to finish table level `level` (1-based) of the
// asset folder `assets`: the main page, then the whole track (every slot's length from its
// template, the 6-unit gaps, the finish gate) at the level's speed, with room to spare. A test
// that plays a level asks this instead of assuming a number, so a longer level stays playable.
int LevelFrameBudget(const std::filesystem::path& assets, int level, int fps = 60);

}  // namespace testing_support
