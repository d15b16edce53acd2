/*
 * Wraps OpenGL objects for drawing: shaders compiled and linked into a Program whose uniform
 * locations are cached by name, 2D textures with clamped edges and chosen filtering, and a
 * VertexBuffer that keeps a growing buffer and describes interleaved float attributes in a vertex
 * array. Free helpers draw a three-vertex triangle from a given vertex array and reset bound
 * state, blending, clip distances, framebuffer and viewport. Every call needs a current GL
 * context. Each object holds 0 when empty, and its release or destroy method returns it to 0, so
 * it can be built again.
 */
#include "gl/gl_helpers.h"

#include "ffgl/log.h"

namespace tmz {

namespace {
// Info logs longer than this are cut to 4095 characters.
constexpr GLsizei kInfoLogSize = 4096;
}

// Returns the shader name, or 0 on failure. On failure the compiler's message is appended to log
// and the shader is deleted, so only a working shader reaches the caller.
GLuint compileShader(GLenum stage, const char* source, std::string& log) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    char buffer[kInfoLogSize] = {};
    glGetShaderInfoLog(shader, kInfoLogSize, nullptr, buffer);  // up to 4095 characters and the NUL
    log += buffer;
    glDeleteShader(shader);
    return 0;
}

// release comes first, so a rebuild drops the old program and its cached uniform locations, and id
// stays 0 on any failure. The fragment stage is compiled only if the vertex stage succeeded. When
// the fragment stage fails, the vertex shader is deleted here.
bool Program::build(const std::string& vertexSource, const std::string& fragmentSource, const char* name) {
    release();
    log.clear();
    GLuint vs = compileShader(GL_VERTEX_SHADER, vertexSource.c_str(), log);
    GLuint fs = 0;
    if (vs != 0) {
        fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource.c_str(), log);
        if (fs == 0) glDeleteShader(vs);
    }
    if (vs == 0 || fs == 0) {
        hostLog("Varnaquil shader '%s' failed: %s", name, log.c_str());
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // A linked program keeps its compiled code. The shaders can be detached and deleted whether or
    // not the link succeeded.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) {
        id = program;
        return true;
    }
    char buffer[kInfoLogSize] = {};
    glGetProgramInfoLog(program, kInfoLogSize, nullptr, buffer);
    log += buffer;
    hostLog("Varnaquil program '%s' link failed: %s", name, buffer);
    glDeleteProgram(program);
    id = 0;
    return false;
}

void Program::release() {
    if (id != 0) glDeleteProgram(id);
    id = 0;
    uniforms.clear();
}

// Caches each looked-up location, including -1 for a name the program lacks, so repeated lookups
// skip GL. The cache fits only the current id, which is why release clears it.
GLint Program::uniform(const char* name) {
    std::string key(name);
    auto it = uniforms.find(key);
    if (it != uniforms.end()) return it->second;
    GLint location = glGetUniformLocation(id, name);
    uniforms.emplace(std::move(key), location);
    return location;
}

// Reuses an existing texture name and replaces level 0. Alignment 1 lets rows of any byte width be
// read tightly, such as a 3-pixel RGB row of 9 bytes. The default of 4 is then restored. Mipmaps
// are generated here only when data is given.
void Texture::create(int32_t w, int32_t h, GLint internal, GLenum format, GLenum type, const void* data,
                     bool linear, bool mipmaps) {
    if (id == 0) glGenTextures(1, &id);
    width = w;
    height = h;
    internalFormat = internal;
    mipmapped = mipmaps;
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    if (mipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        if (data != nullptr) glGenerateMipmap(GL_TEXTURE_2D);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture::destroy() {
    if (id != 0) glDeleteTextures(1, &id);
    id = 0;
    width = 0;
    height = 0;
}

// Stride is the sum of floats per vertex. For layout {2,2}, the stride is 4, and attribute 1
// starts 8 bytes in. 10 floats then give 2 vertices, and the remainder is dropped.
void VertexBuffer::upload(const std::vector<float>& data, const std::vector<int32_t>& layout) {
    if (vao == 0) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
    }
    int32_t stride = 0;
    for (int32_t n : layout) stride += n;
    vertexCount = stride > 0 ? static_cast<int32_t>(data.size() / static_cast<size_t>(stride)) : 0;
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const size_t bytes = 4 * data.size();
    // Storage grows to 1.5 times the need plus 1024 bytes, so 4000 bytes reserve 7024. Smaller
    // later uploads reuse it through glBufferSubData. Capacity never shrinks until release.
    if (capacity < bytes) {
        capacity = bytes * 3 / 2 + 1024;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
    } else if (bytes > 0) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
    }
    size_t offset = 0;
    // Attribute index i is the i-th layout entry. Stride and offset are converted from floats to
    // bytes.
    for (size_t i = 0; i < layout.size(); ++i) {
        glEnableVertexAttribArray(static_cast<GLuint>(i));
        glVertexAttribPointer(static_cast<GLuint>(i), layout[i], GL_FLOAT, GL_FALSE, 4 * stride,
                              reinterpret_cast<const void*>(4 * offset));
        offset += static_cast<size_t>(layout[i]);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void VertexBuffer::draw(GLenum mode) const {
    if (vao == 0 || vertexCount <= 0) return;
    glBindVertexArray(vao);
    glDrawArrays(mode, 0, vertexCount);
    glBindVertexArray(0);
}

void VertexBuffer::release() {
    if (vbo != 0) glDeleteBuffers(1, &vbo);
    if (vao != 0) glDeleteVertexArrays(1, &vao);
    vao = 0;
    vbo = 0;
    vertexCount = 0;
    capacity = 0;
}

void createEmptyVertexArray(GLuint& vao) {
    if (vao == 0) glGenVertexArrays(1, &vao);
}

void drawFullscreenTriangle(GLuint vao) {
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void deleteVertexArray(GLuint& vao) {
    if (vao != 0) glDeleteVertexArrays(1, &vao);
    vao = 0;
}

// Unbinds programs, the vertex array, the array buffer and every texture unit from
// kLastTextureUnit down to 0. It then makes unit 0 active, disables blending and both clip
// distances, sets the default blend of ONE, ZERO and ADD, and binds the given framebuffer and
// viewport.
void resetGLState(GLuint fbo, GLint x, GLint y, GLsizei width, GLsizei height) {
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int unit = kLastTextureUnit; unit >= 0; --unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glDisable(GL_CLIP_DISTANCE0);
    glDisable(GL_CLIP_DISTANCE1);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(x, y, width, height);
}

}  // namespace tmz
