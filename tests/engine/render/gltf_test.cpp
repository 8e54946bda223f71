// glTF meshes: the committed generated meshes, hand-written files (made without our writer),
// buffers next to a .gltf inside the package, and files that must be refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <glm/geometric.hpp>

#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/log/log.h"
#include "engine/render/gltf_loader.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render.h"
#include "engine/serial/template.h"
#include "tests/support/test_support.h"
#include "tools/meshgen/catalogue.h"

using namespace engine;

namespace {

// Checks the mesh loader from two sides: through Resources, which reads out of an opened package,
// and by direct calls to LoadGltfMesh with bytes held in memory. The quad helpers build a small
// buffer, wrap it in JSON and hand it to the loader, so a case can bend one value while the rest
// stays valid. Other cases read the meshes under kAssets and compare them with what
// meshgen::Catalogue builds. A refusal is a LoadError from the direct call, but an empty pointer
// from Resources::Load.
const std::filesystem::path kAssets = std::filesystem::path(KESTRUM_SOURCE_DIR) / "assets";

// A failed read is recorded without stopping the test and gives an empty vector, so the callers
// that take offsets into the bytes assert on the size first.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path.string());
  EXPECT_TRUE(bytes) << path;
  return bytes ? *bytes : std::vector<uint8_t>{};
}

// The stream is a temporary, closed at the end of its statement, so the text is on disk when this
// returns.
void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits.
// QuadBuffer's 76 bytes make 25 full groups and one byte over: 104 characters, ending in "==".
std::string Base64(const std::vector<uint8_t>& data) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    // Bytes past the end count as zero. For 1, 2, 3 the number is 0x010203, whose 6-bit parts 0,
    // 16, 8 and 3 give "AQID".
    const uint32_t n = (uint32_t(data[i]) << 16) | (i + 1 < data.size() ? uint32_t(data[i + 1]) << 8 : 0) |
                       (i + 2 < data.size() ? data[i + 2] : 0);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    // One byte left over pads both of the last digits, two bytes pad only the final one.
    out += i + 1 < data.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? digits[n & 63] : '=';
  }
  return out;
}

// A unit quad in the xy plane as two triangle primitives over four shared vertices, with
// normalised byte colours and no normals: 76 bytes of buffer.
std::vector<uint8_t> QuadBuffer(uint16_t lastIndex = 3) {
  std::vector<uint8_t> b;
  // Appends the values as they lie in memory with nothing between them, so the offsets written out
  // in QuadGltf are running sums of the sizes: 48 bytes of positions, 16 of colours, 12 of
  // indices.
  auto put = [&b](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
  const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  put(positions, sizeof positions);
  // The last alpha is 51 because 51 / 255 is 0.2, which a normalised read must give back.
  const uint8_t colors[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 51};
  put(colors, sizeof colors);
  // Both triangles run counter-clockwise seen from +z, which decides the direction of the computed
  // normals. A lastIndex above 3 names a vertex that does not exist.
  const uint16_t indices[] = {0, 1, 2, 0, 2, lastIndex};
  put(indices, sizeof indices);
  return b;
}

// The lengths and offsets here are fixed and must be kept in step with QuadBuffer. Both index
// accessors share the third view, the second starting at byte 6, after three 2-byte indices. A
// secondIndexCount of 6 would end at 6 + 12 = 18 in a view of 12 bytes.
std::string QuadGltf(const std::string& uri, int secondIndexCount = 3) {
  return R"({"asset": {"version": "2.0"},
    "buffers": [{"byteLength": 76, "uri": ")" +
         uri + R"("}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                    {"buffer": 0, "byteOffset": 48, "byteLength": 16},
                    {"buffer": 0, "byteOffset": 64, "byteLength": 12}],
    "accessors": [
      {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [0,0,0], "max": [1,1,0]},
      {"bufferView": 1, "componentType": 5121, "normalized": true, "count": 4, "type": "VEC4"},
      {"bufferView": 2, "byteOffset": 0, "componentType": 5123, "count": 3, "type": "SCALAR"},
      {"bufferView": 2, "byteOffset": 6, "componentType": 5123, "count": )" +
         std::to_string(secondIndexCount) + R"(, "type": "SCALAR"}],
    "meshes": [{"name": "quad", "primitives": [
      {"attributes": {"POSITION": 0, "COLOR_0": 1}, "indices": 2},
      {"attributes": {"POSITION": 0, "COLOR_0": 1}, "indices": 3}]}]})";
}

