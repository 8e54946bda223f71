// The pack tool's meshes: every glTF file read as the game reads it before anything is written,
// and with --meshopt glTF binaries stored meshopt-compressed, which the game reads to the very
// same vertices and indices.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/io/package.h"
#include "engine/render/gltf_loader.h"
#include "engine/serial/asset.h"
#include "tests/support/test_support.h"
#include "tools/pack/mesh_compress.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = KESTRUM_SOURCE_DIR;
// Built from kSource, so it has to stay below it: constants in one source file are initialized in
// the order they are written.
const fs::path kMeshes = kSource / "assets/resources/meshes";
const fs::path kFixtures = kSource / "tests/engine/render/fixtures";

// A missing file fails the test through EXPECT and gives empty bytes; ASSERT cannot be used in a
// function that returns a value.
std::vector<uint8_t> Bytes(const fs::path& p) {
  auto bytes = engine::ReadFileBytes(p.string());
  EXPECT_TRUE(bytes) << p;
  return bytes ? *bytes : std::vector<uint8_t>{};
}

// Compares two encodings of one file mesh by mesh, with exact equality and no tolerance. The data
// comes from the two byte vectors; `file` is the name both are loaded under, followed by "#" and
// the mesh name.
void ExpectSameMeshes(const std::string& file, const std::vector<uint8_t>& want, const std::vector<uint8_t>& got) {
  const auto names = engine::GltfMeshNames(file, want);
  // The lists must match in order too, since the loop takes the names of `want` to load from both.
  // A failed ASSERT leaves only this function, and the calling test goes on.
  ASSERT_EQ(engine::GltfMeshNames(file, got), names);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto a = engine::LoadGltfMesh(file + "#" + name, want), b = engine::LoadGltfMesh(file + "#" + name, got);
    EXPECT_EQ(a->positions, b->positions);
    EXPECT_EQ(a->normals, b->normals);
    EXPECT_EQ(a->uvs, b->uvs);
    EXPECT_EQ(a->colors, b->colors);
    EXPECT_EQ(a->submeshes, b->submeshes);
    EXPECT_EQ(a->bounds.center, b->bounds.center);
    EXPECT_EQ(a->bounds.extents, b->bounds.extents);
  }
}

// Every committed mesh, compressed, reads back bit for bit; its views really are compressed.
TEST(PackMeshes, MeshoptCompressionIsLossless) {
  for (const auto& entry : fs::directory_iterator(kMeshes)) {
    if (entry.path().extension() != ".glb") continue;
    const std::string file = "meshes/" + entry.path().filename().string();
    SCOPED_TRACE(file);
    const auto original = Bytes(entry.path());
    std::string why;
    const auto packed = pack::MeshoptCompressGlb(original, &why);
    ASSERT_TRUE(packed) << why;
    ExpectSameMeshes(file, original, *packed);
    // A glTF binary has a 12-byte header, then the JSON chunk: its length at byte 12, its type at
    // 16 and its text from 20. The length is copied out because the byte buffer promises no
    // alignment for a uint32_t.
    uint32_t jsonLength;
    std::memcpy(&jsonLength, packed->data() + 12, 4);
    const auto doc = nlohmann::json::parse(packed->begin() + 20, packed->begin() + 20 + jsonLength);
    // The whole array is compared, so any further required extension fails here as well.
    EXPECT_EQ(doc["extensionsRequired"], nlohmann::json::array({"EXT_meshopt_compression"}));
    int compressed = 0;
    // Counts the views that carry an extensions object; without this check, a compressor that
    // returned its input unchanged would still pass the mesh comparison.
    for (const auto& view : doc["bufferViews"]) compressed += view.contains("extensions");
    EXPECT_GT(compressed, 0);
  }
}

