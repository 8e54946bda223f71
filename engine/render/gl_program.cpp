/*
 * Turns a pair of GLSL sources into a linked program with its uniform locations looked up. Each
 * stage is compiled in turn, then both are linked, and the first step to fail ends the build with
 * the driver's log behind the shader's name and the step. A failed build leaves no shader or
 * program object behind.
 */
#include "engine/render/gl_program.h"

#include <vector>

namespace engine {
namespace {

std::string InfoLog(GLuint object, bool isProgram) {
  GLint length = 0;
  if (isProgram)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // At least one zero byte, so a reported length of 0 still gives a terminated, empty string.
  std::vector<char> log(static_cast<size_t>(length > 1 ? length : 1), '\0');
  if (isProgram)
    glGetProgramInfoLog(object, length, nullptr, log.data());
  else
    glGetShaderInfoLog(object, length, nullptr, log.data());
  return std::string(log.data());
}

// Returns 0, which GL never uses for a shader, on failure; `log` is written only then and must not
// be null.
GLuint Compile(GLenum stage, const char* source, std::string* log) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  *log = InfoLog(shader, false);
  glDeleteShader(shader);
  return 0;
}

}  // namespace

bool GlProgram::Build(const char* name, const char* vertexSource, const char* fragmentSource,
                      std::string* error) {
  std::string log;
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, &log);
  if (!vs) {
    if (error) *error = std::string("shader '") + name + "', vertex stage: " + log;
    return false;
  }
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, &log);
  if (!fs) {
    glDeleteShader(vs);
    if (error) *error = std::string("shader '") + name + "', fragment stage: " + log;
    return false;
  }
  id = glCreateProgram();
  glAttachShader(id, vs);
  glAttachShader(id, fs);
  glLinkProgram(id);
  // Attached shaders are only marked for deletion here; GL frees them along with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    // The log is read before Release(), which deletes the program holding it.
    if (error) *error = std::string("shader '") + name + "', link: " + InfoLog(id, true);
    Release();
    return false;
  }
  auto at = [this](const char* uniform) { return glGetUniformLocation(id, uniform); };
  viewProjection = at("u_viewProjection");
  materials = at("u_materials");
  texture = at("u_texture");
  useVertexColor = at("u_useVertexColor");
  hasTexture = at("u_hasTexture");
  lightDirection = at("u_lightDirection");
  lightColor = at("u_lightColor");
  ambient = at("u_ambient");
  cameraPosition = at("u_cameraPosition");
  top = at("u_top");
  horizon = at("u_horizon");
  screen = at("u_screen");
  lightViewProjection = at("u_lightViewProjection");
  shadowMap = at("u_shadowMap");
  shadowParams = at("u_shadowParams");
  shadowNormalOffset = at("u_shadowNormalOffset");
  // glUniform1i writes to the program in use, and the value stays with the program, so the sampler
  // units are set just once. Location 0 is valid, hence the tests for >= 0.
  glUseProgram(id);
  if (texture >= 0) glUniform1i(texture, 0);
  if (shadowMap >= 0) glUniform1i(shadowMap, 1);
  glUseProgram(0);
  return true;
}

void GlProgram::Release() {
  if (id) glDeleteProgram(id);
  // Zeroed so that a second call does nothing.
  id = 0;
}

}  // namespace engine
