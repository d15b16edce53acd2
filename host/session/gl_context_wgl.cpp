/*
 * Creates an OpenGL 4.1 core context on Windows through WGL and makes it current on the calling
 * thread. create registers a window class, makes a hidden window whose DC receives a pixel format,
 * creates a temporary legacy context only to look up wglCreateContextAttribsARB, creates the core
 * context with it, deletes the legacy one, makes the core context current and loads GLEW. Each
 * early return simply drops impl, whose destructor undoes only the steps that obtained a handle.
 */
#include "host/session/gl_context.h"

#include <GL/glew.h>
#include <GL/wglew.h>
#include <windows.h>

namespace tmzhost {

struct GlContext::Impl {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;

    // Order matters: the context is released before it is deleted, and the DC is given back before
    // its window is destroyed.
    ~Impl() {
        if (context != nullptr) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (window != nullptr) {
            if (dc != nullptr) ReleaseDC(window, dc);
            DestroyWindow(window);
        }
    }
};

namespace {

const wchar_t kWindowClass[] = L"TamzoHeadlessGL";

// CS_OWNDC gives each window its own DC, which keeps the pixel format set below. A second create
// in the same process finds the class registered and counts that as success.
bool registerClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create(std::string& error) {
    if (!registerClass()) {
        error = "WGL: cannot register the window class";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // Never shown: it only carries the pixel format the context needs.
    impl->window = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                   64, 64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (impl->window == nullptr) {
        error = "WGL: cannot create the hidden window";
        return nullptr;
    }
    impl->dc = GetDC(impl->window);
    // A window's pixel format can be set only once, which is one reason each context gets a window
    // of its own.
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(impl->dc, &pfd);
    if (format == 0 || !SetPixelFormat(impl->dc, format, &pfd)) {
        error = "WGL: no usable pixel format";
        return nullptr;
    }

    // A legacy context first: wglCreateContextAttribsARB can only be looked up with one current.
    HGLRC legacy = wglCreateContext(impl->dc);
    // If the legacy context exists but cannot be made current, it is deleted here, since impl does
    // not own it.
    if (legacy == nullptr || !wglMakeCurrent(impl->dc, legacy)) {
        if (legacy != nullptr) wglDeleteContext(legacy);
        error = "WGL: cannot create a legacy context";
        return nullptr;
    }
    auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    // When the function is missing, impl->context stays null and the error below names the missing
    // function.
    if (createContextAttribs != nullptr) {
        const int attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                               WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
        impl->context = createContextAttribs(impl->dc, nullptr, attribs);
    }
    // The legacy context is released and deleted on every path, before the core context is even
    // checked.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (impl->context == nullptr) {
        error = createContextAttribs == nullptr ? "WGL: wglCreateContextAttribsARB is missing"
                                                : "WGL: cannot create an OpenGL 4.1 core context";
        return nullptr;
    }
    // On failure impl's destructor deletes the core context and the window.
    if (!wglMakeCurrent(impl->dc, impl->context)) {
        error = "WGL: cannot make the context current";
        return nullptr;
    }
    glewExperimental = GL_TRUE;
    // Unlike the EGL path, every glewInit error is fatal here.
    if (glewInit() != GLEW_OK || glGenFramebuffers == nullptr) {
        error = "GLEW: cannot load OpenGL entry points";
        return nullptr;
    }
    std::unique_ptr<GlContext> ctx(new GlContext());
    ctx->impl_ = std::move(impl);
    return ctx;
}

GlContext::~GlContext() = default;

bool GlContext::makeCurrent() { return wglMakeCurrent(impl_->dc, impl_->context) == TRUE; }

}  // namespace tmzhost
