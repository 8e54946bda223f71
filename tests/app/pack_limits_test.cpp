// One set of limits for the pack tool, --check-content and the game: the tool refuses, naming the
// file, what the game would refuse when a level or a page reads it; --check-content names it in a
// package made some other way.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A PNG whose header claims 8192 x 8192 RGBA: 57 bytes on disk, a 256 MiB entry once baked.
std::string HugePng() {
  const uint8_t bytes[] = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1a, '\n',  // signature
                           0,    0,    0,    13,   'I',  'H',  'D',  'R',  0,    0,    0x20, 0,    0,    0,
                           0x20, 0,    8,    6,    0,    0,    0,    0x72, 0xaa, 0xca, 0x59,  // IHDR
                           0,    0,    0,    0,    'I',  'D',  'A',  'T',  0x35, 0xaf, 0x06, 0x1e,  // IDAT
                           0,    0,    0,    0,    'I',  'E',  'N',  'D',  0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Three corners, each finite, spanning -3e38 .. 3e38: a size no float holds.
constexpr const char* kHugeMesh = R"({"asset": {"version": "2.0"},
  "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,5rFh/wAAAAAAAAAA5rFhfwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
  "bufferViews": [{"buffer": 0, "byteLength": 36}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [-3e38, 0, 0], "max": [3e38, 1, 0]}],
  "meshes": [{"name": "huge", "primitives": [{"attributes": {"POSITION": 0}}]}]})";

struct BadFile {
  const char* path;  // under resources/
  std::string bytes;
  const char* message;
};

const std::vector<BadFile>& BadFiles() {
  static const std::vector<BadFile> files = {
      {"Sprites/huge.png", HugePng(), "more than the 268435456 a package entry may hold"},
      {"meshes/huge.gltf", kHugeMesh, "its positions span more than a finite size"},
      {"sounds/text.wav", "not wav", "not a sound the game can play"},
  };
  return files;
}

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(PackLimits, ThePackToolRefusesWhatTheGameWouldRefuseNamingTheFile) {
  for (const BadFile& bad : BadFiles()) {
    SCOPED_TRACE(bad.path);
    const fs::path dir = TempDir();
    Write(dir / "assets/scenes/main.scene.json", R"({"objects": [{"name": "World"}]})");
    Write(dir / "assets/resources" / bad.path, bad.bytes);
    const CommandResult r = PackAssets(KESTRUM_PACK, dir / "assets", dir / "out.zip");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string("resources/") + bad.path), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(bad.message), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "out.zip"));
  }
}

TEST(PackLimits, CheckContentNamesThemInAPackageMadeAnotherWay) {
  const fs::path dir = TempDir();
  Write(dir / "assets/scenes/main.scene.json", R"({"objects": [{"name": "World"}]})");
  const fs::path pkg = dir / "pkg";
  const CommandResult packed = PackAssets(KESTRUM_PACK, dir / "assets", pkg, " --folder");
  ASSERT_EQ(packed.status, 0) << packed.output;
  const std::string check = std::string(KESTRUM_BIN) + " --check-content --package " + pkg.string();
  const CommandResult good = RunCommand(check);
  EXPECT_EQ(good.status, 0) << good.output;
  for (const BadFile& bad : BadFiles())
    if (std::string(bad.path).find(".png") == std::string::npos) Write(pkg / "resources" / bad.path, bad.bytes);
  const CommandResult r = RunCommand(check);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("resources/meshes/huge.gltf: mesh 'huge': its positions span more than a finite size"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("resources/sounds/text.wav: not a sound the game can play"), std::string::npos)
      << r.output;
}

}  // namespace
