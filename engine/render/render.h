#pragma once
// Registration of the render library: the MeshRenderer and ParticleSystem components and the
// mesh asset kind (glTF files, "meshes/apple.glb#slice0"). Idempotent; the app and tests call it.

namespace engine {

void RegisterRenderComponents();

}  // namespace engine
