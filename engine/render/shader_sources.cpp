/*
 * Holds the GLSL programs as text, with two helpers that make variants by inserting lines into it.
 * The scene vertex shader is written to feed the lit, unlit, background and particle fragment
 * shaders, so its outputs are a shared contract: an input declared there must match in name and
 * type. SHADOWS has to be set in both stages, because the vertex shader then writes the v_shadow
 * that the inserted lookup reads. The shadow map, sky and UI sources are pairs of their own.
 */
#include "engine/render/shader_sources.h"

namespace engine::shaders {

// In a source that starts "#version 300 es" the newline is at index 15, so the define goes in at
// 16. Repeated calls stack up there, the latest define first.
std::string WithDefine(const char* source, const char* name) {
  std::string s = source;
  const size_t lineEnd = s.find('\n');  // after #version, which must come first
  s.insert(lineEnd == std::string::npos ? s.size() : lineEnd + 1, std::string("#define ") + name + "\n");
  return s;
}

namespace {

// The shadow map's lookup, one for every fragment shader that reads it: one comparison, which the
// lit shaders' sampler filters over 2x2 texels (a soft edge a texel wide) and the backgrounds'
// takes from the nearest texel alone. A software rasteriser runs every lookup of a shader for
// every fragment, whatever branch it takes, and a second one a fragment cost the drawn frame
// about a tenth of its wall time. Outside the map, and fading out towards its far edge, nothing
// is shadowed.
constexpr const char* kShadowLookup = R"(in highp vec3 v_shadow;
uniform highp sampler2DShadow u_shadowMap;
uniform highp vec3 u_shadowParams;  // x: one texel of the map, y: how dark a full shadow is (0..1)
float Lit() {
  highp vec3 c = v_shadow;
  highp vec3 edge = min(c, 1.0 - c);
  float inside = clamp(min(min(edge.x, edge.y), edge.z) * 20.0, 0.0, 1.0);
  if (inside <= 0.0) return 1.0;
  return 1.0 - u_shadowParams.y * inside * (1.0 - texture(u_shadowMap, c));
}
)";

}  // namespace

// A vertex source needs the define alone, as its shadow code already waits behind #ifdef. A
// fragment source also needs Lit() declared ahead of the main that calls it. Lit() fades over the
// outer twentieth of the map: at v_shadow.x = 0.02, with the other coordinates further in, inside
// is 0.02 * 20 = 0.4, so a strength of 0.5 and a fully shadowed lookup give 1 - 0.5 * 0.4 = 0.8.
std::string WithShadows(const char* source, bool fragment) {
  std::string s = WithDefine(source, "SHADOWS");
  if (!fragment) return s;
  // After the default precision, which a fragment shader's floats need first.
  const size_t precision = s.find("precision ");
  // The first match counts, even inside a GLSL comment, so no earlier text in a source may contain
  // that word followed by a space.
  const size_t lineEnd = precision == std::string::npos ? std::string::npos : s.find('\n', precision);
  s.insert(lineEnd == std::string::npos ? s.size() : lineEnd + 1, kShadowLookup);
  return s;
}

