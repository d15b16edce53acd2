/*
 * Carries out what harness.h declares: the list of built modules, loading, the parameter lookup by
 * name, one shared GL context, a render target, an input texture and the Instance wrapper. Every
 * constructor that makes GL objects calls glContext() first, so the context exists and is current
 * before anything is created in it. Instance keeps the id that instantiation returned and passes
 * it to each later plugMain call. The setters that take a name resolve it through paramIndex on
 * each call.
 */
#include "tests/plugin/harness.h"

namespace tmztest {

// Built once as a function-local static. The order matters: BothModules takes entry 0 as the
// effect and entry 1 as the source, and the third field is true only for the effect.
const std::vector<Build>& builds() {
    static const std::vector<Build> all = {
        {"effect", TMZ_MODULE_FX, true},
        {"source", TMZ_MODULE_SRC, false},
    };
    return all;
}

std::unique_ptr<tmzhost::Module> loadModule(const Build& build) {
    std::string error;
    auto module = tmzhost::Module::load(build.path, error);
    // A failed load records a non-fatal failure and still returns the null pointer, so the
    // caller's ASSERT_TRUE is what stops the test.
    if (!module) ADD_FAILURE() << "cannot load " << build.path << ": " << error;
    return module;
}

uint32_t paramIndex(const tmzhost::Module& module, const char* name) {
    // The count and the names are asked without an instance. The first exact match wins, and a
    // null name is skipped rather than compared.
    const uint32_t count = module.plugMain(ffgl::kGetNumParameters, 0u).UIntValue;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* text = static_cast<const char*>(module.plugMain(ffgl::kGetParameterName, i).PointerValue);
        if (text != nullptr && std::strcmp(text, name) == 0) return i;
    }
    // Callers go on with kNoParam, so a misspelt name also shows up as a refused set.
    ADD_FAILURE() << "the module has no parameter '" << name << "'";
    return kNoParam;
}

tmzhost::GlContext& glContext() {
    // The lambda runs once. With no context no test could draw, so the whole program aborts
    // instead of failing test by test.
    static std::unique_ptr<tmzhost::GlContext> context = [] {
        std::string error;
        auto c = tmzhost::GlContext::create(error);
        if (!c) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            std::abort();
        }
        return c;
    }();
    // Made current on every call, so each caller gets this context current whatever was current
    // before.
    context->makeCurrent();
    return *context;
}

Target::Target(int w, int h) : width(w), height(h) {
    // The context must be current before HostFramebuffer creates its GL objects.
    glContext();
    framebuffer = std::make_unique<tmzhost::HostFramebuffer>(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    fbo = framebuffer->id();
    texture = framebuffer->texture();
    // The marker colour in bytes: 0.2, 0.4, 0.6 and 0.8 times 255 give 51, 102, 153 and 204, the
    // kMarker that frame_test expects where nothing was drawn.
    framebuffer->clear(0.2f, 0.4f, 0.6f, 0.8f);
}

std::array<uint8_t, 4> Target::pixel(int x, int y) const {
    std::array<uint8_t, 4> p{};
    // glReadPixels counts from the bottom-left. The default framebuffer is bound again afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return p;
}

InputTexture::InputTexture(int width, int height, int hwWidth, int hwHeight,
                           std::array<uint8_t, 4> (*colour)(int x, int y, bool padding)) {
    // The buffer has the hardware size and is filled row by row from y = 0. Example: for a 4 x 4
    // picture in 8 x 8, the texel at (5, 1) is asked for with padding = true.
    std::vector<uint8_t> pixels(static_cast<size_t>(hwWidth) * static_cast<size_t>(hwHeight) * 4);
    for (int y = 0; y < hwHeight; ++y)
        for (int x = 0; x < hwWidth; ++x) {
            auto c = colour(x, y, x >= width || y >= height);
            std::memcpy(&pixels[(static_cast<size_t>(y) * static_cast<size_t>(hwWidth) + static_cast<size_t>(x)) * 4],
                        c.data(), 4);
        }
    id = tmzhost::makeHostTexture(static_cast<uint32_t>(hwWidth), static_cast<uint32_t>(hwHeight), pixels.data(),
                                  GL_NEAREST);
    // The record carries both the picture size and the hardware size, so the plugin can tell where
    // the padding begins.
    record = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(hwWidth),
              static_cast<uint32_t>(hwHeight), id};
}

InputTexture::~InputTexture() { glDeleteTextures(1, &id); }

Instance::Instance(const tmzhost::Module& module, uint32_t width, uint32_t height) : module_(module) {
    glContext();
    ffgl::Viewport vp{0, 0, width, height};
    ffgl::FFMixed r = module.plugMain(ffgl::kInstantiateGL, &vp);
    // The id is kept only when the answer is neither kFail nor a null pointer. Otherwise ok() is
    // false and the destructor sends no deinstantiation.
    if (r.UIntValue != ffgl::kFail && r.PointerValue != nullptr) id_ = r.PointerValue;
}

Instance::~Instance() {
    if (id_ != nullptr) module_.plugMain(ffgl::kDeinstantiateGL, 0u, id_);
}

uint32_t Instance::followHostTime() const { return module_.plugMain(ffgl::kTmzFollowHostTime, 0u, id_).UIntValue; }

uint32_t Instance::processAt(double seconds, ffgl::ProcessOpenGLStruct& frame) const {
    // The answer to the time call is discarded; only the frame's answer is returned.
    module_.plugMain(ffgl::kSetTime, &seconds, id_);
    return process(frame);
}

uint32_t Instance::setFloat(uint32_t index, float value) const {
    // The float travels packed into the FFMixed value; setText below passes the caller's pointer
    // instead.
    ffgl::SetParameterStruct set{index, ffgl::fromFloat(value)};
    return module_.plugMain(ffgl::kSetParameter, &set, id_).UIntValue;
}

uint32_t Instance::setText(uint32_t index, const char* text) const {
    ffgl::SetParameterStruct set{index, ffgl::fromPointer(text)};
    return module_.plugMain(ffgl::kSetParameter, &set, id_).UIntValue;
}

// The name is looked up on every call, so a missing name goes to plugMain as kNoParam.
uint32_t Instance::set(const char* name, float value) const { return setFloat(paramIndex(module_, name), value); }

uint32_t Instance::setText(const char* name, const char* text) const {
    return setText(paramIndex(module_, name), text);
}

uint32_t Instance::process(ffgl::ProcessOpenGLStruct& frame) const {
    return module_.plugMain(ffgl::kProcessOpenGL, &frame, id_).UIntValue;
}

}  // namespace tmztest
