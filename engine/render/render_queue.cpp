/*
 * Turns a frame's renderables into sorted, batched draws. QueueRenderables clears the queue, culls
 * each renderable, gives its materials slots, splits its submeshes into runs and adds one item per
 * run; Build then sorts, groups and writes the instance data. Build must come last, since batches
 * refer to items and instances by their sorted position. The queue holds plain pointers to meshes
 * and materials, so these must outlive its use.
 */
#include "engine/render/render_queue.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "engine/render/draw_order.h"

namespace engine {
namespace {

// Model, slots and depth are left out because they may differ between instances of one draw.
bool SameDraw(const DrawItem& a, const DrawItem& b) {
  return a.mesh == b.mesh && a.material == b.material && a.submesh == b.submesh &&
         a.submeshCount == b.submeshCount && a.mirrored == b.mirrored && a.shader == b.shader &&
         a.castShadows == b.castShadows;
}

}  // namespace

ShaderKind ShaderOf(const Material& material, bool* known) {
  if (known) *known = true;
  const std::string& s = material.shader;
  if (s == "lit") return ShaderKind::Lit;
  if (s == "vertex") return ShaderKind::Vertex;
  if (s == "unlit") return ShaderKind::Unlit;
  if (s == "particle") return ShaderKind::Particle;
  if (s == "ui") return ShaderKind::Ui;
  if (s == "background") return ShaderKind::Background;
  if (known) *known = false;
  return ShaderKind::Lit;
}

bool Glows(const Material& material) {
  return material.emission.r != 0.0f || material.emission.g != 0.0f || material.emission.b != 0.0f;
}

// Compares what a shared draw must agree on. Colour, specular and shininess may differ, since
// SlotOf stores them per material in the table; emission counts only as on or off.
bool SameMaterialClass(const Material& a, const Material& b) {
  return a.transparent == b.transparent && a.shader == b.shader && a.texture == b.texture &&
         Glows(a) == Glows(b) && a.receiveShadows == b.receiveShadows;
}

void RenderQueue::Clear() {
  opaque_.clear();
  transparent_.clear();
  opaqueBatches_.clear();
  transparentBatches_.clear();
  instances_.clear();
  // Entry 0 is reserved for materials that find no free slot, so real ones start at 1.
  materials_.assign(1, nullptr);
  classes_.assign(1, nullptr);
  table_.assign(1, MaterialConstants{});
}

uint8_t RenderQueue::SlotOf(const Material& material, const Material*& classMaterial, bool* full) {
  // A frame holds a handful of materials: a scan beats a hash map, and allocates nothing.
  for (size_t i = 1; i < materials_.size(); ++i)
    if (materials_[i] == &material) {
      classMaterial = classes_[i];
      return static_cast<uint8_t>(i);
    }
  const Material* cls = &material;
  // A class is represented by its first material, the one whose class is itself. Red and blue
  // materials alike in everything else get slots 1 and 2, but both report red as their class and
  // can share a draw.
  for (size_t i = 1; i < materials_.size(); ++i)
    if (classes_[i] == materials_[i] && SameMaterialClass(*materials_[i], material)) {
      cls = materials_[i];
      break;
    }
  classMaterial = cls;
  // The class is set before this return, so an overflowing material keeps its shader and texture
  // and loses only its own table values.
  if (materials_.size() >= kMaterialSlots) {
    if (full) *full = true;
    return 0;
  }
  materials_.push_back(&material);
  classes_.push_back(cls);
  table_.push_back({material.color, glm::vec4(glm::vec3(material.emission), material.specular),
                    glm::vec4(material.shininess, 0, 0, 0)});
  return static_cast<uint8_t>(materials_.size() - 1);
}

void RenderQueue::Add(const DrawItem& item) {
  auto& list = item.material->transparent ? transparent_ : opaque_;
  list.push_back(item);
  list.back().order = static_cast<uint32_t>(list.size() - 1);
  list.back().shader = ShaderOf(*item.material);
  // A negative determinant means the model mirrors the mesh and flips its triangle winding, so it
  // cannot share a draw with unmirrored ones.
  list.back().mirrored = glm::determinant(glm::mat3(item.model)) < 0.0f;
}

void RenderQueue::Build() {
  // Same shader, then material, then mesh and submeshes (one instanced draw per run), then near
  // to far inside a draw (cheap early depth rejection between its instances).
  std::sort(opaque_.begin(), opaque_.end(), [](const DrawItem& a, const DrawItem& b) {
    // The keys before depth cover the fields SameDraw compares, so equal draws end up adjacent; a
    // field added there is needed here too, or batches split.
    if (a.shader != b.shader) return a.shader < b.shader;
    if (a.material != b.material) return a.material < b.material;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.submesh != b.submesh) return a.submesh < b.submesh;
    if (a.submeshCount != b.submeshCount) return a.submeshCount < b.submeshCount;
    if (a.mirrored != b.mirrored) return b.mirrored;
    if (a.castShadows != b.castShadows) return b.castShadows;
    return a.depth < b.depth;
  });
  std::sort(transparent_.begin(), transparent_.end(), FartherFirst<DrawItem>);
  Group(opaque_, 0, opaqueBatches_);
  // Transparent instances follow the opaque ones: after 5 opaque items, transparent item 2 reads
  // instance 7.
  Group(transparent_, static_cast<uint32_t>(opaque_.size()), transparentBatches_);
  instances_.resize(opaque_.size() + transparent_.size());
  InstanceData* out = instances_.data();
  for (const auto* list : {&opaque_, &transparent_})
    for (const DrawItem& item : *list) {
      out->model = item.model;
      // The inverse transpose keeps normals perpendicular to surfaces under uneven scale.
      out->normal = glm::transpose(glm::inverse(glm::mat3(item.model)));
      out->slots = glm::vec4(item.slots[0], item.slots[1], item.slots[2], item.slots[3]);
      out->firstSubmesh = static_cast<float>(item.submesh);
      ++out;
    }
}

