#include "engine/render/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include <GLES3/gl3.h>
#include <stb_image_write.h>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "engine/assets/resources.h"
#include "engine/log/alloc_role.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/render/draw_order.h"
#include "engine/render/frustum.h"
#include "engine/render/geometry_stream.h"
#include "engine/render/gl_program.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_queue.h"
#include "engine/render/render_scene.h"
#include "engine/render/scene_renderables.h"
#include "engine/render/shadow_fit.h"
#include "engine/render/stain_field.h"
#include "engine/render/sweep_trail.h"
#include "engine/render/shader_sources.h"
#include "engine/render/texture.h"
#include "engine/render/ui_draw_list.h"

namespace engine {
namespace {

constexpr glm::vec4 kNoCameraColor{0.08f, 0.09f, 0.11f, 1.0f};
constexpr uint64_t kEvictAfterFrames = 300;  // GPU copies unused this long are freed
constexpr float kShadowCasterMargin = 2.0f;   // world units a caster's centre may lie past the shadowed distance

struct GpuMesh {
  std::weak_ptr<Mesh> owner;  // expired: the mesh is gone and so is this copy's reason to be
  uint64_t version = 0;
  GLuint vao = 0, vbo = 0, ibo = 0;
  std::vector<IndexRange> submeshes;
  uint64_t lastUsed = 0;
  // The instance the VAO's instance attributes point at now: a draw of the same run again (the
  // shadow pass, then the scene; the next frame, when nothing moved in the draw order) skips
  // the nine calls, each a round through JavaScript in the browser.
  uint32_t pointedInstance = UINT32_MAX;
};

// The address it is filed under may outlive the Texture: Evict reads only this struct, and
// TextureFor compares the serial before it reuses the id.
struct GpuTexture {
  uint64_t serial = 0;  // of the Texture uploaded; another serial at this address is another texture
  uint64_t version = 0;
  GLuint id = 0;
  uint64_t lastUsed = 0;
};

struct MaterialTexture {
  std::weak_ptr<const void> material;  // the material's life: expired, or another's, and this entry is stale
  std::string path;                    // the material's texture path when it was resolved
  std::shared_ptr<Texture> texture;    // null: missing (reported once) or none
};

bool Same(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// The one vertex layout of every 3D and UI draw.
void SetVertexLayout(GLuint vao, GLuint vbo, GLuint ibo) {
  // The VAO records the element buffer binding, and each attribute pointer captures the array
  // buffer bound at that moment. So the VAO is bound first, then both buffers, then the pointers
  // are set.
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  const auto stride = static_cast<GLsizei>(sizeof(StreamVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(StreamVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(StreamVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(StreamVertex, uv)));
  glEnableVertexAttribArray(3);
  // GL_TRUE normalises the bytes: 255 reaches the shader as 1.0 and 0 as 0.0.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(StreamVertex, color)));
  glBindVertexArray(0);
}

// Attributes 4 to 12 hold an instance (InstanceData): 4 to 7 its model matrix, 8 to 10 its
// normal matrix, 11 its material slots, 12 its run's first submesh. 13 is each vertex's submesh.
constexpr GLuint kFirstInstanceAttribute = 4, kInstanceAttributes = 9, kSubmeshAttribute = 13;

// Divisor 1 advances these attributes once per instance instead of once per vertex. No pointers
// are set here, so PointInstances has to run before each instanced draw.
void EnableInstanceAttributes(GLuint vao) {
  glBindVertexArray(vao);
  for (GLuint i = 0; i < kInstanceAttributes; ++i) {
    glEnableVertexAttribArray(kFirstInstanceAttribute + i);
    glVertexAttribDivisor(kFirstInstanceAttribute + i, 1);
  }
  glBindVertexArray(0);
}

// Points the bound VAO's instance attributes at `first` in the bound instance buffer: GL ES 3.0
// has no base instance, so each draw sets its own offset.
void PointInstances(uint32_t first) {
  // A matrix attribute takes one location per column, so the model matrix fills four and the
  // normal matrix three. `at` adds the start of instance `first` to a field's offset: column 2 of
  // its model matrix lies at base + offsetof(model) + 32.
  const auto stride = static_cast<GLsizei>(sizeof(InstanceData));
  const size_t base = static_cast<size_t>(first) * sizeof(InstanceData);
  auto at = [base](size_t offset) { return reinterpret_cast<void*>(base + offset); };
  const GLuint a = kFirstInstanceAttribute;
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(a + c, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, model) + c * 16));
  // The normal matrix has columns of three floats, so they lie 12 bytes apart and not 16.
  for (GLuint c = 0; c < 3; ++c)
    glVertexAttribPointer(a + 4 + c, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, normal) + c * 12));
  glVertexAttribPointer(a + 7, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, slots)));
  glVertexAttribPointer(a + 8, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(InstanceData, firstSubmesh)));
}

// The same for a mesh's VAO, bound: only when it points elsewhere. The pointers name the instance
// buffer, not its storage, so refilling the buffer each frame leaves them valid.
void PointInstances(GpuMesh& g, GLuint instanceVbo, uint32_t first) {
  if (g.pointedInstance == first) return;
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  PointInstances(first);
  g.pointedInstance = first;
}

// Streamed geometry (particles) is already in world space and drawn in white: its draws read
// the attributes' current values, set here, since the stream's VAO leaves them disabled.
void IdentityInstance() {
  // Each loop writes one column of an identity matrix, for example (0, 1, 0, 0) for c = 1. These
  // values belong to the context, not to the VAO, and GL leaves them unspecified after a draw that
  // fed the same attributes from arrays. They are therefore set again right before each streamed
  // draw.
  const GLuint a = kFirstInstanceAttribute;
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttrib4f(a + c, c == 0 ? 1.f : 0.f, c == 1 ? 1.f : 0.f, c == 2 ? 1.f : 0.f, c == 3 ? 1.f : 0.f);
  for (GLuint c = 0; c < 3; ++c)
    glVertexAttrib4f(a + 4 + c, c == 0 ? 1.f : 0.f, c == 1 ? 1.f : 0.f, c == 2 ? 1.f : 0.f, 0.f);
  glVertexAttrib4f(a + 7, 0, 0, 0, 0);  // slot 0: white
  glVertexAttrib4f(a + 8, 0, 0, 0, 0);
  glVertexAttrib4f(kSubmeshAttribute, 0, 0, 0, 0);
}

}  // namespace