// The slot is picked without indexing a vector: submesh 5 in a run starting at 4 gives k = 1,
// equal() gives (0, 1, 0, 0), and the dot product yields a_slots.y. Slot 7 then reads
// u_materials[21] to [23]. The array's 144 entries are kMaterialSlots (48) times three vec4, so
// both must change together. The added 1e-6 keeps normalize from dividing by zero on a zero
// normal. v_shadow takes xyz without dividing by w, which holds only for an orthographic light
// matrix such as FitShadow's.
const char* const kSceneVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
// Per instance: the model matrix and its normal matrix (identity for streamed particles, which
// are already in world space), the material slot of each submesh of the draw's run, and the
// run's first submesh.
layout(location = 4) in mat4 a_model;
layout(location = 8) in mat3 a_normalMatrix;
layout(location = 11) in vec4 a_slots;
layout(location = 12) in float a_firstSubmesh;
layout(location = 13) in float a_submesh;  // per vertex: the submesh it belongs to
uniform mat4 u_viewProjection;
uniform vec4 u_materials[144];  // per slot: colour, (emission, specular), (shininess)
uniform float u_useVertexColor;
// A software rasteriser sets up every output of every triangle, so the material's constants ride
// in the spare components of outputs the fragments need anyway: the same value at all three
// corners interpolates to itself.
out vec4 v_world;     // xyz: world position; w: specular strength
out vec4 v_normal;    // xyz: world normal; w: shininess
out vec4 v_uv;        // xy: texture coordinates; zw: emission red and green
out vec4 v_color;     // the material's colour times the vertex colour where the class wants it
flat out float v_emissionBlue;
#ifdef VERTEX_LIGHTING
// Lit at the corners and blended across: for big flat surfaces far from the action (a counter,
// a wall) it looks the same as lighting every fragment, at a fraction of the cost.
uniform vec3 u_lightDirection;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
#endif
#ifdef SHADOWS
// World to the shadow map's texture space (xy) and depth (z), both 0..1. The point is pushed out
// along its normal by about a texel first: surfaces facing the light then clear their own depth
// without a bias so large that thin things (a blade, a slice) lose their shadows.
uniform mat4 u_lightViewProjection;
uniform float u_shadowNormalOffset;
out vec3 v_shadow;
#endif
void main() {
  vec4 world = a_model * vec4(a_position, 1.0);
  float k = clamp(floor(a_submesh - a_firstSubmesh + 0.5), 0.0, 3.0);
  int slot = int(dot(a_slots, vec4(equal(vec4(k), vec4(0.0, 1.0, 2.0, 3.0)))) + 0.5);
  vec4 emissionSpecular = u_materials[slot * 3 + 1];
  vec3 worldNormal = a_normalMatrix * a_normal;
  v_world = vec4(world.xyz, emissionSpecular.a);
  v_normal = vec4(worldNormal, u_materials[slot * 3 + 2].x);
  v_uv = vec4(a_uv, emissionSpecular.rg);
  v_color = u_materials[slot * 3] * mix(vec4(1.0), a_color, u_useVertexColor);
  v_emissionBlue = emissionSpecular.b;
#ifdef VERTEX_LIGHTING
  vec3 n = normalize(worldNormal + vec3(0.0, 1e-6, 0.0));
  vec3 sky = u_ambient * (0.8 + 0.2 * n.y);
  vec3 sun = u_lightColor * max(dot(n, -u_lightDirection), 0.0);
#ifdef SHADOWS
  // The sun's share apart, for the fragment to shade: it rides in v_normal, which a vertex-lit
  // fragment has no other use for.
  v_normal = vec4(v_color.rgb * sun, 0.0);
  v_color.rgb *= sky;
#else
  v_color.rgb *= sky + sun;
#endif
#endif
#ifdef SHADOWS
  vec3 offset = normalize(worldNormal + vec3(0.0, 1e-6, 0.0)) * u_shadowNormalOffset;
  v_shadow = (u_lightViewProjection * vec4(world.xyz + offset, 1.0)).xyz;
#endif
  gl_Position = u_viewProjection * world;
}
)";

// The shadow map: depth only, as the light sees the opaque casters.
const char* const kShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 4) in mat4 a_model;
uniform mat4 u_viewProjection;
void main() {
  gl_Position = u_viewProjection * (a_model * vec4(a_position, 1.0));
}
)";

// The body is empty because depth is written without it, but an OpenGL ES program must have a
// fragment stage to link.
const char* const kShadowFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// GLOWING adds the material's emission: it costs every triangle one more output to set up, so
// only glowing materials pay for it.
const char* const kLitFragment = R"(#version 300 es
precision highp float;
in vec4 v_world;
in vec4 v_normal;
in vec4 v_uv;
in vec4 v_color;
#ifdef GLOWING
flat in float v_emissionBlue;
#endif
uniform sampler2D u_texture;
uniform vec3 u_lightDirection;   // the way the light travels
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
uniform vec3 u_cameraPosition;
out vec4 fragColor;
void main() {
  vec4 base = v_color * texture(u_texture, v_uv.xy);
  vec3 n = normalize(v_normal.xyz);
  vec3 toLight = -u_lightDirection;
  float diffuse = max(dot(n, toLight), 0.0);
  float lit = 1.0;
#ifdef SHADOWS
  if (diffuse > 0.0) lit = Lit();
#endif
  // Sky-ish light from above, a little less from below: faces turned away keep their shape.
  vec3 ambient = u_ambient * (0.8 + 0.2 * n.y);
  vec3 toEye = normalize(u_cameraPosition - v_world.xyz);
  vec3 halfway = normalize(toLight + toEye);
  float highlight = diffuse > 0.0 ? pow(max(dot(n, halfway), 0.0), max(v_normal.w, 1.0)) * v_world.w : 0.0;
  vec3 rgb = base.rgb * (ambient + u_lightColor * (diffuse * lit)) + u_lightColor * (highlight * lit);
#ifdef GLOWING
  rgb += vec3(v_uv.zw, v_emissionBlue);
#endif
  fragColor = vec4(rgb, base.a);
}
)";