// Merges neighbours only, which preserves the sorted order: draws A, A, B, A become three batches
// with counts 2, 1, 1.
void RenderQueue::Group(std::span<const DrawItem> items, uint32_t instanceBase, std::vector<Batch>& out) {
  out.clear();
  for (uint32_t i = 0; i < items.size(); ++i) {
    if (!out.empty() && SameDraw(items[out.back().first], items[i])) {
      ++out.back().count;
      continue;
    }
    out.push_back({items[i].material, i, 1, instanceBase + i});
  }
}

}  // namespace engine

namespace engine {

int QueueRenderables(RenderQueue& queue, std::span<const Renderable> renderables, const QueueView& view,
                     const Material& fallback, const std::function<void(const std::string&)>& warn) {
  int culled = 0;
  bool full = false;
  queue.Clear();
  for (size_t at = 0; at < renderables.size(); ++at) {
    const Renderable& r = renderables[at];
    // A few renderables ahead, the materials themselves (CollectRenderables asked for their slots).
    if (constexpr size_t kAhead = 4; at + kAhead < renderables.size()) {
      const Renderable& next = renderables[at + kAhead];
      for (size_t k = 0; k < std::min<size_t>(next.materialCount, 2); ++k)
        if (const Material* m = next.materials[k].get()) __builtin_prefetch(m);
    }
    // The range test comes first, as shifting by a negative or too large amount is undefined.
    const bool layerDrawn = r.layer >= 0 && r.layer < 32 && ((view.cullingMask >> r.layer) & 1) != 0;
    if (!layerDrawn || !r.mesh || !*r.mesh) continue;
    const Mesh& mesh = **r.mesh;
    if (mesh.submeshes.empty() || mesh.positions.empty()) continue;
    const Bounds world = TransformBounds(mesh.bounds, r.model);
    if (!view.frustum.Intersects(world)) {
      // Counts frustum rejections only, not hidden layers or empty meshes.
      ++culled;
      continue;
    }
    DrawItem item;
    item.mesh = &mesh;
    item.meshRef = r.mesh;
    item.model = r.model;
    item.castShadows = r.castShadows;
    item.depth = glm::dot(world.center - view.eye, view.forward);
    if (std::isnan(item.depth)) item.depth = 0.0f;  // the sorts need an order that holds
    const auto submeshes = static_cast<uint32_t>(mesh.submeshes.size());
    // A submesh past the last material takes the last one; no material at all draws plain white.
    auto materialOf = [&](uint32_t k) -> const Material& {
      const std::shared_ptr<Material>* m =
          r.materialCount ? &r.materials[std::min<size_t>(k, r.materialCount - 1)] : nullptr;
      return m && *m ? **m : fallback;
    };
    // Submeshes with classes A, A, B give two items: start 0 with count 2, then start 2 with count
    // 1.
    for (uint32_t i = 0; i < submeshes;) {
      const Material* cls = nullptr;
      item.submesh = i;
      item.slots[0] = queue.SlotOf(materialOf(i), cls, &full);
      item.material = cls;
      // Neighbouring submeshes of one material class are neighbours in the GPU copy too: one draw.
      uint32_t n = 1;
      for (; i + n < submeshes && n < kRunSubmeshes; ++n) {
        const Material* next = nullptr;
        const uint8_t slot = queue.SlotOf(materialOf(i + n), next, &full);
        // The slot already taken here is found again when the next run starts at this submesh.
        if (next != cls) break;
        item.slots[n] = slot;
      }
      item.submeshCount = n;
      i += n;
      bool known = true;
      // One check covers the run, since a class shares its shader.
      ShaderOf(*item.material, &known);
      if (!known)
        warn("material '" + item.material->path + "' asks for shader '" + item.material->shader +
             "', which does not exist; drawn lit");
      queue.Add(item);
    }
  }
  if (full)
    warn("more than " + std::to_string(RenderQueue::kMaterialSlots - 1) +
         " materials in one frame; the rest are drawn white");
  queue.Build();
  return culled;
}

}  // namespace engine