// The quad's second index accessor turned into 2^62 unsigned ints.
std::string HugeIndexCount(std::string gltf) {
  // This must match QuadGltf's text to the space, with its default count of 3. If the layout there
  // changes, the expectation below reports it.
  const std::string from = R"("byteOffset": 6, "componentType": 5123, "count": 3)";
  // The offset moves from 6 to 4 to stay a multiple of the four-byte element. 2^62 times 4 is
  // 2^64, which is 0 in 64 bits, so an end worked out as offset plus count times size would come
  // to 4 and seem to fit the 12-byte view.
  const std::string to = R"("byteOffset": 4, "componentType": 5125, "count": 4611686018427387904)";
  const size_t at = gltf.find(from);
  EXPECT_NE(at, std::string::npos);
  // Replacing at npos would throw std::out_of_range and hide the clearer failure above.
  if (at != std::string::npos) gltf.replace(at, from.size(), to);
  return gltf;
}

std::shared_ptr<Mesh> LoadText(const std::string& text,
                               const std::string& entry = "resources/meshes/quad.gltf") {
  // The span only views the text, which the caller keeps alive for the length of the call.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return LoadGltfMesh(entry, bytes);
}

class GltfTest : public ::testing::Test {
 protected:
  // A new fixture is built for each test, so this registration is repeated within one run and has
  // to bear that. The runtime member already exists when this body runs.
  GltfTest() { RegisterRenderComponents(); }
  Runtime rt{RuntimeConfig{"", "", 50.0}};
};

// A fruit's five slices are five meshes of one file: the file is read and parsed once for all of
// them, and what each answers is what a load of that slice alone answers.
TEST_F(GltfTest, TheSlicesOfOneFileReadItOnce) {
  Resources resources(Package::Open(kAssets.string(), nullptr));
  std::vector<std::shared_ptr<Mesh>> slices;
  for (int k = 0; k < 5; ++k) slices.push_back(resources.Load<Mesh>("meshes/apple.glb#slice" + std::to_string(k)));
  // Five loads, one read: the "#slice" part picks a mesh and does not name a separate file.
  EXPECT_EQ(resources.storageReads(), 1u);
  const auto lime = resources.Load<Mesh>("meshes/lime.glb#slice0");
  // slice3 is still held in slices, yet one more read is expected: apple, lime, then apple again
  // make 3. What is kept is the last file, not the meshes handed out.
  const auto again = resources.Load<Mesh>("meshes/apple.glb#slice3");
  EXPECT_EQ(resources.storageReads(), 3u) << "another file in between: apple is read again";
  ASSERT_TRUE(lime && again);
  for (int k = 0; k < 5; ++k) {
    // A fresh Resources each time round, so that each slice is loaded with nothing kept from the
    // loads before it.
    Resources alone(Package::Open(kAssets.string(), nullptr));
    const auto single = alone.Load<Mesh>("meshes/apple.glb#slice" + std::to_string(k));
    ASSERT_TRUE(slices[k] && single);
    EXPECT_EQ(slices[k]->name, single->name);
    EXPECT_EQ(slices[k]->positions, single->positions);
    EXPECT_EQ(slices[k]->submeshes, single->submeshes);
  }
  EXPECT_EQ(again->positions, slices[3]->positions);
  // Apple was the last file this Resources read, so the name is looked up in the kept file. The
  // failure comes back as an empty pointer.
  EXPECT_FALSE(resources.Load<Mesh>("meshes/apple.glb#slice9")) << "a missing mesh in a kept file still fails";
}