// Each refusal is an empty result with the reason left in `why`: a file that already requires an
// extension, a text glTF, and a binary cut in half. For the last one only the refusal is checked,
// not its wording.
TEST(PackMeshes, FilesItCannotRewriteAreLeftAlone) {
  const auto meshopt = Bytes(kFixtures / "triangle_meshopt.glb");
  std::string why;
  EXPECT_FALSE(pack::MeshoptCompressGlb(meshopt, &why));
  EXPECT_EQ(why, "it requires extensions already");
  const auto text = Bytes(kFixtures / "triangle.gltf");
  EXPECT_FALSE(pack::MeshoptCompressGlb(text, &why));
  EXPECT_EQ(why, "not a glTF binary");
  const auto apple = Bytes(kMeshes / "apple.glb");
  EXPECT_FALSE(pack::MeshoptCompressGlb(std::span(apple).first(apple.size() / 2), &why));
}

// What one run of the pack tool gave. `out` is the path it was asked to write, filled in even when
// the tool failed, so callers look at the status or at whether the file exists.
struct Packed {
  testing_support::CommandResult result;
  fs::path out;
};

// Packs a private copy of the assets, so the committed folder never changes. An empty `fixture`
// adds nothing and `name` is then ignored; otherwise `name` must be new to the meshes folder,
// because copy_file throws when the target exists.
Packed PackWithExtraMesh(const std::string& name, const fs::path& fixture, const std::string& args = "") {
  static int n = 0;
  const fs::path dir = testing_support::TempDir() / std::to_string(n++);
  fs::create_directories(dir);
  fs::copy(kSource / "assets", dir / "assets", fs::copy_options::recursive);
  if (!fixture.empty()) fs::copy_file(fixture, dir / "assets/resources/meshes" / name);
  return {testing_support::PackAssets(KESTRUM_PACK, dir / "assets", dir / "out.zip", args), dir / "out.zip"};
}

// A mesh file needing an extension the game lacks stops the tool, named with the extension, even
// when no template uses it; an optional one it does not know is a warning.
TEST(PackMeshes, MeshFilesAreCheckedAsTheGameReadsThem) {
  // No template refers to the added file, so the error can only come from checking the mesh folder
  // itself.
  const Packed draco = PackWithExtraMesh("extra.glb", kFixtures / "triangle_draco.glb");
  EXPECT_EQ(draco.result.status, 1) << draco.result.output;
  EXPECT_NE(draco.result.output.find("kestrum-pack: error: resources/meshes/extra.glb: needs the glTF extension "
                                     "'KHR_draco_mesh_compression'"),
            std::string::npos)
      << draco.result.output;
  EXPECT_FALSE(fs::exists(draco.out));

  // The same route with an extension that is merely used, not required: the tool must succeed and
  // still name the file and the extension.
  const Packed optional = PackWithExtraMesh("extra.gltf", kFixtures / "optional_unknown.gltf");
  EXPECT_EQ(optional.result.status, 0) << optional.result.output;
  EXPECT_NE(optional.result.output.find("pack: warning: resources/meshes/extra.gltf: ignores the glTF extension "
                                        "'EXT_made_up_extras'"),
            std::string::npos)
      << optional.result.output;
}

// With --meshopt the package's meshes are the compressed ones where that is smaller, and each
// reads as its source.
TEST(PackMeshes, MeshoptPackagesHoldMeshesTheGameReadsAsTheSources) {
  const Packed packed = PackWithExtraMesh("", {}, " --meshopt");
  ASSERT_EQ(packed.result.status, 0) << packed.result.output;
  EXPECT_NE(packed.result.output.find("pack: meshes: "), std::string::npos) << packed.result.output;
  std::string error;
  auto package = engine::Package::Open(packed.out.string(), &error);
  ASSERT_TRUE(package) << error;
  int compressed = 0;
  // Walks the committed folder, which the packed copy matches because no extra mesh was added.
  for (const auto& entry : fs::directory_iterator(kMeshes)) {
    const std::string file = "resources/meshes/" + entry.path().filename().string();
    SCOPED_TRACE(file);
    const auto stored = package->Read(file, &error);
    ASSERT_TRUE(stored) << error;
    const auto source = Bytes(entry.path());
    // A stored file may equal its source, as one that would not shrink is kept as it was; the
    // count takes those whose bytes differ.
    compressed += *stored != source;
    ExpectSameMeshes(file, source, *stored);
  }
  // One rewritten mesh is enough; with none, the comparisons above would only have matched files
  // with themselves.
  EXPECT_GT(compressed, 0);
}

}  // namespace
