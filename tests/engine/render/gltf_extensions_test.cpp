// glTF files other tools make: KHR_mesh_quantization's integer vertex streams, buffer views
// compressed by EXT_meshopt_compression, and extensions the game does not read. The fixtures were
// made from triangle.gltf by a common glTF tool (tests/engine/render/fixtures/make.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/log/log.h"
#include "engine/render/gltf_loader.h"
#include "engine/slicer/mesh_cut.h"
#include "tests/support/test_support.h"
#include "tools/meshgen/catalogue.h"

using namespace engine;

namespace {

// The path is built from the source root given at compile time, so the tests find their files
// whatever directory they run in.
const std::filesystem::path kFixtures = std::filesystem::path(KESTRUM_SOURCE_DIR) / "tests/engine/render/fixtures";

// Uses EXPECT because an ASSERT cannot leave a function that returns a value. A fixture that
// cannot be read marks the test failed and gives an empty vector, so a caller that indexes into
// the bytes has to check the size first.
std::vector<uint8_t> Fixture(const std::string& name) {
  auto bytes = ReadFileBytes((kFixtures / name).string());
  EXPECT_TRUE(bytes) << name;
  return bytes ? *bytes : std::vector<uint8_t>{};
}

// The entry name is only paired with bytes already in memory; it has no need to exist under
// "meshes/" on disk.
std::shared_ptr<Mesh> LoadFixture(const std::string& name) {
  return LoadGltfMesh("meshes/" + name, Fixture(name));
}

// Turns a refusal into text the tests can compare. A file that loads gives "(loaded)", which
// matches none of the expected messages and shows up plainly in the failure. Only LoadError is
// caught, so another kind of exception escapes and fails the test.
std::string Refusal(const std::string& entry, const std::vector<uint8_t>& bytes) {
  try {
    LoadGltfMesh(entry, bytes);
  } catch (const LoadError& e) {
    return e.what();
  }
  return "(loaded)";
}

// Callers widen shorter vectors with zeros on both sides, so the unused components compare 0 with
// 0.
void ExpectNear(glm::vec4 got, glm::vec4 want, float tolerance, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " component " << c;
}

struct Made {
  const char* file;
  float tolerance;  // half the tool's coarsest grid step (its normals: 10 bits, or 8)
};

class MadeByATool : public ::testing::TestWithParam<Made> {};

// What the tool made reads as the float file it came from: positions where its node puts them,
// normals unit long, and its bounds agree with the float file's.
TEST_P(MadeByATool, ReadsAsTheFloatFileItCameFrom) {
  const auto want = LoadFixture("triangle.gltf");
  const auto got = LoadFixture(GetParam().file);
  const float tol = GetParam().tolerance;
  // An ASSERT, since the loop below indexes the loaded mesh with the reference's vertex count.
  ASSERT_EQ(got->positions.size(), want->positions.size());
  ASSERT_EQ(got->submeshes, want->submeshes);
  for (size_t v = 0; v < want->positions.size(); ++v) {
    const std::string at = "vertex " + std::to_string(v);
    // Positions, normals and uvs get twice the file's tolerance: at 1/500 a component may be off
    // by 0.004.
    ExpectNear(glm::vec4(got->positions[v], 0), glm::vec4(want->positions[v], 0), 2 * tol, at + " position");
    ExpectNear(glm::vec4(got->normals[v], 0), glm::vec4(want->normals[v], 0), 2 * tol, at + " normal");
    // Much tighter than the tolerance on the components. A normal read straight off the integer
    // grid is slightly too long or short, so this holds only if the loader makes it unit length
    // after decoding.
    EXPECT_NEAR(glm::length(got->normals[v]), 1.0f, 1e-5f) << at;
    ExpectNear(glm::vec4(got->uvs[v], 0, 0), glm::vec4(want->uvs[v], 0, 0), 2 * tol, at + " uv");
    // Colours get one step of an 8-bit channel, whatever the file's own tolerance.
    ExpectNear(got->colors[v], want->colors[v], 1.0f / 255, at + " colour");
  }
  ExpectNear(glm::vec4(got->bounds.center, 0), glm::vec4(want->bounds.center, 0), 2 * tol, "bounds centre");
  ExpectNear(glm::vec4(got->bounds.extents, 0), glm::vec4(want->bounds.extents, 0), 2 * tol, "bounds extents");

}

INSTANTIATE_TEST_SUITE_P(Fixtures, MadeByATool,
                         ::testing::Values(Made{"triangle_quantized.glb", 1.0f / 500},
                                           Made{"triangle_quantized8.glb", 1.0f / 60},
                                           Made{"triangle_meshopt.glb", 1.0f / 200}),
                         [](const auto& param) {
                           // GoogleTest allows only letters, digits and underscores in a
                           // parameter's name, so the extension is cut off at the first dot:
                           // "triangle_quantized.glb" becomes "triangle_quantized". The names must
                           // also differ from each other.
                           std::string name = param.param.file;
                           return name.substr(0, name.find('.'));
                         });

// The bytes as a base64 data URI.
std::string DataUri(const std::vector<uint8_t>& data) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "data:application/octet-stream;base64,";
  // Three bytes make four digits of six bits each. Bytes missing at the end count as zero and
  // their digits become '='. The single byte 0x4D gives n = 0x4D0000, digits 19 and 16, so "TQ==".
  for (size_t i = 0; i < data.size(); i += 3) {
    const uint32_t n = (uint32_t(data[i]) << 16) | (i + 1 < data.size() ? uint32_t(data[i + 1]) << 8 : 0) |
                       (i + 2 < data.size() ? data[i + 2] : 0);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < data.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? digits[n & 63] : '=';
  }
  return out;
}