TEST_F(GltfTest, AGeneratedSliceLoadsWithItsSubmeshesAndBounds) {
  Resources resources(Package::Open(kAssets.string(), nullptr));
  const auto mesh = resources.Load<Mesh>("meshes/apple.glb#slice2");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->name, "slice2");
  EXPECT_EQ(mesh->path, "meshes/apple.glb#slice2");
  ASSERT_EQ(mesh->submeshes.size(), 2u);  // skin and the two cut faces
  EXPECT_GT(mesh->submeshes[1].size(), 0u);
  EXPECT_NEAR(mesh->bounds.size().x, 1.2f, 0.02f);
  // A thickness of 0.24 around a centre of 0 puts the two cut faces at z = -0.12 and 0.12.
  EXPECT_NEAR(mesh->bounds.size().z, 0.24f, 1e-4f);
  EXPECT_NEAR(mesh->bounds.center.z, 0.0f, 1e-4f);
  // Normals and colours run parallel to positions, one entry for each vertex.
  ASSERT_EQ(mesh->normals.size(), mesh->positions.size());
  ASSERT_EQ(mesh->colors.size(), mesh->positions.size());
  for (const glm::vec3& n : mesh->normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
  // An end slice has only its inner cut face; the file's first mesh is slice 0.
  const auto first = resources.Load<Mesh>("meshes/apple.glb");
  // A path without "#name" answers with the first mesh of the file.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "slice0");
  EXPECT_LT(first->submeshes[1].size(), mesh->submeshes[1].size());
}

TEST_F(GltfTest, TemplatesReferToMeshesByFileAndName) {
  Resources resources(Package::Open(kAssets.string(), nullptr));
  const auto tree = nlohmann::json::parse(R"({"name": "Piece", "components": [
      {"type": "MeshRenderer", "mesh": "meshes/lime.glb#slice1", "materials": []}]})");
  // Mesh references are resolved here, through the Resources passed in, and not when the template
  // is instantiated. That is why the bad name further down throws from FromJson itself.
  auto t = Template::FromJson(tree, "piece.prefab.json", &resources);
  SceneObject* piece = Instantiate(*t);
  const auto* renderer = piece->GetComponent<MeshRenderer>();
  ASSERT_TRUE(renderer && renderer->mesh);
  EXPECT_EQ(renderer->mesh->name, "slice1");
  // The file exists and only the mesh name is wrong. Resources::Load would answer with an empty
  // pointer, but a template has to turn that into a LoadError instead of keeping a renderer
  // without a mesh.
  EXPECT_THROW(Template::FromJson(nlohmann::json::parse(R"({"components": [
      {"type": "MeshRenderer", "mesh": "meshes/lime.glb#slice9"}]})"),
                                  "bad.prefab.json", &resources),
               LoadError);
}

// A kind added to the fruit table gets its mesh without a line of the generator changed: a model
// with no shape of its own is a round fruit in the table's skin colour, sliced like the others.
TEST_F(GltfTest, AKindAddedToTheFruitTableGetsItsMesh) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kestrum-meshgen-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "FruitValue.json") << R"({"param": [
    {"FruitName": "Apple", "Model": "apple", "FruitID": 1, "SkinColor": [0.78, 0.07, 0.09, 1],
     "FleshColor": [0.98, 0.93, 0.74, 1], "JuiceColor": [0.86, 0.08, 0.1, 1], "SquishPitch": 380},
    {"FruitName": "Kiwi", "Model": "kiwi", "FruitID": 2, "SkinColor": [0.45, 0.33, 0.18, 1],
     "FleshColor": [0.45, 0.75, 0.15, 1], "JuiceColor": [0.45, 0.75, 0.15, 1], "SquishPitch": 410}]})";
  const auto files = meshgen::Catalogue(dir / "FruitValue.json");
  // Removed before the first assertion, so a failing one leaves nothing behind. It also means the
  // catalogue must hold all its data in memory by now.
  std::filesystem::remove_all(dir);
  // At least two, not exactly two: what is fixed here is that the table's rows come first and in
  // their own order.
  ASSERT_GE(files.size(), 2u);
  EXPECT_EQ(files[0].file, "apple.glb");
  EXPECT_EQ(files[1].file, "kiwi.glb");
  ASSERT_EQ(files[1].meshes.size(), 5u);
  EXPECT_EQ(files[1].meshes[0].mesh.name, "slice0");
  // Kiwi is written out and read back by the loader's own name listing, so writer and reader must
  // agree on all five slices.
  const auto bytes = meshgen::WriteGlb(files[1].meshes, files[1].materials);
  EXPECT_EQ(GltfMeshNames("kiwi.glb", bytes).size(), 5u);
}

