#pragma once
// Helpers shared by the tests: a fresh temporary folder per test and a runtime with a fixed clock.
#include <filesystem>
#include <string>

#include "engine/scene/runtime.h"

namespace testing_support {

// A new, empty folder under the build tree (or /tmp), unique to the calling test.
std::filesystem::path TempDir();

// Runs n frames of the current runtime.
void RunFrames(engine::Runtime& rt, int n);

}  // namespace testing_support