// Appends the value's bytes in the machine's own order, which suits glTF's little-endian buffers
// on a little-endian machine. T alone decides how many bytes go in, so callers cast to the exact
// stored type.
template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// A mesh written the way quantizing tools write it: positions as normalised shorts on a grid
// over its bounds, normals as normalised bytes, both turned into the node's frame, and the node
// (turned a quarter about y, moved to the centre, scaled to the half size) mapping them back.
std::string QuantizedGltf(const Mesh& mesh) {
  const glm::vec3 centre = mesh.bounds.center;
  // One scale for all three axes, taken from the largest half extent. It brings every coordinate
  // into -1..1, which the normalised shorts need, and being uniform it does not bend the normals.
  // The mesh must have some size, as positions are divided by it.
  const float scale = std::max({mesh.bounds.extents.x, mesh.bounds.extents.y, mesh.bounds.extents.z});
  const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  std::vector<uint8_t> buffer;
  for (const glm::vec3& p : mesh.positions) {
    // Undoes the node: a glTF node scales, turns and then moves, so this subtracts the centre and
    // applies the inverse turn. Dividing before turning makes no difference because the scale is
    // uniform. A quarter turn about y only swaps x and z, up to sign, so the values stay within
    // -1..1.
    const glm::vec3 q = glm::inverse(turn) * ((p - centre) / scale);
    // A coordinate of 0.5 becomes 16383.5, is stored as 16384 and decodes to about 0.500015.
    for (int c = 0; c < 3; ++c) Put(buffer, int16_t(std::lround(q[c] * 32767.0f)));
    // Three shorts take 6 bytes; the fourth pads the vertex to 8, matching the view's byteStride
    // and keeping each vertex on a 4-byte boundary. The normals below are padded from 3 bytes to 4
    // for the same reason.
    Put(buffer, int16_t(0));
  }
  const size_t normalsAt = buffer.size();
  for (const glm::vec3& n : mesh.normals) {
    // Normals are directions, so they are only turned, neither moved nor scaled.
    const glm::vec3 q = glm::inverse(turn) * n;
    for (int c = 0; c < 3; ++c) Put(buffer, int8_t(std::lround(q[c] * 127.0f)));
    Put(buffer, int8_t(0));
  }
  nlohmann::json views = {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", normalsAt}, {"byteStride", 8}},
                          {{"buffer", 0}, {"byteOffset", normalsAt}, {"byteLength", buffer.size() - normalsAt},
                           {"byteStride", 4}}};
  nlohmann::json accessors = {
      {{"bufferView", 0}, {"componentType", 5122}, {"normalized", true}, {"count", mesh.positions.size()}, {"type", "VEC3"}},
      {{"bufferView", 1}, {"componentType", 5120}, {"normalized", true}, {"count", mesh.normals.size()}, {"type", "VEC3"}}};
  nlohmann::json primitives = nlohmann::json::array();
  // Each submesh gets its own index view and accessor, while all primitives share vertex accessors
  // 0 and 1. Both arrays start with two entries, so the first submesh uses view 2 and accessor 2.
  // The vertex data before it is a multiple of 4 bytes long, which leaves the 32-bit indices
  // aligned.
  for (const auto& submesh : mesh.submeshes) {
    const size_t at = buffer.size();
    for (uint32_t i : submesh) Put(buffer, i);
    views.push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", buffer.size() - at}});
    accessors.push_back({{"bufferView", views.size() - 1}, {"componentType", 5125}, {"count", submesh.size()},
                         {"type", "SCALAR"}});
    primitives.push_back({{"attributes", {{"POSITION", 0}, {"NORMAL", 1}}}, {"indices", accessors.size() - 1}});
  }
  // The JSON library reads a brace list as an object when each item is a pair that starts with a
  // string, and otherwise as an array. The extra braces around buffers, meshes, nodes and scenes
  // make arrays holding one object; dropping a pair changes the document's shape. The rotation is
  // written with w last, as glTF stores it.
  const nlohmann::json doc = {
      {"asset", {{"version", "2.0"}}},
      {"extensionsUsed", {"KHR_mesh_quantization"}},
      {"extensionsRequired", {"KHR_mesh_quantization"}},
      {"buffers", {{{"byteLength", buffer.size()}, {"uri", DataUri(buffer)}}}},
      {"bufferViews", views},
      {"accessors", accessors},
      {"meshes", {{{"name", mesh.name}, {"primitives", primitives}}}},
      {"nodes", {{{"mesh", 0}, {"translation", {centre.x, centre.y, centre.z}},
                  {"rotation", {turn.x, turn.y, turn.z, turn.w}}, {"scale", {scale, scale, scale}}}}},
      {"scenes", {{{"nodes", {0}}}}}};
  return doc.dump();
}