// The committed files must be what the generator makes today.
TEST_F(GltfTest, CommittedMeshesMatchTheGenerator) {
  for (const meshgen::MeshFile& file : meshgen::Catalogue(kAssets / "resources/ConfigAsset/FruitValue.json")) {
    // Adds the file's name to a failure inside the loop, which otherwise would not tell which file
    // it was.
    SCOPED_TRACE(file.file);
    const auto bytes = ReadBytes(kAssets / "resources/meshes" / file.file);
    const auto names = GltfMeshNames(file.file, bytes);
    ASSERT_EQ(names.size(), file.meshes.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const Mesh& want = file.meshes[i].mesh;
      // Order counts as well as content, since a path without a mesh name depends on which mesh
      // comes first.
      EXPECT_EQ(names[i], want.name);
      const auto got = LoadGltfMesh(file.file + "#" + want.name, bytes);
      // These must stop the test on a mismatch: the loop below uses one index for both meshes and
      // would run past the shorter one.
      ASSERT_EQ(got->positions.size(), want.positions.size());
      ASSERT_EQ(got->submeshes, want.submeshes);
      for (size_t v = 0; v < want.positions.size(); ++v) {
        // Compares by distance and not for equality, as floating-point results may differ in their
        // last bits between builds. The index lists above are integers and must match exactly.
        ASSERT_NEAR(glm::length(got->positions[v] - want.positions[v]), 0.0f, 1e-5f)
            << want.name << " vertex " << v;
        ASSERT_NEAR(glm::length(got->normals[v] - want.normals[v]), 0.0f, 1e-5f)
            << want.name << " vertex " << v;
      }
    }
  }
}