struct GlRenderer::State {
  GlProgram lit, glowingLit, unlit, particle, sky, ui;
  GlProgram shadowedLit, shadowedGlowingLit, shadowDepth, background;  // the lit pair that reads the shadow map, and its pass
  GlProgram shadowedBackground;  // the counter and the wall under the casters' shadows
  GLuint shadowFbo = 0, shadowMap = 0;
  GLuint nearestShadows = 0;  // a sampler of the map without its 2x2 filter, for the backgrounds
  int shadowSize = 0;        // texels a side of shadowMap; 0 until a light first asks for shadows
  bool shadowsOn = false;    // this camera's frame reads the shadow map
  GLint sceneFramebuffer = 0;  // where the frame goes (the window's, or the page's canvas)
  GLuint streamVao = 0, streamVbo = 0, streamIbo = 0;
  size_t vboCapacity = 0, iboCapacity = 0;  // bytes
  GLuint instanceVbo = 0;
  size_t instanceCapacity = 0;  // bytes
  GLuint emptyVao = 0;                      // the sky draws from gl_VertexID alone
  GLuint white = 0;                         // 1x1 texture bound when a material has none
  GLint maxTextureSize = 0;
  bool checkErrors = false;  // glGetError after every frame (KESTRUM_GL_CHECKS=1)

  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Texture*, GpuTexture> textures;
  std::unordered_map<const Material*, MaterialTexture> materialTextures;
  std::unordered_set<std::string> warned;  // messages given once

  // Per-frame scratch, kept for its capacity.
  std::vector<Renderable> renderables;
  std::vector<Camera*> cameras;
  RenderQueue queue;
  GeometryStream stream;
  std::vector<IndexRange> uiRanges;
  GeometryStream upload;              // a mesh's local-space copy while it is uploaded
  std::vector<float> uploadSubmesh;  // and each of its vertices' submesh
  std::vector<const Texture*> uiTextures;  // one per UI draw
  std::vector<const ParticleSystem*> particleSystems;
  struct ParticleDraw {
    float depth;
    uint32_t order;  // in the scene: equal depths keep it
    const ParticleSystem* system;
  };
  std::vector<ParticleDraw> particleOrder;
  std::vector<glm::vec3> ribbonPoints;  // one particle's trail, oldest first
  IndexRange particleRange;

  Material fallback;  // drawn where a renderer has no material
  const GlProgram* current = nullptr;
  glm::ivec2 lastSize{0};
  bool hasFrame = false;
  uint64_t frame = 0;
  int meshUploads = 0;        // in this frame
  double prepareSeconds = 0;  // this frame's CPU work of our own: collecting, culling, sorting, streams

  ~State() {
    for (auto& [mesh, g] : meshes) ReleaseMesh(g);
    for (auto& [tex, g] : textures) glDeleteTextures(1, &g.id);
    for (GlProgram* p : {&lit, &glowingLit, &unlit, &particle, &sky, &ui, &shadowedLit, &shadowedGlowingLit, &shadowDepth,
                         &background, &shadowedBackground})
      p->Release();
    glDeleteFramebuffers(1, &shadowFbo);
    glDeleteTextures(1, &shadowMap);
    glDeleteSamplers(1, &nearestShadows);
    glDeleteBuffers(1, &streamVbo);
    glDeleteBuffers(1, &streamIbo);
    glDeleteBuffers(1, &instanceVbo);
    glDeleteVertexArrays(1, &streamVao);
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteTextures(1, &white);
  }
  static void ReleaseMesh(GpuMesh& g) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
  }

  // insert reports true only for a message not seen before, so a problem met in every frame is
  // logged once for the life of the renderer.
  void WarnOnce(const std::string& message) {
    if (warned.insert(message).second) Log::Warning(message);
  }

  // Skips the GL call when `p` is already bound. This holds only while program changes during a
  // frame go through here; DrawFrame resets `current` at the start of each frame.
  void Use(const GlProgram& p) {
    if (current == &p) return;
    glUseProgram(p.id);
    current = &p;
  }

  const GlProgram& ProgramFor(ShaderKind kind, const Material& material) const {
    switch (kind) {
      case ShaderKind::Unlit:
      case ShaderKind::Ui:
        return unlit;
      case ShaderKind::Particle:
        return particle;
      case ShaderKind::Background:
        return shadowsOn && material.receiveShadows ? shadowedBackground : background;
      case ShaderKind::Lit:
      case ShaderKind::Vertex:
        if (shadowsOn && material.receiveShadows) return Glows(material) ? shadowedGlowingLit : shadowedLit;
        return Glows(material) ? glowingLit : lit;
    }
    return lit;
  }

  GLuint TextureFor(const Texture* t);
  GLuint MaterialTextureFor(const Material& m, Runtime& rt);
  GpuMesh* MeshFor(const DrawItem& item);
  void Upload();
  void UploadInstances(std::span<const InstanceData> instances);
  void Evict(bool unused);
  bool EnsureShadowMap(int size);
};

// ---- GPU copies ------------------------------------------------------------------------------

