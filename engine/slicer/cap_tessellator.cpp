#include "engine/slicer/cap_tessellator.h"

#include <stdexcept>

#include <GL/glu.h>

namespace engine {

namespace {

// What the GLU callbacks write to during one Tessellate call.
struct Run {
  std::vector<glm::vec3>* points;
  std::vector<uint32_t>* triangles;
  bool failed = false;
};

// Point indices travel through GLU as its per-vertex user data.
void* ToData(uint32_t index) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(index));
}
uint32_t FromData(void* data) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
}

// With an edge-flag callback present GLU hands out separate triangles only (no fans or strips),
// which is what a triangle list wants; the flag itself means nothing to us.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEnd(void*) {}

void GLAPIENTRY OnVertex(void* vertex, void* run) {
  static_cast<Run*>(run)->triangles->push_back(FromData(vertex));
}

// Outlines cross: GLU asks for a point where they meet.
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* run) {
  auto* r = static_cast<Run*>(run);
  r->points->push_back(
      glm::vec3(static_cast<float>(coords[0]), static_cast<float>(coords[1]), static_cast<float>(coords[2])));
  *out = ToData(static_cast<uint32_t>(r->points->size() - 1));
}

void GLAPIENTRY OnError(GLenum, void* run) {
  static_cast<Run*>(run)->failed = true;
}

template <class F>
_GLUfuncptr Callback(F* f) {
  return reinterpret_cast<_GLUfuncptr>(f);
}

}  // namespace

CapTessellator::CapTessellator() {
  tess_ = gluNewTess();
  if (!tess_) throw std::bad_alloc();
  gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, Callback(&OnBegin));
  gluTessCallback(tess_, GLU_TESS_END_DATA, Callback(&OnEnd));
  gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, Callback(&OnVertex));
  gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, Callback(&OnEdgeFlag));
  gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, Callback(&OnCombine));
  gluTessCallback(tess_, GLU_TESS_ERROR_DATA, Callback(&OnError));
  gluTessProperty(tess_, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessProperty(tess_, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
}

CapTessellator::~CapTessellator() {
  gluDeleteTess(tess_);
}

bool CapTessellator::Tessellate(std::vector<glm::vec3>& points, std::span<const uint32_t> loops,
                                std::span<const uint32_t> loopSizes, glm::vec3 normal,
                                std::vector<uint32_t>& triangles) {
  const size_t firstTriangle = triangles.size();
  coords_.resize(loops.size() * 3);
  Run run{&points, &triangles};
  gluTessNormal(tess_, normal.x, normal.y, normal.z);
  gluTessBeginPolygon(tess_, &run);
  size_t at = 0;
  for (uint32_t size : loopSizes) {
    gluTessBeginContour(tess_);
    for (uint32_t k = 0; k < size; ++k, ++at) {
      const uint32_t index = loops[at];
      double* c = &coords_[at * 3];
      c[0] = points[index].x;
      c[1] = points[index].y;
      c[2] = points[index].z;
      gluTessVertex(tess_, c, ToData(index));
    }
    gluTessEndContour(tess_);
  }
  gluTessEndPolygon(tess_);
  if ((triangles.size() - firstTriangle) % 3 != 0) run.failed = true;
  return !run.failed;
}

}  // namespace engine
