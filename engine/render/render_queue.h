#pragma once
// What a camera draws in one frame, and in which groups. Opaque surfaces are grouped by shader
// and material, so every material costs one draw call however many objects use it; transparent
// surfaces are drawn back to front, and only neighbours in that order that share a material share
// a draw call. Small meshes are merged into one stream per group (copied in world space on the CPU);
// a large mesh keeps its own GPU buffers and is drawn alone with its model matrix.
//
// Merging on the CPU costs a vertex transform per small mesh per frame; the game's frames hold
// a hundred-odd fruit slices of a few hundred vertices, which is well under a millisecond, while
// drawing them one by one would cost a draw call each (several hundred on a phone's driver).
// GPU instancing would only merge copies of one mesh, and the slices of a fruit are all different.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/assets/material.h"
#include "engine/assets/mesh.h"

namespace engine {

enum class ShaderKind : uint8_t { Lit, Vertex, Unlit, Particle, Ui };
// The program a material asks for; an unknown name draws lit (`known` tells the caller).
ShaderKind ShaderOf(const Material& material, bool* known = nullptr);

struct DrawItem {
  const Mesh* mesh = nullptr;
  const std::shared_ptr<Mesh>* meshRef = nullptr;  // the mesh's owner, for the GPU copies of large meshes
  const Material* material = nullptr;
  uint32_t submesh = 0;
  glm::mat4 model{1.0f};
  float depth = 0.0f;                   // distance of the world bounds' centre in front of the camera
  ShaderKind shader = ShaderKind::Lit;  // set by RenderQueue::Add from the material
};

struct Batch {
  const Material* material = nullptr;
  uint32_t first = 0;  // a range of the sorted items
  uint32_t count = 0;
  bool direct = false;  // a large mesh, drawn from its own buffers (count is then 1)
};

class RenderQueue {
 public:
  // Meshes with more vertices than this are drawn directly rather than merged.
  static constexpr size_t kMergeVertexLimit = 4096;

  void Clear();
  void Add(const DrawItem& item);  // the material decides opaque or transparent
  void Build();                    // sorts and groups; call once after the adds

  std::span<const DrawItem> opaque() const { return opaque_; }
  std::span<const DrawItem> transparent() const { return transparent_; }
  std::span<const Batch> opaqueBatches() const { return opaqueBatches_; }
  std::span<const Batch> transparentBatches() const { return transparentBatches_; }

 private:
  static void Group(std::span<const DrawItem> items, std::vector<Batch>& out);
  std::vector<DrawItem> opaque_, transparent_;
  std::vector<Batch> opaqueBatches_, transparentBatches_;
};

}  // namespace engine
