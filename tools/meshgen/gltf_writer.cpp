/*
 * Turns placed meshes into the bytes of one binary glTF file. WriteGlb fills a tinygltf model mesh
 * by mesh, while AddAccessor packs the vertex and index data into the model's single buffer and
 * hands back the index that primitives refer to. Each mesh gets one node in the one scene, and the
 * finished model is serialised through a string stream.
 */
#include "tools/meshgen/gltf_writer.h"

#include <tiny_gltf.h>

#include <glm/common.hpp>

#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace meshgen {
namespace {

// Appends raw data to the buffer as a new view and returns the accessor over it.
int AddAccessor(tinygltf::Model& model, const void* data, size_t bytes, size_t count, int componentType,
                int type, int target) {
  // Every view shares buffer 0. It is padded to a multiple of 4 first, since glTF wants accessors
  // aligned to their component size: three 16-bit indices take 6 bytes, so the next view starts at
  // 8.
  std::vector<unsigned char>& buffer = model.buffers[0].data;
  while (buffer.size() % 4) buffer.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  // Taken after the padding and before the data is appended, so it marks where this data begins.
  view.byteOffset = buffer.size();
  view.byteLength = bytes;
  view.target = target;
  const auto* p = static_cast<const unsigned char*>(data);
  buffer.insert(buffer.end(), p, p + bytes);
  model.bufferViews.push_back(view);
  tinygltf::Accessor accessor;
  accessor.bufferView = int(model.bufferViews.size() - 1);
  accessor.byteOffset = 0;
  accessor.componentType = componentType;
  // Counts elements, not bytes: one vec3 is a single element of 12 bytes.
  accessor.count = count;
  accessor.type = type;
  model.accessors.push_back(accessor);
  return int(model.accessors.size() - 1);
}

}  // namespace

std::vector<uint8_t> WriteGlb(const std::vector<PlacedMesh>& meshes,
                              const std::vector<std::string>& materialNames) {
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "kestrum-meshgen";
  // AddAccessor writes to buffers[0], so the buffer must exist before the first mesh.
  model.buffers.emplace_back();
  // Materials keep the order of the names, which lets submesh s use material s below.
  for (const std::string& name : materialNames) {
    tinygltf::Material m;
    m.name = name;
    m.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};  // the vertex colours carry the colour
    m.pbrMetallicRoughness.metallicFactor = 0.0;
    m.pbrMetallicRoughness.roughnessFactor = 0.6;
    model.materials.push_back(m);
  }
  tinygltf::Scene scene;
  for (const PlacedMesh& placed : meshes) {
    const engine::Mesh& mesh = placed.mesh;
    // The four attributes share one index per vertex, so their arrays must be equally long; a
    // mismatch throws.
    const size_t n = mesh.positions.size();
    if (mesh.normals.size() != n || mesh.uvs.size() != n || mesh.colors.size() != n)
      throw std::runtime_error("mesh '" + mesh.name + "': every vertex needs a normal, a uv and a colour");
    const int position =
        AddAccessor(model, mesh.positions.data(), n * sizeof(glm::vec3), n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                    TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
    // A glTF reader checks the declared bounds against the stored floats, so they are taken from
    // those floats themselves: bounds kept as centre and extents do not give the corners back exactly.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    // lo starts at the largest float and hi at the lowest, so the first vertex replaces both.
    for (const glm::vec3& p : mesh.positions) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    // With no vertices the loop leaves those starting extremes in place, so the bounds become zero
    // instead.
    if (n == 0) lo = hi = glm::vec3(0.0f);
    model.accessors[size_t(position)].minValues = {double(lo.x), double(lo.y), double(lo.z)};
    model.accessors[size_t(position)].maxValues = {double(hi.x), double(hi.y), double(hi.z)};
    const int normal =
        AddAccessor(model, mesh.normals.data(), n * sizeof(glm::vec3), n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                    TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int uv =
        AddAccessor(model, mesh.uvs.data(), n * sizeof(glm::vec2), n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                    TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int color =
        AddAccessor(model, mesh.colors.data(), n * sizeof(glm::vec4), n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                    TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
    tinygltf::Mesh out;
    out.name = mesh.name;
    // Submeshes differ only in indices and material; their primitives all refer to the same four
    // vertex accessors.
    for (size_t s = 0; s < mesh.submeshes.size(); ++s) {
      const std::vector<uint32_t>& indices = mesh.submeshes[s];
      // Skipping an empty submesh does not shift the others' materials, as s still counts it.
      if (indices.empty()) continue;
      tinygltf::Primitive primitive;
      primitive.mode = TINYGLTF_MODE_TRIANGLES;
      primitive.attributes = {
          {"POSITION", position}, {"NORMAL", normal}, {"TEXCOORD_0", uv}, {"COLOR_0", color}};
      // Up to 65,535 vertices the highest index is 65,534, which fits 16 bits and stays clear of
      // 65,535, the value glTF reserves for primitive restart. One vertex more and the indices are
      // written as 32 bits.
      if (n <= std::numeric_limits<uint16_t>::max()) {
        // A temporary is enough, because AddAccessor copies the bytes into the buffer.
        const std::vector<uint16_t> narrow(indices.begin(), indices.end());
        primitive.indices = AddAccessor(model, narrow.data(), narrow.size() * 2, narrow.size(),
                                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR,
                                        TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      } else {
        primitive.indices = AddAccessor(model, indices.data(), indices.size() * 4, indices.size(),
                                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                                        TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      }
      // -1 is tinygltf's mark for no material, used when there are more submeshes than names.
      primitive.material = s < materialNames.size() ? int(s) : -1;
      out.primitives.push_back(primitive);
    }
    model.meshes.push_back(out);
    tinygltf::Node node;
    node.name = mesh.name;
    node.mesh = int(model.meshes.size() - 1);
    // A node without a translation sits at the origin, so a zero offset can be left out.
    if (placed.offset != glm::vec3(0.0f))
      node.translation = {placed.offset.x, placed.offset.y, placed.offset.z};
    model.nodes.push_back(node);
    scene.nodes.push_back(int(model.nodes.size() - 1));
  }
  while (model.buffers[0].data.size() % 4) model.buffers[0].data.push_back(0);
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  tinygltf::TinyGLTF writer;
  std::ostringstream stream;
  // The two flags turn pretty printing off and binary output on, which gives the GLB container.
  if (!writer.WriteGltfSceneToStream(&model, stream, false, true))
    throw std::runtime_error("writing glTF failed");
  const std::string bytes = stream.str();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace meshgen
