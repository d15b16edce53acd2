// What both platforms' contexts share: the GL calls once a context is current.
#include "host/session/gl_context.h"

#include <GL/glew.h>

namespace tmzhost {

std::string GlContext::renderer() const {
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(r ? r : "?") + " / " + (v ? v : "?");
}

}  // namespace tmzhost
