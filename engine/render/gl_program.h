#pragma once
// One linked GLSL program and the locations of the uniforms the renderer sets (-1 where the
// program has no such uniform; GL ignores writes there). Every program samples its material's
// texture from unit 0 and the shadow map from unit 1. Needs a current GL ES 3.0 context.
#include <string>

#include <GLES3/gl3.h>

namespace engine {

struct GlProgram {
  GLuint id = 0;
  GLint viewProjection = -1, materials = -1;
  GLint texture = -1, useVertexColor = -1, hasTexture = -1;
  GLint lightDirection = -1, lightColor = -1, ambient = -1, cameraPosition = -1;
  GLint top = -1, horizon = -1, screen = -1;
  GLint lightViewProjection = -1, shadowMap = -1, shadowParams = -1, shadowNormalOffset = -1;

  // Compiles and links; false with the driver's log in `error`.
  bool Build(const char* name, const char* vertexSource, const char* fragmentSource, std::string* error);
  void Release();
};

}  // namespace engine
