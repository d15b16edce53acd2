#include "ffgl/gl_entry_points.h"
#include "ffgl/plugin.h"

#include <GL/glew.h>

#include <mutex>

namespace {
std::mutex gGlewMutex;
bool gGlewLoaded = false;

bool entryPointsPresent() {
#define TMZ_GL_ADDRESS(name) reinterpret_cast<const void*>(name),
    const void* required[] = {TMZ_GL_ENTRY_POINTS(TMZ_GL_ADDRESS)};
#undef TMZ_GL_ADDRESS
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
