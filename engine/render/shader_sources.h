#pragma once
// GLSL ES 3.00 sources of the renderer's programs. Every 3D program reads the same vertex
// layout (StreamVertex): position 0, normal 1, uv 2, colour 3.
#include <string>

namespace engine::shaders {

// `source` with `#define name` after its #version line. With SHADOWS defined in both stages, the
// scene vertex shader and the lit fragment shader darken the light where the shadow map says a
// caster stands between the surface and the light. With VERTEX_LIGHTING the scene vertex shader
// lights each vertex (ambient and diffuse, no highlight), for the unlit fragment shader to draw.
std::string WithDefine(const char* source, const char* name);
// `source` with SHADOWS defined, and a fragment shader also with the shadow map's lookup
// (`float Lit()`: 1 in full light, down to 1 - strength in full shadow) after its precision line.
// The lit and the background fragment shaders read it.
std::string WithShadows(const char* source, bool fragment);

extern const char* const kSceneVertex;       // meshes, merged or direct, and particles
extern const char* const kLitFragment;       // directional light, hemisphere ambient, Blinn-Phong highlight;
                                             // with GLOWING defined, plus the material's emission
extern const char* const kUnlitFragment;     // the material's colour and texture as they are
extern const char* const kBackgroundFragment;  // the colour the vertex shader lit, alone (no texture)
extern const char* const kParticleFragment;  // soft round sprites and ribbons, or a texture
extern const char* const kShadowVertex;     // depth of the opaque casters as the light sees them
extern const char* const kShadowFragment;
extern const char* const kSkyVertex;         // one triangle over the whole screen
extern const char* const kSkyFragment;       // vertical gradient
extern const char* const kUiVertex;          // screen pixels, top-left origin
extern const char* const kUiFragment;

}  // namespace engine::shaders
