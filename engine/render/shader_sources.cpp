#include "engine/render/shader_sources.h"

namespace engine::shaders {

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
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
flat out vec4 v_materialColor;
flat out vec4 v_emissionSpecular;
flat out float v_shininess;
void main() {
  vec4 world = a_model * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = a_normalMatrix * a_normal;
  v_uv = a_uv;
  v_color = a_color;
  float k = clamp(floor(a_submesh - a_firstSubmesh + 0.5), 0.0, 3.0);
  int slot = int(dot(a_slots, vec4(equal(vec4(k), vec4(0.0, 1.0, 2.0, 3.0)))) + 0.5);
  v_materialColor = u_materials[slot * 3];
  v_emissionSpecular = u_materials[slot * 3 + 1];
  v_shininess = u_materials[slot * 3 + 2].x;
  gl_Position = u_viewProjection * world;
}
)";

const char* const kLitFragment = R"(#version 300 es
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_materialColor;
flat in vec4 v_emissionSpecular;
flat in float v_shininess;
uniform sampler2D u_texture;
uniform float u_useVertexColor;
uniform vec3 u_lightDirection;   // the way the light travels
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
uniform vec3 u_cameraPosition;
out vec4 fragColor;
void main() {
  vec4 base = v_materialColor * texture(u_texture, v_uv) * mix(vec4(1.0), v_color, u_useVertexColor);
  vec3 n = normalize(v_normal);
  vec3 toLight = -u_lightDirection;
  float diffuse = max(dot(n, toLight), 0.0);
  // Sky-ish light from above, a little less from below: faces turned away keep their shape.
  vec3 ambient = u_ambient * (0.8 + 0.2 * n.y);
  vec3 toEye = normalize(u_cameraPosition - v_world);
  vec3 halfway = normalize(toLight + toEye);
  float highlight =
      diffuse > 0.0 ? pow(max(dot(n, halfway), 0.0), max(v_shininess, 1.0)) * v_emissionSpecular.a : 0.0;
  vec3 rgb = base.rgb * (ambient + u_lightColor * diffuse) + u_lightColor * highlight + v_emissionSpecular.rgb;
  fragColor = vec4(rgb, base.a);
}
)";

const char* const kUnlitFragment = R"(#version 300 es
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_materialColor;
flat in vec4 v_emissionSpecular;
uniform sampler2D u_texture;
uniform float u_useVertexColor;
out vec4 fragColor;
void main() {
  vec4 base = v_materialColor * texture(u_texture, v_uv) * mix(vec4(1.0), v_color, u_useVertexColor);
  fragColor = vec4(base.rgb + v_emissionSpecular.rgb, base.a);
}
)";

const char* const kParticleFragment = R"(#version 300 es
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_materialColor;
uniform sampler2D u_texture;
uniform float u_hasTexture;
out vec4 fragColor;
void main() {
  vec4 c = v_materialColor * v_color;
  if (u_hasTexture > 0.5) {
    c *= texture(u_texture, v_uv);
  } else {
    // A soft disc on a quad; across a ribbon (uv.x = 0.5) a band that fades at both edges.
    float d = length(v_uv * 2.0 - 1.0);
    c.a *= 1.0 - smoothstep(0.6, 1.0, d);
  }
  if (c.a < 0.004) discard;
  fragColor = c;
}
)";

const char* const kSkyVertex = R"(#version 300 es
out float v_height;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  v_height = p.y * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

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

const char* const kUiFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 fragColor;
void main() { fragColor = v_color * texture(u_texture, v_uv); }
)";

}  // namespace engine::shaders