GLuint GlRenderer::State::TextureFor(const Texture* t) {
  // The pixel count must match the size exactly (a 2x3 image needs 24 bytes), because glTexImage2D
  // reads that many bytes without checking. A null or mismatched texture is drawn white.
  if (!t || t->width <= 0 || t->pixels.size() != static_cast<size_t>(t->width) * t->height * 4) return white;
  GpuTexture& g = textures[t];
  g.lastUsed = frame;
  // The upload is reused only if the serial and the version both match: the serial catches a
  // different texture at the same address, the version a change to the same texture.
  if (g.id && g.serial == t->serial && g.version == t->version) return g.id;
  if (t->width > maxTextureSize || t->height > maxTextureSize) {
    WarnOnce("texture '" + t->path + "' is " + std::to_string(t->width) + "x" + std::to_string(t->height) +
             ", larger than this GPU takes (" + std::to_string(maxTextureSize) + "); drawn white");
    return white;
  }
  // A changed texture keeps its GL name and gets new contents; only a first upload generates a
  // name.
  if (!g.id) glGenTextures(1, &g.id);
  g.serial = t->serial;
  g.version = t->version;
  glBindTexture(GL_TEXTURE_2D, g.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               t->pixels.data());
  const GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (t->mipmaps) {
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    // GL's default minifying filter needs mipmaps, and a texture without them would count as
    // incomplete, so this filter has to be set explicitly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  return g.id;
}

GLuint GlRenderer::State::MaterialTextureFor(const Material& m, Runtime& rt) {
  if (m.texture.empty()) return white;
  MaterialTexture& entry = materialTextures[&m];
  const std::weak_ptr<const void> life = m.life.Watch();
  if (entry.path != m.texture || entry.material.expired() || !Same(entry.material, life)) {
    entry.material = life;
    entry.path = m.texture;
    entry.texture = nullptr;
    try {
      entry.texture =
          std::static_pointer_cast<Texture>(rt.Service<Resources>().LoadAsset(m.texture, typeid(Texture)));
      if (!entry.texture)
        WarnOnce("texture '" + m.texture + "' of material '" + m.path + "' not found; drawn without it");
    } catch (const LoadError& e) {
      WarnOnce(std::string(e.what()) + "; material '" + m.path + "' drawn without it");
    }
  }
  return TextureFor(entry.texture.get());
}

// Returns the GPU copy of the item's mesh, building it first if there is none, if the mesh's
// version changed or if another mesh now has the address. The pointer stays valid until Evict
// erases the entry, because an unordered_map does not move its elements when it grows.
GpuMesh* GlRenderer::State::MeshFor(const DrawItem& item) {
  GpuMesh& g = meshes[item.mesh];
  g.lastUsed = frame;
  // Another mesh may live at a dead one's address: the owner tells them apart.
  const bool sameOwner = item.meshRef && !g.owner.expired() && !g.owner.owner_before(*item.meshRef) &&
                         !item.meshRef->owner_before(g.owner);
  if (g.vao && sameOwner && g.version == item.mesh->version) return &g;
  const Mesh& mesh = *item.mesh;
  // Local-space copy: the stream builder with an identity transform, submeshes one after another
  // (so a run of them is one index range).
  upload.Clear();
  g.submeshes.clear();
  uploadSubmesh.clear();
  for (uint32_t i = 0; i < mesh.submeshes.size(); ++i) {
    upload.AppendSubmesh(mesh, i, glm::mat4(1.0f));
    g.submeshes.push_back(upload.EndRange());
    // resize fills only the vertices just added with i. With four vertices from submesh 0 and
    // three from submesh 1 the list becomes 0 0 0 0 1 1 1.
    uploadSubmesh.resize(upload.vertices().size(), static_cast<float>(i));
  }
  // Done once per mesh. Vertices start at offset 0 after every upload, so the pointers for
  // attributes 0 to 3 stay right when the buffer is refilled.
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    SetVertexLayout(g.vao, g.vbo, g.ibo);
    EnableInstanceAttributes(g.vao);
  }
  // The vertices, then each vertex's submesh (attribute 13) after them in the same buffer.
  const size_t vertexBytes = upload.vertices().size_bytes();
  const size_t submeshBytes = uploadSubmesh.size() * sizeof(float);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  // Reserves room for both parts, which the next two calls fill. For 100 vertices that is 3600
  // bytes of StreamVertex followed by 400 bytes of submesh numbers.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes + submeshBytes), nullptr, GL_STATIC_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexBytes), upload.vertices().data());
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertexBytes), static_cast<GLsizeiptr>(submeshBytes),
                  uploadSubmesh.data());
  glEnableVertexAttribArray(kSubmeshAttribute);
  // This offset depends on the vertex count, so unlike the other pointers it is set at every
  // upload.
  glVertexAttribPointer(kSubmeshAttribute, 1, GL_FLOAT, GL_FALSE, sizeof(float),
                        reinterpret_cast<void*>(vertexBytes));
  // The VAO bound above already carries this mesh's index buffer, so the target needs no binding
  // of its own.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload.indices().size_bytes()),
               upload.indices().data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  g.owner = item.meshRef ? std::weak_ptr<Mesh>(*item.meshRef) : std::weak_ptr<Mesh>();
  g.version = mesh.version;
  ++meshUploads;
  return &g;
}

// Sends the whole stream to the GPU. It can run several times in a frame, once per camera with
// particles and once for the UI; draws already issued keep the storage they were given.
void GlRenderer::State::Upload() {
  // Orphan and refill: the driver hands out fresh memory instead of waiting for last frame's draws.
  glBindVertexArray(streamVao);
  glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
  const size_t vbytes = stream.vertices().size_bytes();
  const size_t ibytes = stream.indices().size_bytes();
  // Capacity at least doubles when it grows and never shrinks. From 1000 bytes, a need of 1200
  // gives 2000 and a need of 5000 gives 5000.
  if (vbytes > vboCapacity) vboCapacity = std::max(vbytes, vboCapacity * 2);
  if (ibytes > iboCapacity) iboCapacity = std::max(ibytes, iboCapacity * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCapacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), stream.vertices().data());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iboCapacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), stream.indices().data());
}