// A slice of the game's own apple, quantized: bounds, collider sizes and a cut through it come
// out as they do for the float slice, to within the grid.
TEST(GltfExtensions, AQuantizedSliceCutsAsTheFloatOne) {
  const auto catalogue =
      meshgen::Catalogue(std::filesystem::path(KESTRUM_SOURCE_DIR) / "assets/resources/ConfigAsset/FruitValue.json");
  // A reference into the catalogue, which must therefore outlive it. The choice of slice depends
  // on the catalogue's order and on the order of the meshes in its first entry.
  const Mesh& slice = catalogue.front().meshes[2].mesh;
  const std::string text = QuantizedGltf(slice);
  const auto mesh = LoadGltfMesh("meshes/slice.gltf", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // One step of the short grid in mesh units, using the same largest half extent as QuantizedGltf.
  // A half extent of 0.5 gives about 0.000015. Rounding moves a coordinate by at most half a step
  // in the node's frame, so the 2 * grid below leaves room for float error.
  const float grid = std::max({slice.bounds.extents.x, slice.bounds.extents.y, slice.bounds.extents.z}) / 32767.0f;
  ASSERT_EQ(mesh->positions.size(), slice.positions.size());
  for (size_t v = 0; v < slice.positions.size(); ++v) {
    ExpectNear(glm::vec4(mesh->positions[v], 0), glm::vec4(slice.positions[v], 0), 2 * grid, "position " + std::to_string(v));
    // Normals are stored in bytes, a far coarser grid than the positions: a step is 1/127, about
    // 0.008, hence a fixed tolerance of 0.02.
    ExpectNear(glm::vec4(mesh->normals[v], 0), glm::vec4(slice.normals[v], 0), 0.02f, "normal " + std::to_string(v));
  }
  ExpectNear(glm::vec4(mesh->bounds.center, 0), glm::vec4(slice.bounds.center, 0), 2 * grid, "centre");
  ExpectNear(glm::vec4(mesh->bounds.extents, 0), glm::vec4(slice.bounds.extents, 0), 2 * grid, "extents");

  const CutPlane plane{slice.bounds.center + glm::vec3(0.1f, 0.05f, 0.0f), {1.0f, 0.3f, 0.1f}};
  // Both meshes are cut by the same plane, so any difference comes from the quantized input. The
  // number of cap loops must match exactly, while the bounds of the parts get twice the tolerance
  // allowed for the whole mesh.
  const auto want = CutMesh(slice, plane), got = CutMesh(*mesh, plane);
  ASSERT_TRUE(want && got);
  EXPECT_EQ(got->upperCapLoops, want->upperCapLoops);
  EXPECT_EQ(got->lowerCapLoops, want->lowerCapLoops);
  for (const auto& [a, b] : {std::pair{got->upper, want->upper}, std::pair{got->lower, want->lower}}) {
    ExpectNear(glm::vec4(a->bounds.center, 0), glm::vec4(b->bounds.center, 0), 4 * grid, "part centre");
    ExpectNear(glm::vec4(a->bounds.extents, 0), glm::vec4(b->bounds.extents, 0), 4 * grid, "part extents");
  }
}

// A triangle with one stream in the form under test and every other stream in floats.
enum Stream { kPosition, kNormal, kTangent, kTexcoord, kColor };
// This table and the next are indexed by Stream and must keep its order. FormGltf also uses the
// same number for the stream's view and accessor.
constexpr const char* kStreamNames[] = {"POSITION", "NORMAL", "TANGENT", "TEXCOORD_0", "COLOR_0"};
constexpr int kStreamComponents[] = {3, 3, 4, 2, 4};
// glTF's component type codes; FormName spells out which is which.
constexpr int kB = 5120, kUB = 5121, kS = 5122, kUS = 5123, kUI = 5125, kF = 5126;

int Size(int type) {
  return type == kB || type == kUB ? 1 : type == kS || type == kUS ? 2 : 4;
}

// Component c of vertex v, as stored: small whole numbers every form can hold.
double Raw(int v, int c) {
  // Runs from 1 to 12, which fits even a signed byte and needs no sign. No value is zero, so an
  // integer normal always has a length to divide by. Vertex 1, component 2 gives 7.
  return double(v * 4 + c + 1);
}

// The divisor that turns a stored normalised integer into its value: 9 in an unsigned byte means
// 9/255, about 0.035. The other types get 1, which leaves a value as it is.
float Max(int type) {
  return type == kB ? 127.0f : type == kUB ? 255.0f : type == kS ? 32767.0f : type == kUS ? 65535.0f : 1.0f;
}

// Writes three vertices with all five streams, without indices or nodes. Only the tested stream
// takes the given type and flag, so a refusal can be put down to that stream. With declare false
// the document does not mention the extension at all.
std::string FormGltf(Stream tested, int type, bool normalized, bool declare) {
  std::vector<uint8_t> buffer;
  nlohmann::json views = nlohmann::json::array(), accessors = nlohmann::json::array(), attributes;
  for (int s = kPosition; s <= kColor; ++s) {
    const int t = s == tested ? type : kF;
    const int n = kStreamComponents[s];
    // Rounds an element up to a multiple of 4 bytes: three bytes take 4, three shorts take 8. Each
    // stream's length is then a multiple of 4 too, so the next one starts aligned. The resize
    // below fills the padding with zeros.
    const size_t stride = (size_t(n * Size(t)) + 3) & ~size_t(3);
    const size_t at = buffer.size();
    buffer.resize(at + 3 * stride);
    for (int v = 0; v < 3; ++v)
      for (int c = 0; c < n; ++c) {
        uint8_t* p = buffer.data() + at + size_t(v) * stride + size_t(c * Size(t));
        // Floats stand for the decoded values of the form they replace; a float position makes the
        // triangle non-degenerate for the normals computed when none are given.
        const double raw = Raw(v, c);
        if (t == kF) {
          const float f = float(raw);
          std::memcpy(p, &f, 4);
        } else if (Size(t) == 1) {
          *p = uint8_t(raw);
        } else if (Size(t) == 2) {
          // One unsigned cast serves the signed type as well, because these small positive values
          // have the same bits in both.
          const uint16_t u = uint16_t(raw);
          std::memcpy(p, &u, 2);
        } else {
          const uint32_t u = uint32_t(raw);
          std::memcpy(p, &u, 4);
        }
      }
    views.push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", 3 * stride}, {"byteStride", stride}});
    nlohmann::json accessor = {{"bufferView", s}, {"componentType", t}, {"count", 3},
                               {"type", n == 2 ? "VEC2" : n == 3 ? "VEC3" : "VEC4"}};
    if (s == tested && normalized) accessor["normalized"] = true;
    if (s == kPosition) {
      // The bounds are given as stored, before any normalising, which is how glTF defines min and
      // max.
      accessor["min"] = {Raw(0, 0), Raw(0, 1), Raw(0, 2)};
      accessor["max"] = {Raw(2, 0), Raw(2, 1), Raw(2, 2)};
    }
    accessors.push_back(accessor);
    attributes[kStreamNames[s]] = s;
  }
  nlohmann::json doc = {
      {"asset", {{"version", "2.0"}}},
      {"buffers", {{{"byteLength", buffer.size()}, {"uri", DataUri(buffer)}}}},
      {"bufferViews", views},
      {"accessors", accessors},
      {"meshes", {{{"name", "form"}, {"primitives", {{{"attributes", attributes}}}}}}}};
  if (declare) doc["extensionsUsed"] = doc["extensionsRequired"] = {"KHR_mesh_quantization"};
  return doc.dump();
}

struct Form {
  Stream stream;
  int type;
  bool normalized;
  int allowed;  // 0: glTF itself allows it; 1: KHR_mesh_quantization does; -1: neither
};

// Builds a readable test name such as "POSITION_normalised_byte". Stream, flag and type together
// tell the forms apart, so the names stay unique. A type that is not in the map makes at() throw.
std::string FormName(const Form& f) {
  static const std::map<int, const char*> types = {{kB, "byte"}, {kUB, "ubyte"}, {kS, "short"},
                                                   {kUS, "ushort"}, {kUI, "uint"}, {kF, "float"}};
  std::string name = std::string(kStreamNames[f.stream]) + "_" + (f.normalized ? "normalised_" : "") + types.at(f.type);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class StreamForms : public ::testing::TestWithParam<Form> {};

// Every form the extension allows decodes to what it stands for, with the extension declared;
// without it only glTF's own forms load, and a form neither allows is refused by its name.
TEST_P(StreamForms, DecodeOrAreRefusedByName) {
  const Form f = GetParam();
  for (const bool declare : {true, false}) {
    SCOPED_TRACE(declare ? "declared" : "not declared");
    const std::string text = FormGltf(f.stream, f.type, f.normalized, declare);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    // A form that glTF itself allows must load in both rounds, one the extension adds only in the
    // declared round, and a form marked -1 in neither.
    const bool loads = f.allowed == 0 || (f.allowed == 1 && declare);
    if (!loads) {
      const std::string message = Refusal("meshes/form.gltf", bytes);
      // rfind with position 0 looks only at the start, so this asks whether the message begins
      // with the entry name.
      EXPECT_EQ(message.rfind("meshes/form.gltf: ", 0), 0u) << message;
      EXPECT_NE(message.find(kStreamNames[f.stream]), std::string::npos) << message;
      // An extension form reaches this point only when undeclared, and its message must name the
      // extension to declare. A form marked -1 must get the other message in both rounds, so
      // declaring the extension does not change the reason.
      EXPECT_NE(message.find(f.allowed == 1 ? "needs KHR_mesh_quantization" : "is not a form glTF allows"),
                std::string::npos)
          << message;
      continue;
    }
    const auto mesh = LoadGltfMesh("meshes/form.gltf", bytes);
    ASSERT_EQ(mesh->positions.size(), 3u);
    const float scale = f.normalized ? Max(f.type) : 1.0f;
    for (int v = 0; v < 3; ++v) {
      glm::vec4 want(0.0f);
      for (int c = 0; c < kStreamComponents[f.stream]; ++c) want[c] = float(Raw(v, c)) / scale;
      const std::string at = "vertex " + std::to_string(v);
      switch (f.stream) {
        case kPosition: ExpectNear(glm::vec4(mesh->positions[size_t(v)], 0), want, 1e-6f, at); break;
        case kNormal: {  // integer normals are made unit long; floats are taken as they are
          // Making the vector unit long cancels the normalised scale: stored 1, 2, 3 is expected
          // as about 0.27, 0.53, 0.80 for bytes and shorts alike. The float form must come back as
          // 1, 2, 3, unchanged.
          const glm::vec3 n = f.type == kF ? glm::vec3(want) : glm::normalize(glm::vec3(want));
          ExpectNear(glm::vec4(mesh->normals[size_t(v)], 0), glm::vec4(n, 0), 1e-6f, at);
          break;
        }
        case kTexcoord: ExpectNear(glm::vec4(mesh->uvs[size_t(v)], 0, 0), glm::vec4(want.x, want.y, 0, 0), 1e-6f, at); break;
        case kColor: ExpectNear(mesh->colors[size_t(v)], want, 1e-6f, at); break;
        case kTangent: break;  // checked, not kept
      }
    }
  }
}

// The third field says whether the integers are normalised, the last what should happen. Unsigned
// or unnormalised integers are refused for normals and tangents even with the extension, and the
// extension adds no form for colours.
INSTANTIATE_TEST_SUITE_P(
    All, StreamForms,
    ::testing::Values(
        Form{kPosition, kF, false, 0}, Form{kPosition, kB, false, 1}, Form{kPosition, kB, true, 1},
        Form{kPosition, kUB, false, 1}, Form{kPosition, kUB, true, 1}, Form{kPosition, kS, false, 1},
        Form{kPosition, kS, true, 1}, Form{kPosition, kUS, false, 1}, Form{kPosition, kUS, true, 1},
        Form{kPosition, kUI, false, -1}, Form{kPosition, kF, true, -1},
        Form{kNormal, kF, false, 0}, Form{kNormal, kB, true, 1}, Form{kNormal, kS, true, 1},
        Form{kNormal, kB, false, -1}, Form{kNormal, kUB, true, -1}, Form{kNormal, kUS, true, -1},
        Form{kTangent, kF, false, 0}, Form{kTangent, kB, true, 1}, Form{kTangent, kS, true, 1},
        Form{kTangent, kUB, true, -1}, Form{kTangent, kS, false, -1},
        Form{kTexcoord, kF, false, 0}, Form{kTexcoord, kUB, true, 0}, Form{kTexcoord, kUS, true, 0},
        Form{kTexcoord, kB, false, 1}, Form{kTexcoord, kB, true, 1}, Form{kTexcoord, kUB, false, 1},
        Form{kTexcoord, kS, false, 1}, Form{kTexcoord, kS, true, 1}, Form{kTexcoord, kUS, false, 1},
        Form{kTexcoord, kUI, false, -1},
        Form{kColor, kF, false, 0}, Form{kColor, kUB, true, 0}, Form{kColor, kUS, true, 0},
        Form{kColor, kB, true, -1}, Form{kColor, kUB, false, -1}),
    [](const auto& param) { return FormName(param.param); });

// Required extensions the game cannot honour are refused with the extension and the file named.
TEST(GltfExtensions, RequiredExtensionsTheGameLacksAreRefusedByName) {
  struct Case {
    const char* file;
    const char* extension;
  } cases[] = {{"triangle_draco.glb", "KHR_draco_mesh_compression"},
               {"requires_unknown.gltf", "EXT_made_up_compression"}};
  for (const Case& c : cases) {
    const std::string message = Refusal(std::string("meshes/") + c.file, Fixture(c.file));
    // Compares the whole message, so rewording it or supporting another extension means changing
    // this text as well.
    EXPECT_EQ(message, std::string("meshes/") + c.file + ": needs the glTF extension '" + c.extension +
                           "', which the game does not read (it reads KHR_mesh_quantization and "
                           "EXT_meshopt_compression)");
    // The check that runs without building a mesh must refuse the same files as the loader.
    EXPECT_THROW(CheckGltfFile(std::string("meshes/") + c.file, Fixture(c.file)), LoadError);
  }
}

// An optional extension the game does not know is passed over, with one warning for the file
// however many of its meshes load.
TEST(GltfExtensions, AnUnknownOptionalExtensionIsIgnoredWithOneWarning) {
  const auto bytes = Fixture("optional_unknown.gltf");
  // Capturing has to start before the first load, or the warning would be missed.
  LogCapture log;
  const auto mesh = LoadGltfMesh("meshes/optional_unknown.gltf", bytes);
  // A second load from the same file, this time naming one mesh after '#'. It must not add another
  // warning, so the count has to go by file and not by the full entry name.
  LoadGltfMesh("meshes/optional_unknown.gltf#triangle", bytes);
  EXPECT_EQ(mesh->positions.size(), 3u);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "meshes/optional_unknown.gltf: ignores the glTF extension 'EXT_made_up_extras', "
                           "which the game does not read"));
  // The check returns the warning to its caller even though the loads above have already logged
  // it.
  EXPECT_EQ(CheckGltfFile("meshes/optional_unknown.gltf", bytes),
            std::vector<std::string>{"meshes/optional_unknown.gltf: ignores the glTF extension "
                                     "'EXT_made_up_extras', which the game does not read"});
}

