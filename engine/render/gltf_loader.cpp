#include "engine/render/gltf_loader.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/serial/asset.h"
#include "engine/serial/json_limits.h"

namespace engine {
namespace {

constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;

[[noreturn]] void Fail(std::string_view file, const std::string& what) {
  throw LoadError(std::string(file) + ": " + what);
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;  // glTF is little-endian, like every machine we run on
}

// tinygltf trusts the header's lengths; check them first, so a cut-off file gets a plain message.
void CheckGlbHeader(std::string_view file, std::span<const uint8_t> bytes) {
  if (bytes.size() < 20)
    Fail(file, "truncated: " + std::to_string(bytes.size()) + " bytes, too short for a glTF binary");
  if (ReadU32(bytes, 0) != kGlbMagic) Fail(file, "not a glTF binary (bad magic)");
  if (ReadU32(bytes, 4) != 2)
    Fail(file, "glTF binary version " + std::to_string(ReadU32(bytes, 4)) + " (only 2 is read)");
  const uint64_t length = ReadU32(bytes, 8);
  if (length > bytes.size())
    Fail(file, "truncated: the header says " + std::to_string(length) + " bytes, the file has " +
                   std::to_string(bytes.size()));
  const uint64_t jsonLength = ReadU32(bytes, 12);
  if (ReadU32(bytes, 16) != kChunkJson) Fail(file, "the first chunk is not JSON");
  if (20 + jsonLength > length) Fail(file, "truncated: the JSON chunk runs past the end of the file");
  const uint64_t next = 20 + ((jsonLength + 3) & ~uint64_t(3));
  if (next + 8 <= length) {
    const uint64_t binLength = ReadU32(bytes, size_t(next));
    if (ReadU32(bytes, size_t(next + 4)) == kChunkBin && next + 8 + binLength > length)
      Fail(file, "truncated: the binary chunk runs past the end of the file");
  }
}

// External buffers of a ".gltf" come from the package, never from the disk at large.
struct PackageFiles {
  Package* package = nullptr;
};

bool PackageFileExists(const std::string& path, void* user) {
  auto* files = static_cast<PackageFiles*>(user);
  return files->package && IsSafeEntry(path) && files->package->Exists(path);
}

std::string SamePath(const std::string& path, void*) {
  return path;
}

bool PackageReadFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  auto* files = static_cast<PackageFiles*>(user);
  if (!files->package || !IsSafeEntry(path)) {
    if (err) *err += "refused to read '" + path + "' (outside the package)\n";
    return false;
  }
  auto bytes = files->package->Read(path);
  if (!bytes) {
    if (err) *err += "cannot read '" + path + "'\n";
    return false;
  }
  out->assign(bytes->begin(), bytes->end());
  return true;
}

bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing is not allowed\n";
  return false;
}

bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
  return true;
}

tinygltf::Model ParseModel(std::string_view file, std::span<const uint8_t> bytes, Package* package) {
  const bool binary = EndsWith(file, ".glb");
  if (!binary && !EndsWith(file, ".gltf")) Fail(file, "not a glTF file (.glb or .gltf)");
  if (bytes.size() > 0x7fffffffu) Fail(file, "too large");
  if (binary) CheckGlbHeader(file, bytes);
  // The glTF reader walks extras and extensions by recursion: bound the nesting first.
  const std::span<const uint8_t> jsonText = binary ? bytes.subspan(20, ReadU32(bytes, 12)) : bytes;
  if (JsonNesting(jsonText) > kMaxJsonNesting)
    Fail(file, "JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");

  PackageFiles files{package};
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&SkipImage, nullptr);
  loader.SetFsCallbacks({&PackageFileExists, &SamePath, &PackageReadFile, &RefuseWrite, &files});
  const std::string fileName(file);
  const size_t slash = fileName.rfind('/');
  const std::string baseDir = slash == std::string::npos ? std::string() : fileName.substr(0, slash);

  tinygltf::Model model;
  std::string err, warn;
  bool ok = false;
  try {
    ok = binary
             ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), unsigned(bytes.size()), baseDir)
             : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                          unsigned(bytes.size()), baseDir);
  } catch (const std::exception& e) {  // its JSON reader may throw on input it cannot take
    Fail(file, e.what());
  }
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    Fail(file, err.empty() ? std::string("not a valid glTF file") : err);
  }
  return model;
}

// One accessor, checked: every element lies inside its buffer view and the view inside its buffer.
struct View {
  const uint8_t* data = nullptr;
  size_t count = 0;
  size_t stride = 0;
  int componentType = 0;
  int components = 0;
  bool normalized = false;
};

// Whether `count` elements of `element` bytes, `stride` apart, starting at `offset`, lie inside
// `length` bytes. Counts and offsets come from the file: nothing here may overflow, so the test
// divides what is left instead of multiplying what is claimed.
bool ElementsFit(uint64_t offset, uint64_t count, uint64_t stride, uint64_t element, uint64_t length) {
  if (offset > length || element > length - offset) return false;
  if (count <= 1) return true;
  return count - 1 <= (length - offset - element) / stride;
}

