#include "engine/render/render_queue.h"

#include <algorithm>

namespace engine {
namespace {

bool IsDirect(const DrawItem& item) {
  return item.mesh->vertexCount() > RenderQueue::kMergeVertexLimit;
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
  if (known) *known = false;
  return ShaderKind::Lit;
}

void RenderQueue::Clear() {
  opaque_.clear();
  transparent_.clear();
  opaqueBatches_.clear();
  transparentBatches_.clear();
}

void RenderQueue::Add(const DrawItem& item) {
  auto& list = item.material->transparent ? transparent_ : opaque_;
  list.push_back(item);
  list.back().shader = ShaderOf(*item.material);
}

void RenderQueue::Build() {
  // Same shader, then same material, then merged meshes before direct ones, then near to far
  // (cheap early depth rejection for what is drawn one by one).
  std::sort(opaque_.begin(), opaque_.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.shader != b.shader) return a.shader < b.shader;
    if (a.material != b.material) return a.material < b.material;
    const bool da = IsDirect(a), db = IsDirect(b);
    if (da != db) return db;
    return a.depth < b.depth;
  });
  std::stable_sort(transparent_.begin(), transparent_.end(),
                   [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
  Group(opaque_, opaqueBatches_);
  Group(transparent_, transparentBatches_);
}

void RenderQueue::Group(std::span<const DrawItem> items, std::vector<Batch>& out) {
  out.clear();
  for (uint32_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    const bool direct = IsDirect(item);
    if (!direct && !out.empty() && !out.back().direct && out.back().material == item.material &&
        out.back().first + out.back().count == i) {
      ++out.back().count;
      continue;
    }
    out.push_back({item.material, i, 1, direct});
  }
}

}  // namespace engine