// The meshopt file with its JSON edited: each fault is refused with what is wrong.
std::vector<uint8_t> EditGlb(const std::vector<uint8_t>& glb, const std::function<void(nlohmann::json&)>& edit) {
  // A GLB starts with a 12-byte header whose last field, at offset 8, is the total length. The
  // JSON chunk's length follows at 12, its type at 16 and its text at 20. The input must therefore
  // be at least 20 bytes long, and its JSON must parse.
  uint32_t jsonLength;
  std::memcpy(&jsonLength, glb.data() + 12, 4);
  nlohmann::json doc = nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + jsonLength);
  edit(doc);
  std::string json = doc.dump();
  while (json.size() % 4) json += ' ';
  // Where the chunks after the JSON begin in the old file. Chunks are padded to 4 bytes, so a JSON
  // length of 601 puts it at 20 + 604 = 624.
  const size_t rest = 20 + ((size_t(jsonLength) + 3) & ~size_t(3));
  std::vector<uint8_t> out(20 + json.size() + (glb.size() - rest));
  std::memcpy(out.data(), glb.data(), 20);
  std::memcpy(out.data() + 20, json.data(), json.size());
  std::memcpy(out.data() + 20 + json.size(), glb.data() + rest, glb.size() - rest);
  // Both lengths are written after the old header has been copied, since that copy brings the old
  // values with it. They have to match the new JSON, or the file would be refused for its framing
  // and not for the edited fault.
  const uint32_t total = uint32_t(out.size()), length = uint32_t(json.size());
  std::memcpy(out.data() + 8, &total, 4);
  std::memcpy(out.data() + 12, &length, 4);
  return out;
}

