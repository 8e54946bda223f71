#pragma once
// What a camera draws in one frame, and in which groups. Every mesh draws from its own GPU copy
// (uploaded once per mesh version); what changes per frame is only each object's transform.
// Opaque surfaces are sorted by shader, material class and mesh, so every run of objects that
// share a mesh, its submeshes and a material class costs one instanced draw call; transparent
// surfaces are drawn back to front, and only neighbours in that order that share all of it share
// a draw. A material class is what only a program switch or a texture bind can change (shader,
// texture, transparency, glowing, receiving shadows): materials of one class differ in constants
// (colour, highlight, emission), which the vertex shader reads from the frame's material table by the slots each
// instance carries, one per submesh of its run. So a fruit slice with a skin and a flesh
// material is one draw, not two, and so are the same slices of every fruit of that kind.
//
// The earlier form merged small meshes on the CPU into one world-space stream per material: one
// draw per material, but a vertex transform and an upload of every slice every frame (about
// 300 us of CPU for a level frame). The game's fruit are a few dozen distinct slice meshes used
// by many fruit at once, so instancing keeps the draw count small without that copy.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <span>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "engine/assets/material.h"
#include "engine/assets/mesh.h"
#include "engine/render/frustum.h"
#include "engine/render/scene_renderables.h"

namespace engine {

// Background ("background"): vertex colours lit per vertex (ambient and diffuse), untextured, and
// drawn before every other surface without testing or writing depth: for what lies behind and
// under everything that moves, a room's walls and the counter a track stands on. Lighting at
// the corners looks the same as per fragment on such big flat faces, at a fraction of the cost.
enum class ShaderKind : uint8_t { Lit, Vertex, Unlit, Particle, Ui, Background };
// The program a material asks for; an unknown name draws lit (`known` tells the caller).
ShaderKind ShaderOf(const Material& material, bool* known = nullptr);

// How many neighbouring submeshes of one material class one draw covers.
constexpr uint32_t kRunSubmeshes = 4;

struct DrawItem {
  const Mesh* mesh = nullptr;
  const std::shared_ptr<Mesh>* meshRef = nullptr;  // the mesh's owner, for its GPU copy
  const Material* material = nullptr;  // the first material of its class this frame (RenderQueue::SlotOf)
  uint32_t submesh = 0;                // the first submesh drawn
  uint32_t submeshCount = 1;           // at most kRunSubmeshes neighbours of one material class
  uint8_t slots[kRunSubmeshes] = {};   // each submesh's material in the frame's table
  glm::mat4 model{1.0f};
  float depth = 0.0f;                   // distance of the world bounds' centre in front of the camera
  ShaderKind shader = ShaderKind::Lit;  // set by RenderQueue::Add from the material
  bool mirrored = false;                // set by RenderQueue::Add: the model turns the winding over
  bool castShadows = true;              // drawn into the shadow map (opaque items only)
  uint32_t order = 0;                   // set by RenderQueue::Add: transparent ties keep it
};

// The per-object data of an instanced draw, as the scene vertex shader reads it (attributes 4 to
// 12): the model matrix's columns, the normal matrix's (the inverse transpose of its 3x3), the
// material slots of its submeshes and the first submesh of its run.
struct InstanceData {
  glm::mat4 model{1.0f};
  glm::mat3 normal{1.0f};
  glm::vec4 slots{0.0f};
  float firstSubmesh = 0.0f;
};
static_assert(sizeof(InstanceData) == 120);

// A material's constants as the vertex shader reads them: three vec4 per slot.
struct MaterialConstants {
  glm::vec4 color{1.0f};
  glm::vec4 emissionSpecular{0.0f};  // rgb emission, a: highlight strength
  glm::vec4 shininess{0.0f};         // x
};

struct Batch {
  const Material* material = nullptr;
  uint32_t first = 0;     // a range of the sorted items, all of one mesh, submesh run, material and winding
  uint32_t count = 0;     // instances drawn
  uint32_t instance = 0;  // the first item's place in instances()
};

class RenderQueue {
 public:
  // Slots in the frame's material table; the scene vertex shader holds this many. Slot 0 is
  // plain white, for streamed geometry.
  static constexpr uint32_t kMaterialSlots = 48;

  void Clear();
  // The slot of `material` in this frame's table, and in `classMaterial` the first material
  // of its class added this frame. A full table answers slot 0 (white) and `full` is set.
  uint8_t SlotOf(const Material& material, const Material*& classMaterial, bool* full = nullptr);
  void Add(const DrawItem& item);  // the material decides opaque or transparent
  void Build();                    // sorts, groups and fills the instance data; call once after the adds

  std::span<const DrawItem> opaque() const { return opaque_; }
  std::span<const DrawItem> transparent() const { return transparent_; }
  std::span<const Batch> opaqueBatches() const { return opaqueBatches_; }
  std::span<const Batch> transparentBatches() const { return transparentBatches_; }
  // Opaque items' instances first, then the transparent ones', each in sorted order.
  std::span<const InstanceData> instances() const { return instances_; }
  std::span<const MaterialConstants> materialTable() const { return table_; }

 private:
  static void Group(std::span<const DrawItem> items, uint32_t instanceBase, std::vector<Batch>& out);
  std::vector<DrawItem> opaque_, transparent_;
  std::vector<Batch> opaqueBatches_, transparentBatches_;
  std::vector<InstanceData> instances_;
  std::vector<const Material*> materials_;  // by slot; slot 0 is null (white)
  std::vector<const Material*> classes_;    // by slot: the first material of its class
  std::vector<MaterialConstants> table_;    // by slot
};

// What one camera looks at.
struct QueueView {
  Frustum frustum;
  glm::vec3 eye{0.0f};
  glm::vec3 forward{0.0f, 0.0f, 1.0f};
  int cullingMask = -1;  // bit per engine layer drawn
};

// Clears `queue` and fills it with what `view` sees of `renderables`, one item per run of
// submeshes of one material class (`fallback` where a renderer has no material), then builds
// it. `warn` hears about materials it cannot draw as asked. Answers how many were culled.
// The renderer's whole CPU side of a camera but the particles; no GL.
int QueueRenderables(RenderQueue& queue, std::span<const Renderable> renderables, const QueueView& view,
                     const Material& fallback, const std::function<void(const std::string&)>& warn);

// Whether two materials draw with one program and texture, only their constants apart.
bool SameMaterialClass(const Material& a, const Material& b);

// Whether a material adds light of its own: lit ones that do draw with their own program.
bool Glows(const Material& material);

}  // namespace engine