View CheckedView(const tinygltf::Model& model, int index, std::string_view file, const std::string& what) {
  if (index < 0 || size_t(index) >= model.accessors.size())
    Fail(file, what + ": no accessor " + std::to_string(index));
  const tinygltf::Accessor& a = model.accessors[size_t(index)];
  if (a.sparse.isSparse) Fail(file, what + ": sparse accessors are not supported");
  if (a.bufferView < 0 || size_t(a.bufferView) >= model.bufferViews.size())
    Fail(file, what + ": accessor without buffer view");
  const tinygltf::BufferView& bv = model.bufferViews[size_t(a.bufferView)];
  if (bv.buffer < 0 || size_t(bv.buffer) >= model.buffers.size())
    Fail(file, what + ": buffer view without buffer");
  const tinygltf::Buffer& buffer = model.buffers[size_t(bv.buffer)];
  const int components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
  const int componentSize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
  if (components <= 0 || componentSize <= 0) Fail(file, what + ": unknown accessor type");
  const size_t element = size_t(components) * size_t(componentSize);
  const size_t stride = bv.byteStride ? bv.byteStride : element;
  if (stride < element) Fail(file, what + ": stride shorter than an element");
  if (bv.byteOffset > buffer.data.size() || bv.byteLength > buffer.data.size() - bv.byteOffset)
    Fail(file, what + ": buffer view runs past its buffer");
  if (a.count > 0 && !ElementsFit(a.byteOffset, a.count, stride, element, bv.byteLength))
    Fail(file, what + ": accessor of " + std::to_string(a.count) + " elements runs past its buffer view");
  View v;
  v.data = buffer.data.data() + bv.byteOffset + a.byteOffset;
  v.count = a.count;
  v.stride = stride;
  v.componentType = a.componentType;
  v.components = components;
  v.normalized = a.normalized;
  return v;
}

float Component(const View& v, size_t element, int c) {
  const uint8_t* p = v.data + element * v.stride;
  switch (v.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p + 4 * c, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return float(p[c]) / (v.normalized ? 255.0f : 1.0f);
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const float f = float(int8_t(p[c]));
      return v.normalized ? std::max(f / 127.0f, -1.0f) : f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t s;
      std::memcpy(&s, p + 2 * c, 2);
      return float(s) / (v.normalized ? 65535.0f : 1.0f);
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t s;
      std::memcpy(&s, p + 2 * c, 2);
      return v.normalized ? std::max(float(s) / 32767.0f, -1.0f) : float(s);
    }
    default:
      return 0.0f;
  }
}

uint32_t Index(const View& v, size_t element) {
  const uint8_t* p = v.data + element * v.stride;
  switch (v.componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return p[0];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t s;
      std::memcpy(&s, p, 2);
      return s;
    }
    default: {
      uint32_t i;
      std::memcpy(&i, p, 4);
      return i;
    }
  }
}

int Attribute(const tinygltf::Primitive& p, const char* name) {
  const auto it = p.attributes.find(name);
  return it == p.attributes.end() ? -1 : it->second;
}