TEST(GltfExtensions, BrokenMeshoptViewsAreRefused) {
  const auto glb = Fixture("triangle_meshopt.glb");
  ASSERT_GT(glb.size(), 100u);
  // The return type is spelled out so that the lambda gives a reference; a plain auto would return
  // a copy and the edits would be lost.
  auto ext = [](nlohmann::json& doc, int view) -> nlohmann::json& {
    return doc["bufferViews"][size_t(view)]["extensions"]["EXT_meshopt_compression"];
  };
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
    const char* message;
  };
  // Each case breaks one thing and expects a fragment of the message for that fault. The huge
  // count is 2 to the power 40, which would become 0 if cut to 32 bits, so it has to be checked
  // before any narrowing.
  const Case cases[] = {
      {"data past its buffer", [&](nlohmann::json& d) { ext(d, 2)["byteLength"] = 100000; }, "runs past its buffer"},
      {"count not filling the view", [&](nlohmann::json& d) { ext(d, 2)["count"] = 4; }, "do not fill the view"},
      {"huge count", [&](nlohmann::json& d) { ext(d, 2)["count"] = 1099511627776.0; }, "more than a mesh may hold"},
      {"odd stride", [&](nlohmann::json& d) { ext(d, 2)["byteStride"] = 6; }, "byteStride 6"},
      {"unknown mode", [&](nlohmann::json& d) { ext(d, 2)["mode"] = "POINTS"; }, "unknown mode 'POINTS'"},
      {"unknown filter", [&](nlohmann::json& d) { ext(d, 1)["filter"] = "SPIRAL"; }, "unknown filter 'SPIRAL'"},
      {"triangles of 4 indices", [&](nlohmann::json& d) {
         // The view's length is changed along with the count: 4 indices of 2 bytes fill 8 bytes.
         // The size check then passes and the file is refused because 4 is not a multiple of 3.
         ext(d, 0)["count"] = 4;
         d["bufferViews"][0]["byteLength"] = 8;
       }, "a triangle list of 4 indices"},
      {"wrong codec for the data", [&](nlohmann::json& d) { ext(d, 0)["mode"] = "INDICES"; }, "does not decode"},
      {"plain view in the fallback", [&](nlohmann::json& d) { d["bufferViews"][3].erase("extensions"); },
       "meshopt fallback buffer, which holds no data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // EditGlb leaves its input alone and returns a new file, so the faults do not pile up from
    // case to case.
    const std::string message = Refusal("meshes/m.glb", EditGlb(glb, c.edit));
    EXPECT_EQ(message.rfind("meshes/m.glb: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

// Flipped bytes in compressed data and its JSON either load or are refused; nothing else.
TEST(GltfExtensions, DamagedCompressedFilesNeverGetPastTheChecks) {
  const auto original = Fixture("triangle_meshopt.glb");
  ASSERT_FALSE(original.empty());
  // A fallback marker of the wrong type is no marker (the JSON library would throw on reading it).
  for (const nlohmann::json& marker : {nlohmann::json("yes"), nlohmann::json(1), nlohmann::json::object()}) {
    const auto bytes = EditGlb(original, [&](nlohmann::json& d) {
      d["buffers"][1]["extensions"]["EXT_meshopt_compression"]["fallback"] = marker;
    });
    // Loading and refusing are both accepted here; an exception other than LoadError escapes and
    // fails the test.
    try {
      LoadGltfMesh("meshes/m.glb", bytes);
    } catch (const LoadError&) {
    }
  }
  // The fixed seed makes every run damage the same bytes, so a failure can be repeated. The
  // xorshift steps below would give zero forever from a zero seed.
  uint32_t random = 2024;
  auto next = [&random] {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = original;
    const int flips = 1 + int(next() % 6);
    // Overwrites a byte with a random value. A position can come up twice and a value can equal
    // the old byte, so a round may change fewer bytes than it drew, or even none.
    for (int f = 0; f < flips; ++f) bytes[next() % bytes.size()] = uint8_t(next());
    try {
      const auto mesh = LoadGltfMesh("meshes/m.glb", bytes);
      // A damaged file that still loads must give a mesh that is sound to use: an index beyond the
      // vertices would make later code read outside the arrays.
      for (const auto& submesh : mesh->submeshes)
        for (uint32_t index : submesh) ASSERT_LT(index, mesh->positions.size());
      // One test covers all three coordinates, since an infinity or NaN in any of them carries
      // into the sum, and opposite infinities add up to NaN.
      for (const glm::vec3& p : mesh->positions) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z));
    } catch (const LoadError&) {
    }
  }
}

}  // namespace
