// Thin wrappers over OpenGL 4.1 core. Render thread only, with the host's context current.
// Nothing here releases GL objects in a destructor: owners call release/destroy explicitly.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tmz {

// Returns the shader name, or 0 after appending the stage's info log to `log`.
GLuint compileShader(GLenum stage, const char* source, std::string& log);

struct Program {
    std::string log;
    GLuint id = 0;
    std::unordered_map<std::string, GLint> uniforms;

    bool build(const std::string& vertexSource, const std::string& fragmentSource, const char* name);
    void release();
    // Cached per name, including -1 for names the program does not have.
    GLint uniform(const char* name);
};

struct Texture {
    GLuint id = 0;
    int32_t width = 0;
    int32_t height = 0;
    GLint internalFormat = 0;
    bool mipmapped = false;

    void create(int32_t w, int32_t h, GLint internal, GLenum format, GLenum type, const void* data,
                bool linear, bool mipmaps);  // edges clamped
    void destroy();
};

struct VertexBuffer {
    GLuint vao = 0;
    GLuint vbo = 0;
    int32_t vertexCount = 0;
    size_t capacity = 0;

    void upload(const std::vector<float>& data, const std::vector<int32_t>& layout);
    void draw(GLenum mode) const;
    void release();
};

void createEmptyVertexArray(GLuint& vao);
void drawFullscreenTriangle(GLuint vao);
void deleteVertexArray(GLuint& vao);

// A frame binds textures on units 0..kLastTextureUnit at most; resetGLState unbinds all of them.
constexpr int kLastTextureUnit = 7;

// Leaves GL as the host expects after a frame: the other half of the frame's set-up functions,
// undoing what they set, item for item.
//   frame target (framebuffer `fbo`, viewport)      -> bound again, not cleared
//   tile draw: premultiplied blend                  -> blending off, (ONE, ZERO), FUNC_ADD
//   tile draw and blit: program                     -> program 0
//   tile draw: clip distances 0 and 1               -> off
//   tile draw and blit: 2D textures on units 0..4   -> units kLastTextureUnit..0 unbound, unit 0 active
//   vertex uploads and draws: vertex array, buffer  -> 0 (they unbind already; kept for the host)
// State changed anywhere else is put back where it is changed (scissor, unpack alignment).
void resetGLState(GLuint fbo, GLint x, GLint y, GLsizei width, GLsizei height);

}  // namespace tmz