TEST_F(GltfTest, AHandWrittenFileWithSharedVerticesBecomesSubmeshes) {
  // The buffer travels inside the URI, because LoadText passes only the text and has no package to
  // fetch a second file from.
  const auto mesh = LoadText(QuadGltf("data:application/octet-stream;base64," + Base64(QuadBuffer())));
  EXPECT_EQ(mesh->name, "quad");
  EXPECT_EQ(mesh->positions.size(), 4u);  // both primitives name the same accessors
  ASSERT_EQ(mesh->submeshes.size(), 2u);
  EXPECT_EQ(mesh->submeshes[0], (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(mesh->submeshes[1], (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_NEAR(mesh->colors[3].a, 0.2f, 1e-6f);  // normalised bytes
  // Bytes 0 and 255 normalise to exactly 0 and 1, so plain equality works here, unlike for the 0.2
  // above.
  EXPECT_EQ(mesh->colors[1], glm::vec4(0, 1, 0, 1));
  ASSERT_EQ(mesh->normals.size(), 4u);  // none in the file: computed, facing +z
  // The edges (1,0,0) and (1,1,0) from vertex 0 have the cross product (0,0,1).
  EXPECT_NEAR(mesh->normals[2].z, 1.0f, 1e-6f);
  EXPECT_EQ(mesh->bounds.center, glm::vec3(0.5f, 0.5f, 0.0f));
}

TEST_F(GltfTest, ExternalBuffersComeFromThePackageOnly) {
  const auto dir = testing_support::TempDir();
  const auto buffer = QuadBuffer();
  std::filesystem::create_directories(dir / "resources/meshes");
  std::ofstream(dir / "resources/meshes/quad.bin", std::ios::binary)
      .write((const char*)buffer.data(), std::streamsize(buffer.size()));
  // A real file with the right bytes, so the two loads that point at it fail because of where it
  // lies and not for want of data.
  std::ofstream(dir / "outside.bin", std::ios::binary)
      .write((const char*)buffer.data(), std::streamsize(buffer.size()));
  WriteFile(dir / "resources/meshes/quad.gltf", QuadGltf("quad.bin"));
  // Two steps up from resources/meshes is dir itself, where outside.bin lies.
  WriteFile(dir / "resources/meshes/escape.gltf", QuadGltf("../../outside.bin"));
  WriteFile(dir / "resources/meshes/absolute.gltf", QuadGltf((dir / "outside.bin").string()));

  // Captures from before the first load, so the count of 2 below covers all three: one error for
  // each refused file and none for the good one.
  LogCapture log;
  Resources resources(Package::Open(dir.string(), nullptr));
  const auto quad = resources.Load<Mesh>("meshes/quad.gltf");
  ASSERT_TRUE(quad);
  EXPECT_EQ(quad->submeshes.size(), 2u);
  EXPECT_FALSE(resources.Load<Mesh>("meshes/escape.gltf"));
  EXPECT_FALSE(resources.Load<Mesh>("meshes/absolute.gltf"));
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "resources/meshes/escape.gltf"));
}

TEST_F(GltfTest, BadFilesAreRefusedWithAMessageNamingThem) {
  const auto apple = ReadBytes(kAssets / "resources/meshes/apple.glb");
  // Keeps the cuts at 10 and 200 bytes inside the vector and well short of the whole file.
  ASSERT_GT(apple.size(), 1000u);
  const std::string data = "data:application/octet-stream;base64,";
  const std::string buffer = data + Base64(QuadBuffer());
  // The entry is the name the loader is told. Its part before any '#' must open the error message,
  // and message must appear somewhere in it.
  struct Case {
    const char* what;
    std::string entry;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // Each case breaks one thing. Index 7 is out of range for four vertices. A count of 6 asks for
  // 12 bytes from offset 6 of a 12-byte view. The apple.obj case carries the bytes of a good .glb,
  // so it is the entry's name that gets it refused.
  const Case cases[] = {
      {"cut in the header", "meshes/apple.glb", {apple.begin(), apple.begin() + 10}, "truncated"},
      {"cut in half", "meshes/apple.glb", {apple.begin(), apple.begin() + apple.size() / 2}, "truncated"},
      {"cut in the JSON", "meshes/apple.glb", {apple.begin(), apple.begin() + 200}, "truncated"},
      {"not a glb", "meshes/apple.glb", text("hello, this is not a binary glTF"), "bad magic"},
      {"not JSON", "meshes/quad.gltf", text("{ nope"), "meshes/quad.gltf"},
      {"index past the vertices", "meshes/quad.gltf", text(QuadGltf(data + Base64(QuadBuffer(7)))),
       "index 7 past the 4 vertices"},
      {"accessor past its view", "meshes/quad.gltf", text(QuadGltf(buffer, 6)), "runs past its buffer view"},
      // 2^62 four-byte elements: count x stride wraps a 64-bit sum round to a few bytes.
      // The glTF reader recurses into extras: 20,000 brackets ran its stack out.
      {"extras nested 20,000 deep", "meshes/quad.gltf",
       text(R"({"asset": {"version": "2.0"}, "extras": )" + std::string(20000, '[') + std::string(20000, ']') + "}"),
       "nested deeper than 1024"},
      {"accessor count near 2^62", "meshes/quad.gltf", text(HugeIndexCount(QuadGltf(buffer))),
       "runs past its buffer view"},
      {"no such mesh", "meshes/apple.glb#slice9", apple, "no mesh named 'slice9' (it has: slice0, slice1"},
      {"not glTF at all", "meshes/apple.obj", apple, "not a glTF file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      LoadGltfMesh(c.entry, c.bytes);
      // Reached only if the load returned. An exception other than LoadError is not caught here
      // and fails the test as well.
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      // Searching backwards from position 0 can match only at 0, so this asks whether the message
      // starts with the file name.
      EXPECT_EQ(message.rfind(c.entry.substr(0, c.entry.find('#')), 0), 0u) << message;
    }
  }
}

}  // namespace

namespace {

// Cut and flipped bytes of a real file either load or are refused; nothing else.
TEST_F(GltfTest, DamagedFilesNeverGetPastTheChecks) {
  const auto original = ReadBytes(kAssets / "resources/meshes/knife_1.glb");
  // The loop takes remainders by the file's size, which must not be zero.
  ASSERT_FALSE(original.empty());
  // A fixed start gives the same damage on each run, so a failure can be repeated. It must not be
  // zero, since shifts and xors of zero stay zero.
  uint32_t random = 12345;
  auto next = [&random] {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random;
  };
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = original;
    // One round in four, 100 of the 400, is also cut to a length from 0 up to one byte short of
    // the whole.
    if (round % 4 == 0) bytes.resize(next() % bytes.size());
    const int flips = 1 + int(next() % 8);
    // The cut may have left nothing, and a remainder by an empty size would be a division by zero.
    for (int f = 0; f < flips && !bytes.empty(); ++f) bytes[next() % bytes.size()] = uint8_t(next());
    try {
      const auto mesh = LoadGltfMesh("knife_1.glb", bytes);
      // Damage may go unnoticed as long as the result is usable, which here means that no index
      // points past the vertices.
      for (const auto& submesh : mesh->submeshes)
        for (uint32_t index : submesh) ASSERT_LT(index, mesh->positions.size());
    } catch (const LoadError&) {
      ++refused;
    }
  }
  // Without a floor the test would also pass if the damage never reached a check.
  EXPECT_GT(refused, 50);
}

}  // namespace