std::shared_ptr<Mesh> ConvertMesh(const tinygltf::Model& model, const tinygltf::Mesh& source,
                                  std::string_view file) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = source.name;
  const std::string where = "mesh '" + source.name + "'";
  if (source.primitives.empty()) Fail(file, where + " has no primitives");
  bool allNormals = true, anyUvs = false, anyColors = false;
  for (const tinygltf::Primitive& p : source.primitives) {
    allNormals = allNormals && Attribute(p, "NORMAL") >= 0;
    anyUvs = anyUvs || Attribute(p, "TEXCOORD_0") >= 0;
    anyColors = anyColors || Attribute(p, "COLOR_0") >= 0;
  }
  // Primitives naming the same accessors share their vertices.
  std::map<std::tuple<int, int, int, int>, uint32_t> bases;
  for (size_t pi = 0; pi < source.primitives.size(); ++pi) {
    const tinygltf::Primitive& p = source.primitives[pi];
    const std::string what = where + " primitive " + std::to_string(pi);
    if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES)
      Fail(file, what + ": only triangle lists are read");
    const int pos = Attribute(p, "POSITION"), nrm = Attribute(p, "NORMAL"), uv = Attribute(p, "TEXCOORD_0"),
              col = Attribute(p, "COLOR_0");
    if (pos < 0) Fail(file, what + ": no POSITION");
    const View positions = CheckedView(model, pos, file, what + " POSITION");
    if (positions.components != 3 || positions.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
      Fail(file, what + ": POSITION must be float VEC3");
    const auto key = std::make_tuple(pos, allNormals ? nrm : -1, uv, col);
    uint32_t base;
    if (const auto it = bases.find(key); it != bases.end()) {
      base = it->second;
    } else {
      if (mesh->positions.size() + positions.count > (1u << 26)) Fail(file, what + ": too many vertices");
      base = uint32_t(mesh->positions.size());
      bases.emplace(key, base);
      for (size_t i = 0; i < positions.count; ++i) {
        const glm::vec3 at(Component(positions, i, 0), Component(positions, i, 1),
                           Component(positions, i, 2));
        // A NaN or infinite corner poisons bounds, culling and every cut of the mesh.
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
          Fail(file, what + ": POSITION " + std::to_string(i) + " is not finite");
        mesh->positions.push_back(at);
      }
      if (allNormals) {
        const View normals = CheckedView(model, nrm, file, what + " NORMAL");
        if (normals.components != 3 || normals.count != positions.count)
          Fail(file, what + ": NORMAL must be VEC3, one per vertex");
        for (size_t i = 0; i < normals.count; ++i)
          mesh->normals.emplace_back(Component(normals, i, 0), Component(normals, i, 1),
                                     Component(normals, i, 2));
      }
      if (anyUvs) {
        if (uv >= 0) {
          const View uvs = CheckedView(model, uv, file, what + " TEXCOORD_0");
          if (uvs.components != 2 || uvs.count != positions.count)
            Fail(file, what + ": TEXCOORD_0 must be VEC2, one per vertex");
          for (size_t i = 0; i < uvs.count; ++i)
            mesh->uvs.emplace_back(Component(uvs, i, 0), Component(uvs, i, 1));
        } else {
          mesh->uvs.resize(mesh->positions.size(), glm::vec2(0.0f));
        }
      }
      if (anyColors) {
        if (col >= 0) {
          const View colors = CheckedView(model, col, file, what + " COLOR_0");
          if ((colors.components != 3 && colors.components != 4) || colors.count != positions.count)
            Fail(file, what + ": COLOR_0 must be VEC3 or VEC4, one per vertex");
          for (size_t i = 0; i < colors.count; ++i)
            mesh->colors.emplace_back(Component(colors, i, 0), Component(colors, i, 1),
                                      Component(colors, i, 2),
                                      colors.components == 4 ? Component(colors, i, 3) : 1.0f);
        } else {
          mesh->colors.resize(mesh->positions.size(), glm::vec4(1.0f));
        }
      }
    }
    std::vector<uint32_t> indices;
    if (p.indices >= 0) {
      const View view = CheckedView(model, p.indices, file, what + " indices");
      if (view.components != 1 || (view.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                   view.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                   view.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        Fail(file, what + ": indices must be unsigned integer scalars");
      indices.reserve(view.count);
      for (size_t i = 0; i < view.count; ++i) {
        const uint32_t index = Index(view, i);
        if (index >= positions.count)
          Fail(file, what + ": index " + std::to_string(index) + " past the " +
                         std::to_string(positions.count) + " vertices");
        indices.push_back(base + index);
      }
    } else {
      for (size_t i = 0; i < positions.count; ++i) indices.push_back(base + uint32_t(i));
    }
    if (indices.size() % 3 != 0) Fail(file, what + ": index count is not a multiple of 3");
    mesh->submeshes.push_back(std::move(indices));
  }
  if (!allNormals) mesh->RecalculateNormals();
  mesh->RecalculateBounds();
  // Finite corners can still span more than a float holds (-3e38 to 3e38): the size, which the
  // level lays its track out by, would be infinite.
  const glm::vec3 size = mesh->bounds.size();
  if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z) ||
      !std::isfinite(mesh->bounds.center.x) || !std::isfinite(mesh->bounds.center.y) ||
      !std::isfinite(mesh->bounds.center.z))
    Fail(file, where + ": its positions span more than a finite size");
  return mesh;
}

}  // namespace

std::vector<std::string> GltfMeshNames(std::string_view file, std::span<const uint8_t> bytes,
                                       Package* package) {
  const tinygltf::Model model = ParseModel(file, bytes, package);
  std::vector<std::string> names;
  for (const tinygltf::Mesh& m : model.meshes) names.push_back(m.name);
  return names;
}

std::shared_ptr<Mesh> LoadGltfMesh(std::string_view entry, std::span<const uint8_t> bytes, Package* package) {
  const size_t hash = entry.find('#');
  const std::string_view file = entry.substr(0, hash);
  const tinygltf::Model model = ParseModel(file, bytes, package);
  if (model.meshes.empty()) Fail(file, "holds no mesh");
  if (hash == std::string_view::npos) return ConvertMesh(model, model.meshes.front(), file);
  const std::string_view wanted = entry.substr(hash + 1);
  for (const tinygltf::Mesh& m : model.meshes)
    if (m.name == wanted) return ConvertMesh(model, m, file);
  std::string names;
  for (const tinygltf::Mesh& m : model.meshes) names += (names.empty() ? "" : ", ") + m.name;
  Fail(file, "no mesh named '" + std::string(wanted) + "' (it has: " + names + ")");
}

void RegisterMeshKind() {
  AssetKinds::Register({"mesh",
                        std::type_index(typeid(Mesh)),
                        {""},
                        [](std::string_view entry, std::span<const uint8_t> bytes, AssetSource& source) {
                          auto* resources = dynamic_cast<Resources*>(&source);
                          return std::static_pointer_cast<Asset>(
                              LoadGltfMesh(entry, bytes, resources ? resources->package() : nullptr));
                        }});
}

}  // namespace engine
