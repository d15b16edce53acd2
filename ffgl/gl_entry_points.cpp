#include "ffgl/plugin.h"

#include <GL/glew.h>

#include <mutex>

namespace {
std::mutex gGlewMutex;
bool gGlewLoaded = false;

// The entry points above OpenGL 1.1 that the plugin calls.
bool entryPointsPresent() {
    const void* required[] = {
        reinterpret_cast<const void*>(glCreateShader),   reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glCompileShader),  reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glLinkProgram),    reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glGetUniformLocation), reinterpret_cast<const void*>(glUniform1i),
        reinterpret_cast<const void*>(glUniform1f),      reinterpret_cast<const void*>(glUniform2f),
        reinterpret_cast<const void*>(glUniform4f),      reinterpret_cast<const void*>(glUniform4fv),
        reinterpret_cast<const void*>(glGenVertexArrays), reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glGenBuffers),     reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glBufferSubData),  reinterpret_cast<const void*>(glVertexAttribPointer),
        reinterpret_cast<const void*>(glEnableVertexAttribArray), reinterpret_cast<const void*>(glActiveTexture),
        reinterpret_cast<const void*>(glGenerateMipmap), reinterpret_cast<const void*>(glBindFramebuffer),
        reinterpret_cast<const void*>(glBlendFuncSeparate), reinterpret_cast<const void*>(glBlendEquation),
        reinterpret_cast<const void*>(glGetShaderiv),    reinterpret_cast<const void*>(glGetShaderInfoLog),
        reinterpret_cast<const void*>(glAttachShader),   reinterpret_cast<const void*>(glDetachShader),
        reinterpret_cast<const void*>(glDeleteShader),   reinterpret_cast<const void*>(glGetProgramiv),
        reinterpret_cast<const void*>(glGetProgramInfoLog), reinterpret_cast<const void*>(glDeleteProgram),
        reinterpret_cast<const void*>(glDeleteBuffers),  reinterpret_cast<const void*>(glDeleteVertexArrays),
    };
    for (const void* p : required)
        if (p == nullptr) return false;
    return true;
}
}  // namespace

bool ffglLoadGLEntryPoints() {
    std::lock_guard<std::mutex> lock(gGlewMutex);
    if (gGlewLoaded) return true;
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    // Debian's GLEW reports "no GLX display" under an EGL context after loading the entry points.
    if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) return false;
    gGlewLoaded = entryPointsPresent();
    return gGlewLoaded;
}
