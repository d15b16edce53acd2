/*
 * Creates a windowless OpenGL 4.1 core context through EGL, makes it current on the calling thread
 * and loads the GL entry points with GLEW. create tries the Mesa surfaceless display first and
 * falls back to the default display, binds desktop GL, picks a pbuffer-capable config when one
 * exists, and makes the context current with no surface at all. The destructor releases and
 * destroys the context but leaves the display initialised.
 */
#include "host/session/gl_context.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace tmzhost {

struct GlContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {

// The surfaceless platform needs no window system; where the EGL library lacks the extension or
// the platform, the lookup or the call yields nothing and the default display is used instead.
EGLDisplay openDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay != nullptr) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create(std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->display = openDisplay();
    EGLint major = 0, minor = 0;
    if (impl->display == EGL_NO_DISPLAY || !eglInitialize(impl->display, &major, &minor)) {
        error = "EGL: no display";
        return nullptr;
    }
    // EGL's default API is OpenGL ES, so without this bind the context below would be an ES
    // context rather than desktop GL.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL: desktop OpenGL not available";
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // When no config matches, count stays 0 and the context is created with EGL_NO_CONFIG_KHR
    // instead of a config.
    eglChooseConfig(impl->display, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    impl->context = eglCreateContext(impl->display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                     contextAttribs);
    if (impl->context == EGL_NO_CONTEXT) {
        error = "EGL: cannot create an OpenGL 4.1 core context";
        return nullptr;
    }
    // No surface is bound, so everything must be drawn into framebuffer objects.
    if (!eglMakeCurrent(impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl->context)) {
        error = "EGL: cannot make the context current";
        eglDestroyContext(impl->display, impl->context);
        return nullptr;
    }
    // Makes GLEW look up every entry point itself rather than trust the extension list, which a
    // core profile does not report through the old query.
    glewExperimental = GL_TRUE;
    // The accepted GLX error says nothing about whether loading worked, so a null
    // glGenFramebuffers is also treated as failure.
    GLenum glewResult = glewInit();
    // Debian's GLEW reports "no GLX display" under EGL after loading the entry points.
    if ((glewResult != GLEW_OK && glewResult != GLEW_ERROR_NO_GLX_DISPLAY) || glGenFramebuffers == nullptr) {
        error = "GLEW: cannot load OpenGL entry points";
        // The context is released from this thread before it is destroyed.
        eglMakeCurrent(impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(impl->display, impl->context);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<GlContext> ctx(new GlContext());
    ctx->impl_ = std::move(impl);
    return ctx;
}

GlContext::~GlContext() {
    if (!impl_) return;
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(impl_->display, impl_->context);
    // The display stays initialised: it is shared by every context of the process, and
    // terminating it would unload the driver under other live contexts.
}

// EGL lets a context be current on one thread at a time, so another thread must release it before
// this call succeeds there.
bool GlContext::makeCurrent() {
    return eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl_->context) == EGL_TRUE;
}

}  // namespace tmzhost