// Refills the instance buffer for one camera, growing it as Upload does. The meshes' VAOs are not
// touched here; PointInstances connects them to the data draw by draw.
void GlRenderer::State::UploadInstances(std::span<const InstanceData> instances) {
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  const size_t bytes = instances.size_bytes();
  if (bytes > instanceCapacity) instanceCapacity = std::max(bytes, instanceCapacity * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
}

// Copies whose mesh is gone go at once (a cut leaves two dead hulls behind every time); the
// `unused` sweep also drops copies nothing drew for a while.
void GlRenderer::State::Evict(bool unused) {
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.owner.expired() || (unused && frame - it->second.lastUsed > kEvictAfterFrames)) {
      ReleaseMesh(it->second);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  // A material's entry goes with the material, and with it the entry's hold on its texture.
  std::erase_if(materialTextures, [](const auto& entry) { return entry.second.material.expired(); });
  for (auto it = textures.begin(); unused && it != textures.end();) {
    if (frame - it->second.lastUsed > kEvictAfterFrames) {
      glDeleteTextures(1, &it->second.id);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

// A depth texture the light draws into, compared in the lit shader (sampler2DShadow): linear
// filtering of a comparing texture gives each lookup a 2x2 filter of its own, in GLES 3 and
// WebGL 2 alike. Remade only when the size asked changes.
bool GlRenderer::State::EnsureShadowMap(int size) {
  if (shadowMap && shadowSize == size) return true;
  if (!shadowMap) {
    glGenTextures(1, &shadowMap);
    glGenFramebuffers(1, &shadowFbo);
  }
  glBindTexture(GL_TEXTURE_2D, shadowMap);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!nearestShadows) {
    glGenSamplers(1, &nearestShadows);
    glSamplerParameteri(nearestShadows, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(nearestShadows, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(nearestShadows, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(nearestShadows, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(nearestShadows, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(nearestShadows, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(sceneFramebuffer));
  if (!complete) {
    WarnOnce("this GPU cannot draw into a depth texture; drawn without shadows");
    glDeleteFramebuffers(1, &shadowFbo);
    glDeleteTextures(1, &shadowMap);
    shadowFbo = shadowMap = 0;
    shadowSize = -1;  // not tried again
    return false;
  }
  shadowSize = size;
  return true;
}

// ---- set-up ----------------------------------------------------------------------------------

GlRenderer::GlRenderer(Runtime& rt, std::function<glm::ivec2()> framebufferSize)
    : Renderer(rt), framebufferSize_(std::move(framebufferSize)), s_(std::make_unique<State>()) {}

GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::Create(Runtime& rt, std::function<glm::ivec2()> framebufferSize,
                                               std::string* error) {
  std::unique_ptr<GlRenderer> r(new GlRenderer(rt, std::move(framebufferSize)));
  State& s = *r->s_;
  const std::string glowing = shaders::WithDefine(shaders::kLitFragment, "GLOWING");
  const std::string shadowedVertex = shaders::WithShadows(shaders::kSceneVertex, false);
  const std::string shadowed = shaders::WithShadows(shaders::kLitFragment, true);
  const std::string backgroundVertex = shaders::WithDefine(shaders::kSceneVertex, "VERTEX_LIGHTING");
  const std::string shadowedGlowing = shaders::WithShadows(glowing.c_str(), true);
  const std::string shadowedBackgroundVertex = shaders::WithShadows(backgroundVertex.c_str(), false);
  const std::string oneLookup = shaders::WithDefine(shaders::kBackgroundFragment, "ONE_LOOKUP");
  const std::string shadowedBackground = shaders::WithShadows(oneLookup.c_str(), true);
  const bool built = s.lit.Build("lit", shaders::kSceneVertex, shaders::kLitFragment, error) &&
                     s.glowingLit.Build("glowing lit", shaders::kSceneVertex, glowing.c_str(), error) &&
                     s.unlit.Build("unlit", shaders::kSceneVertex, shaders::kUnlitFragment, error) &&
                     s.particle.Build("particle", shaders::kSceneVertex, shaders::kParticleFragment, error) &&
                     s.sky.Build("sky", shaders::kSkyVertex, shaders::kSkyFragment, error) &&
                     s.ui.Build("ui", shaders::kUiVertex, shaders::kUiFragment, error) &&
                     s.shadowedLit.Build("shadowed lit", shadowedVertex.c_str(), shadowed.c_str(), error) &&
                     s.shadowedGlowingLit.Build("shadowed glowing lit", shadowedVertex.c_str(),
                                                shadowedGlowing.c_str(), error) &&
                     s.background.Build("background", backgroundVertex.c_str(), shaders::kBackgroundFragment, error) &&
                     s.shadowedBackground.Build("shadowed background", shadowedBackgroundVertex.c_str(),
                                                shadowedBackground.c_str(), error) &&
                     s.shadowDepth.Build("shadow depth", shaders::kShadowVertex, shaders::kShadowFragment, error);
  if (!built) return nullptr;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &s.maxTextureSize);
  if (const char* checks = std::getenv("KESTRUM_GL_CHECKS")) s.checkErrors = std::string_view(checks) == "1";
  glGenVertexArrays(1, &s.streamVao);
  glGenBuffers(1, &s.streamVbo);
  glGenBuffers(1, &s.streamIbo);
  SetVertexLayout(s.streamVao, s.streamVbo, s.streamIbo);
  glGenBuffers(1, &s.instanceVbo);
  glGenVertexArrays(1, &s.emptyVao);
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &s.white);
  glBindTexture(GL_TEXTURE_2D, s.white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  s.fallback.path = "(no material)";
  // The frame's lists grow to what a level shows in its first seconds, when juice first flies:
  // sized here, the level's frames find the room already there.
  s.renderables.reserve(1024);
  s.particleSystems.reserve(128);
  s.particleOrder.reserve(128);
  // Juice, its trails, the stains it leaves, the knife's sweep, confetti and the UI at their
  // busiest in a level: a few thousand vertices.
  s.stream.Reserve(16384, 32768);
  s.ribbonPoints.resize(257);  // the longest trail a system may keep, and its particle
  s.uiRanges.reserve(64);
  s.uiTextures.reserve(64);
  s.cameras.reserve(8);
  return r;
}

// ---- a frame ---------------------------------------------------------------------------------

namespace {

struct FrameLight {
  glm::vec3 direction{0.35f, -0.8f, 0.5f};
  glm::vec3 color{1.0f};
  glm::vec3 ambient{0.5f};
  bool shadows = false;
  float shadowStrength = 0.0f;
  float shadowDistance = 40.0f;
  int shadowResolution = 1024;
};

FrameLight LightOf(const RenderScene& scene) {
  FrameLight l;
  l.direction = glm::normalize(l.direction);
  if (scene.lights.empty()) return l;
  const Light& light = *scene.lights.front();
  l.direction = light.direction();
  l.color = glm::vec3(light.color) * light.intensity;
  l.ambient = glm::vec3(light.ambientColor);
  l.shadows = light.shadows && light.shadowStrength > 0.0f && light.shadowDistance > 0.0f;
  l.shadowStrength = std::clamp(light.shadowStrength, 0.0f, 1.0f);
  l.shadowDistance = light.shadowDistance;
  l.shadowResolution = light.shadowResolution;
  return l;
}

// What a material class sets per draw; its constants are in the frame's material table.
void SetMaterial(GlRenderer::State& s, Runtime& rt, const GlProgram& p, const Material& m, ShaderKind kind) {
  glUniform1f(p.useVertexColor,
              kind == ShaderKind::Vertex || kind == ShaderKind::Particle || kind == ShaderKind::Background ? 1.0f : 0.0f);
  const GLuint texture = s.MaterialTextureFor(m, rt);
  glUniform1f(p.hasTexture, texture != s.white ? 1.0f : 0.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Draws from the index buffer of the bound VAO. `first` counts indices while GL wants bytes: index
// 6 starts at byte 24.
void Draw(GLsizei count, uint32_t first, RenderStats& stats) {
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                 reinterpret_cast<void*>(static_cast<uintptr_t>(first) * 4));
  ++stats.drawCalls;
  stats.triangles += count / 3;
}

enum class BatchFilter { All, Backgrounds, NoBackgrounds };

// One instanced draw per batch, from the mesh's own buffers; the instances' transforms come from
// the frame's instance buffer (RenderQueue::instances()).
void DrawBatches(GlRenderer::State& s, Runtime& rt, std::span<const DrawItem> items,
                 std::span<const Batch> batches, RenderStats& stats, BatchFilter filter = BatchFilter::All) {
  const Material* lastMaterial = nullptr;
  for (const Batch& batch : batches) {
    const DrawItem& first = items[batch.first];
    if (filter != BatchFilter::All &&
        (first.shader == ShaderKind::Background) != (filter == BatchFilter::Backgrounds))
      continue;
    GpuMesh* g = s.MeshFor(first);
    const uint32_t end = first.submesh + first.submeshCount;
    if (end > g->submeshes.size()) continue;
    const uint32_t start = g->submeshes[first.submesh].first;
    const uint32_t count = g->submeshes[end - 1].first + g->submeshes[end - 1].count - start;
    if (count == 0) continue;
    const GlProgram& p = s.ProgramFor(first.shader, *batch.material);
    if (s.current != &p || lastMaterial != batch.material) {
      s.Use(p);
      SetMaterial(s, rt, p, *batch.material, first.shader);
      lastMaterial = batch.material;
    }
    glBindVertexArray(g->vao);
    PointInstances(*g, s.instanceVbo, batch.instance);
    glFrontFace(first.mirrored ? GL_CCW : GL_CW);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(start) * 4),
                            static_cast<GLsizei>(batch.count));
    ++stats.drawCalls;
    stats.triangles += static_cast<int64_t>(count / 3) * batch.count;
  }
  glFrontFace(GL_CW);
}

void ClearFor(GlRenderer::State& s, const Camera& camera, RenderStats& stats) {
  // glClear obeys the depth mask, so with depth writes off the depth buffer would keep its old
  // contents.
  glDepthMask(GL_TRUE);
  switch (camera.clearFlags) {
    case CameraClearFlags::SolidColor: {
      const glm::vec4& c = camera.backgroundColor;
      glClearColor(c.r, c.g, c.b, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    }
    // Keeps the colours drawn by earlier cameras and lets this one draw over them whatever their
    // depth.
    case CameraClearFlags::Depth:
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::SkyGradient:
      glClear(GL_DEPTH_BUFFER_BIT);
      // With the depth test off GL writes no depth either, so the sky stays behind everything
      // drawn after it. DrawCamera sets the depth, blend and cull state it needs after this
      // function returns.
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      s.Use(s.sky);
      glUniform4fv(s.sky.top, 1, glm::value_ptr(camera.skyTopColor));
      glUniform4fv(s.sky.horizon, 1, glm::value_ptr(camera.skyHorizonColor));
      glBindVertexArray(s.emptyVao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats.drawCalls;
      ++stats.triangles;
      break;
  }
}

// Particles face the camera; a trail is a ribbon from its oldest point to the particle, in the
// trail colour at the particle's age, thinning and fading towards its tail. Systems far from the
// camera go first, and each particle's head goes over its own trail.
void AppendParticles(GlRenderer::State& s, Runtime& rt, const Camera& camera, glm::vec3 eye, glm::vec3 forward) {
  const RenderScene& scene = rt.Service<RenderScene>();
  // Stains first: they lie under everything that flies.
  for (const StainField* field : scene.stainFields) {
    if (field->liveCount() == 0 || !camera.DrawsLayer(field->gameObject().layer)) continue;
    for (const Stain& st : field->stains())
      if (st.live)
        s.stream.AppendBillboard(st.position, 2.0f * field->RadiusOf(st), st.rotation, field->ColorOf(st),
                                 glm::vec3(1, 0, 0), glm::vec3(0, 0, 1));
  }
  // A blade's sweep: a quad between each two samples of its edge, fading with age, full at the
  // tip end and half at the other.
  for (const SweepTrail* trail : scene.sweepTrails) {
    if (trail->sampleCount() < 2 || !camera.DrawsLayer(trail->gameObject().layer)) continue;
    for (size_t k = 1; k < trail->sampleCount(); ++k) {
      const SweepSample& a = trail->SampleAt(k - 1);
      const SweepSample& b = trail->SampleAt(k);
      if (glm::distance(a.from, b.from) < 1e-3f && glm::distance(a.to, b.to) < 1e-3f) continue;
      const float fa = std::clamp(1.0f - trail->AgeOf(a), 0.0f, 1.0f), fb = std::clamp(1.0f - trail->AgeOf(b), 0.0f, 1.0f);
      const glm::vec4 c = trail->color;
      const glm::vec3 corners[4] = {a.from, a.to, b.to, b.from};
      const glm::vec4 colors[4] = {{glm::vec3(c), c.a * fa * fa}, {glm::vec3(c), 0.5f * c.a * fa * fa},
                                   {glm::vec3(c), 0.5f * c.a * fb * fb}, {glm::vec3(c), c.a * fb * fb}};
      s.stream.AppendQuad(corners, colors);
    }
  }
  s.particleOrder.clear();
  for (const ParticleSystem* ps : s.particleSystems)
    if (camera.DrawsLayer(ps->gameObject().layer)) {
      const float depth = glm::dot(ps->transform().position() - eye, forward);
      s.particleOrder.push_back({std::isnan(depth) ? 0.0f : depth, static_cast<uint32_t>(s.particleOrder.size()), ps});
    }
  std::sort(s.particleOrder.begin(), s.particleOrder.end(), FartherFirst<GlRenderer::State::ParticleDraw>);
  const glm::vec3 right = glm::normalize(camera.transform().right());
  const glm::vec3 up = glm::normalize(camera.transform().up());
  for (const auto& [depth, order, ps] : s.particleOrder) {
    const bool trails = ps->trails.enabled;
    for (const Particle& p : ps->particles()) {
      const int n = trails ? ps->TrailPointCount(p) : 0;
      if (n > 0) {
        if (s.ribbonPoints.size() < static_cast<size_t>(n) + 1) s.ribbonPoints.resize(static_cast<size_t>(n) + 1);
        glm::vec3* points = s.ribbonPoints.data();
        ps->CopyTrail(p, points);
        size_t count = static_cast<size_t>(n);
        if (glm::distance(points[count - 1], p.position) > 1e-5f) points[count++] = p.position;
        s.stream.AppendTrail({points, count}, p.size * ps->trails.widthMultiplier, ps->TrailColor(p), eye);
      }
      s.stream.AppendBillboard(p.position, p.size, 0.0f, p.color, right, up);
    }
  }
  s.particleRange = s.stream.EndRange();
}

// The opaque casters' depth as the light sees them, from the camera's own opaque batches and
// instance data: one more draw per batch that casts and no CPU work of its own but the fit. A
// caster outside the camera's view casts nothing; the light falls steeply enough in a scene
// like the game's that what shades the view is in it.
void DrawShadowPass(GlRenderer::State& s, const ShadowView& view, float shadowDistance, glm::ivec2 frameSize,
                    RenderStats& stats) {
  glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFbo);
  glViewport(0, 0, s.shadowSize, s.shadowSize);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  // Both sides: open meshes (a blade, a banner) cast too. The slope-scaled offset keeps faces
  // that graze the light from shading themselves.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  s.Use(s.shadowDepth);
  glUniformMatrix4fv(s.shadowDepth.viewProjection, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
  const std::span<const DrawItem> items = s.queue.opaque();
  for (const Batch& batch : s.queue.opaqueBatches()) {
    const DrawItem& first = items[batch.first];
    // A batch's instances run near to far: those past the shadowed distance (with a margin for
    // a caster's own size) cast nothing that is drawn, and neither does any after them.
    if (!first.castShadows || first.shader == ShaderKind::Background) continue;
    uint32_t casting = 0;
    while (casting < batch.count && items[batch.first + casting].depth <= shadowDistance + kShadowCasterMargin)
      ++casting;
    if (casting == 0) continue;
    GpuMesh* g = s.MeshFor(first);
    const uint32_t end = first.submesh + first.submeshCount;
    if (end > g->submeshes.size()) continue;
    const uint32_t start = g->submeshes[first.submesh].first;
    const uint32_t count = g->submeshes[end - 1].first + g->submeshes[end - 1].count - start;
    if (count == 0) continue;
    glBindVertexArray(g->vao);
    PointInstances(*g, s.instanceVbo, batch.instance);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(start) * 4),
                            static_cast<GLsizei>(casting));
    ++stats.drawCalls;
    ++stats.shadowDrawCalls;
    stats.triangles += static_cast<int64_t>(count / 3) * casting;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s.sceneFramebuffer));
  glViewport(0, 0, frameSize.x, frameSize.y);
}

void DrawCamera(GlRenderer::State& s, Runtime& rt, const Camera& camera, float aspect,
                const FrameLight& light, glm::ivec2 frameSize, RenderStats& stats) {
  const glm::mat4 viewProjection = camera.ProjectionMatrix(aspect) * camera.worldToCameraMatrix();
  const Frustum frustum = Frustum::FromViewProjection(viewProjection);
  const glm::vec3 eye = camera.transform().position();
  const glm::vec3 forward = glm::normalize(camera.transform().forward());

  const auto prepareStart = std::chrono::steady_clock::now();
  {
    const alloc_role::OwnWork own;
    const QueueView view{frustum, eye, forward, camera.cullingMask};
    stats.culled += QueueRenderables(s.queue, s.renderables, view, s.fallback,
                                     [&s](const std::string& message) { s.WarnOnce(message); });
    s.stream.Clear();
    AppendParticles(s, rt, camera, eye, forward);
  }
  s.prepareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - prepareStart).count();
  s.UploadInstances(s.queue.instances());
  if (s.particleRange.count > 0) s.Upload();

  s.shadowsOn = false;
  ShadowView shadow;
  if (light.shadows && !s.queue.opaqueBatches().empty() && s.shadowSize >= 0) {
    // No more texels a side than the power of two at or above twice the frame's longer side: a
    // small frame cannot show the detail of a larger map, and a software rasteriser (WebGL on
    // SwiftShader, a phone's emulator) fills every texel of it each frame, which at 90 x 160 made
    // the 1024 map most of the frame's fill.
    int screenBound = 64;
    while (screenBound < 2 * std::max(frameSize.x, frameSize.y) && screenBound < (1 << 14)) screenBound *= 2;
    const int size =
        std::clamp(std::min(light.shadowResolution, screenBound), 64, std::max(s.maxTextureSize, 64));
    if (s.EnsureShadowMap(size)) {
      const auto fitStart = std::chrono::steady_clock::now();
      shadow = FitShadow(camera.worldToCameraMatrix(), camera.fieldOfView, aspect, camera.nearClipPlane,
                         std::min(light.shadowDistance, camera.farClipPlane), light.direction, s.shadowSize);
      s.prepareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - fitStart).count();
      DrawShadowPass(s, shadow, std::min(light.shadowDistance, camera.farClipPlane), frameSize, stats);
      s.shadowsOn = true;
    }
  }
  ClearFor(s, camera, stats);
  if (s.shadowsOn) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, s.shadowMap);
    glActiveTexture(GL_TEXTURE0);
    for (const GlProgram* p : {&s.shadowedLit, &s.shadowedGlowingLit, &s.shadowedBackground}) {
      s.Use(*p);
      glUniformMatrix4fv(p->lightViewProjection, 1, GL_FALSE, glm::value_ptr(shadow.texture));
      glUniform1f(p->shadowNormalOffset, shadow.texelWorld * 1.5f);
      glUniform3f(p->shadowParams, 1.0f / static_cast<float>(s.shadowSize), light.shadowStrength, 0.0f);
    }
  }

  for (const GlProgram* p : {&s.lit, &s.glowingLit, &s.unlit, &s.particle, &s.background, &s.shadowedLit,
                             &s.shadowedGlowingLit, &s.shadowedBackground}) {
    if ((p == &s.shadowedLit || p == &s.shadowedGlowingLit || p == &s.shadowedBackground) && !s.shadowsOn) continue;
    s.Use(*p);
    glUniformMatrix4fv(p->viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3fv(p->cameraPosition, 1, glm::value_ptr(eye));
    glUniform3fv(p->lightDirection, 1, glm::value_ptr(light.direction));
    glUniform3fv(p->lightColor, 1, glm::value_ptr(light.color));
    glUniform3fv(p->ambient, 1, glm::value_ptr(light.ambient));
    const std::span<const MaterialConstants> table = s.queue.materialTable();
    glUniform4fv(p->materials, static_cast<GLsizei>(table.size() * 3), glm::value_ptr(table.front().color));
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // scene space is mirrored into GL's eye space (camera.cpp)
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  // Backgrounds first, under everything, with no depth of their own to test or write.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // The counter and the wall fill most of the screen: their one lookup a fragment compares one
  // texel, not four, which a software rasteriser feels most.
  if (s.shadowsOn) glBindSampler(1, s.nearestShadows);
  DrawBatches(s, rt, s.queue.opaque(), s.queue.opaqueBatches(), stats, BatchFilter::Backgrounds);
  if (s.shadowsOn) glBindSampler(1, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  DrawBatches(s, rt, s.queue.opaque(), s.queue.opaqueBatches(), stats, BatchFilter::NoBackgrounds);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  DrawBatches(s, rt, s.queue.transparent(), s.queue.transparentBatches(), stats);

  if (s.particleRange.count > 0) {
    glDisable(GL_CULL_FACE);  // ribbons twist; both sides are the same
    s.Use(s.particle);
    glUniform1f(s.particle.hasTexture, 0.0f);
    glUniform1f(s.particle.useVertexColor, 1.0f);
    glBindVertexArray(s.streamVao);
    IdentityInstance();
    Draw(static_cast<GLsizei>(s.particleRange.count), s.particleRange.first, stats);
  }
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
}

void DrawUi(GlRenderer::State& s, Runtime& rt, glm::ivec2 size, RenderStats& stats) {
  const std::vector<UiQuad>& quads = rt.Service<UiDrawList>().quads();
  if (quads.empty()) return;
  std::vector<const Texture*>& textures = s.uiTextures;
  {
    const alloc_role::OwnWork own;
    s.stream.Clear();
    s.uiRanges.clear();
    textures.clear();
    for (size_t i = 0; i < quads.size(); ++i) {
      const UiQuad& q = quads[i];
      // A new draw wherever the texture changes; the order of the quads is the order on screen.
      if (i > 0 && q.texture != quads[i - 1].texture) {
        s.uiRanges.push_back(s.stream.EndRange());
        textures.push_back(quads[i - 1].texture);
      }
      s.stream.AppendScreenQuad(q.min, q.max, q.uvMin, q.uvMax, q.color);
    }
    s.uiRanges.push_back(s.stream.EndRange());
    textures.push_back(quads.back().texture);
  }
  s.Upload();

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  s.Use(s.ui);
  glUniform2f(s.ui.screen, static_cast<float>(size.x), static_cast<float>(size.y));
  glBindVertexArray(s.streamVao);
  glActiveTexture(GL_TEXTURE0);
  for (size_t i = 0; i < s.uiRanges.size(); ++i) {
    glBindTexture(GL_TEXTURE_2D, s.TextureFor(textures[i]));
    Draw(static_cast<GLsizei>(s.uiRanges[i].count), s.uiRanges[i].first, stats);
  }
  glBindVertexArray(0);
}

}  // namespace

bool GlRenderer::DrawFrame(RenderStats& stats) {
  State& s = *s_;
  const glm::ivec2 size = framebufferSize_ ? framebufferSize_() : glm::ivec2(0);
  if (size.x <= 0 || size.y <= 0) return false;  // a minimised window
  ++s.frame;
  s.current = nullptr;
  s.meshUploads = 0;
  s.prepareSeconds = 0;
  s.lastSize = size;
  // Where the frame goes, asked once: a window's or a page's canvas keeps it for good, and a
  // browser would wait on the GPU process for every such question.
  if (s.frame == 1) glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.sceneFramebuffer);
  glViewport(0, 0, size.x, size.y);

  const auto collectStart = std::chrono::steady_clock::now();
  const RenderScene& scene = rt_.Service<RenderScene>();
  {
    const alloc_role::OwnWork own;
    s.renderables.clear();
    CollectRenderables(rt_, s.renderables);
    s.particleSystems.clear();
    CollectParticleSystems(rt_, s.particleSystems);
    for (const QueuedMesh& q : queuedMeshes())
      s.renderables.push_back({&q.mesh, &q.material, 1, q.model, q.layer});
    s.cameras.assign(scene.cameras.begin(), scene.cameras.end());
    InsertionSort(s.cameras.begin(), s.cameras.end(),
                  [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  }
  s.prepareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - collectStart).count();
  if (s.cameras.empty()) {
    glClearColor(kNoCameraColor.r, kNoCameraColor.g, kNoCameraColor.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  const FrameLight light = LightOf(scene);
  const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
  for (const Camera* camera : s.cameras) DrawCamera(s, rt_, *camera, aspect, light, size, stats);
  DrawUi(s, rt_, size, stats);

  s.hasFrame = true;
  s.Evict(s.frame % kEvictAfterFrames == 0);
  stats.cpuMicros = s.prepareSeconds * 1e6;
  stats.meshUploads = s.meshUploads;
  stats.meshesOnGpu = static_cast<int>(s.meshes.size());
  // glGetError waits for the GPU to catch up (in a browser, a round trip to its GPU process), so
  // it runs on the first frame, which shows a broken set-up, and on every frame only when asked
  // (KESTRUM_GL_CHECKS=1).
  if (s.frame == 1 || s.checkErrors)
    if (const GLenum err = glGetError(); err != GL_NO_ERROR)
      s.WarnOnce("OpenGL error " + std::to_string(err) + " while drawing a frame");
  return true;
}

}  // namespace engine

namespace engine {

// Copies the picture out as RGBA with the top row first. It reads the framebuffer currently bound
// for reading, so it should be called while that still holds the drawn frame.
bool GlRenderer::ReadPixels(std::vector<uint8_t>& rgba, glm::ivec2& size) const {
  const State& s = *s_;
  if (!s.hasFrame) return false;
  // The size of the last drawn frame is used, as the window may have been resized since.
  size = s.lastSize;
  const size_t row = static_cast<size_t>(size.x) * 4;
  std::vector<uint8_t> raw(row * size.y);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  if (glGetError() != GL_NO_ERROR) return false;
  // GL's rows run bottom to top.
  rgba.resize(raw.size());
  // With three rows, output row 0 comes from raw row 2, row 1 from row 1 and row 2 from row 0.
  for (int y = 0; y < size.y; ++y)
    std::copy_n(&raw[static_cast<size_t>(size.y - 1 - y) * row], row, &rgba[static_cast<size_t>(y) * row]);
  return true;
}

bool GlRenderer::SaveScreenshot(const std::string& path, std::string* error) {
  // Stores the message if the caller wants one and returns false, so each failure can be a single
  // return statement.
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  std::vector<uint8_t> rgba;
  glm::ivec2 size(0);
  if (!s_->hasFrame) return fail("no frame has been drawn yet");
  if (!ReadPixels(rgba, size)) return fail("cannot read the frame back from the GPU");
  // The alpha channel is the blending's leftover, not the picture's transparency: dropped.
  std::vector<uint8_t> rgb(static_cast<size_t>(size.x) * size.y * 3);
  for (size_t i = 0, n = static_cast<size_t>(size.x) * size.y; i < n; ++i)
    std::copy_n(&rgba[i * 4], 3, &rgb[i * 3]);
  // Written beside and renamed, so a reader never sees half a file.
  const std::string temp = path + ".tmp";
  // stb returns 0 on failure. The last argument is the row stride, three bytes per pixel with no
  // padding.
  if (!stbi_write_png(temp.c_str(), size.x, size.y, 3, rgb.data(), size.x * 3)) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail("cannot write the screenshot '" + path + "'");
  }
  std::error_code ec;
  // The error_code overload reports a failure through `ec` instead of throwing, so it reaches the
  // caller in `error` like the others.
  std::filesystem::rename(temp, path, ec);
  if (ec) return fail("cannot write the screenshot '" + path + "': " + ec.message());
  return true;
}

}  // namespace engine