// Emission is added after the texture is multiplied in, so it shows even where the texture is
// black, and it leaves alpha alone. It is read here without GLOWING, in the split form the scene
// vertex shader packs: red and green in v_uv.zw, blue apart.
const char* const kUnlitFragment = R"(#version 300 es
precision highp float;
in vec4 v_world;
in vec4 v_normal;
in vec4 v_uv;
in vec4 v_color;
flat in float v_emissionBlue;
uniform sampler2D u_texture;
out vec4 fragColor;
void main() {
  vec4 base = v_color * texture(u_texture, v_uv.xy);
  fragColor = vec4(base.rgb + vec3(v_uv.zw, v_emissionBlue), base.a);
}
)";

// Vertex-lit backgrounds: the colour the vertex shader lit, and nothing else to interpolate;
// with shadows, the sky's share and the sun's, which the shadow map may take away.
const char* const kBackgroundFragment = R"(#version 300 es
precision mediump float;
in vec4 v_color;
#ifdef SHADOWS
in vec4 v_normal;
#endif
out vec4 fragColor;
void main() {
#ifdef SHADOWS
  fragColor = vec4(v_color.rgb + v_normal.xyz * Lit(), v_color.a);
#else
  fragColor = v_color;
#endif
}
)";

// Without a texture, uv is stretched to -1..1 and d is the distance from the centre: at uv (0.9,
// 0.5) d is 0.8, smoothstep gives 0.5 and alpha is halved. From d = 1 outwards, as in the quad's
// corners, alpha is 0 and the discard drops the fragment. Its limit of 0.004 is about one step of
// an 8-bit channel.
const char* const kParticleFragment = R"(#version 300 es
precision highp float;
in vec4 v_world;
in vec4 v_normal;
in vec4 v_uv;
in vec4 v_color;
flat in float v_emissionBlue;
uniform sampler2D u_texture;
uniform float u_hasTexture;
out vec4 fragColor;
void main() {
  vec4 c = v_color;
  if (u_hasTexture > 0.5) {
    c *= texture(u_texture, v_uv.xy);
  } else {
    // A soft disc on a quad; across a ribbon (uv.x = 0.5) a band that fades at both edges.
    float d = length(v_uv.xy * 2.0 - 1.0);
    c.a *= 1.0 - smoothstep(0.6, 1.0, d);
  }
  if (c.a < 0.004) discard;
  fragColor = c;
}
)";

// Needs no vertex buffer, only a draw of three vertices: gl_VertexID places them at (-1, -1), (3,
// -1) and (-1, 3), which covers the screen. v_height reaches 2 at the top corner but is 1 at the
// screen's upper edge. Depth lands on the far plane, so with depth testing on and a buffer cleared
// to 1, a strict less-than test would reject the sky.
const char* const kSkyVertex = R"(#version 300 es
out float v_height;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  v_height = p.y * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Smoothstep flattens the gradient at both ends: a quarter of the way up, t is about 0.16 instead
// of 0.25, so the horizon colour reaches higher. The alpha of both uniforms is ignored.
const char* const kSkyFragment = R"(#version 300 es
precision highp float;
in float v_height;
uniform vec4 u_top;
uniform vec4 u_horizon;
out vec4 fragColor;
void main() {
  float t = smoothstep(0.0, 1.0, clamp(v_height, 0.0, 1.0));
  fragColor = vec4(mix(u_horizon.rgb, u_top.rgb, t), 1.0);
}
)";

// On an 800 by 600 screen, pixel (200, 150) becomes (-0.5, -0.5), and negating y puts it in the
// upper left quarter. That flip also reverses the winding of the triangles, which matters if face
// culling is on. The z of a_position is dropped, so it cannot order overlapping quads.
const char* const kUiVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec2 ndc = a_position.xy / u_screen * 2.0 - 1.0;
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
)";

// The texture is sampled for every quad, with no switch like the particles' u_hasTexture, so a
// plain coloured quad needs a white texel to multiply by.
const char* const kUiFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 fragColor;
void main() { fragColor = v_color * texture(u_texture, v_uv); }
)";

}  // namespace engine::shaders
