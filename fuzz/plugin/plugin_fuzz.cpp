// plugMain of the effect, linked in, driven as a careless host would drive it: each input is a
// short list of operations (codes, indices, float bits, texts, records with wrong counts or null
// fields, frames, new instances) against one live instance in a headless EGL context.
// Pointers are always null or point at real buffers: what is malformed is the content.
// After each frame (and each instantiation) the GL state the host gets back is checked.
#include "ffgl/abi.h"
#include "ffgl/host_folders.h"
#include "host/session/gl_context.h"
#include "tests/assets/image_files.h"

#include <GL/glew.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The effect's entry point, linked into this binary; every call below reaches it through call().
extern "C" ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instanceId);
extern "C" void SetLogCallback(ffgl::LogCallback callback);

namespace {

namespace fs = std::filesystem;
using ffgl::FFMixed;

// Size of the host's target texture and of the default viewport each input starts from.
constexpr int kWidth = 64;
constexpr int kHeight = 36;
// Per-input caps: at most 48 operations, of which at most 6 frames, keep each run short.
constexpr int kMaxOps = 48;
constexpr int kMaxFrames = 6;
constexpr int kMaxInstantiations = 1;  // a new instance compiles shaders: keep inputs cheap
// Longest text a text parameter may hold; setText checks read-backs against it, and pickText
// builds texts past it.
constexpr size_t kMaxText = 8192;
// Texture units 0 to 7 are the ones checkState requires to be unbound.
constexpr int kCheckedUnits = 8;

// Aborting makes libFuzzer keep the current input as a crash.
[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "plugin_fuzz: %s\n", what);
    std::abort();
}

// Only the total is printed at exit, so relaxed ordering is enough.
std::atomic<uint64_t> gLogLines{0};

// Each log line the module sends must be non-null and at most 1023 characters long.
void countLog(const char* message) {
    if (message == nullptr) finding("log callback got a null message");
    if (std::strlen(message) > 1023) finding("log line longer than 1023 characters");
    gLogLines.fetch_add(1, std::memory_order_relaxed);
}

// Marks taken before an instance is made and after it is gone: Mesa hands out GL names upwards
// (or the lowest free one), so the GL objects an instance left behind are the live names between.
struct NameMarks {
    GLuint program = 0, texture = 0, buffer = 0, vertexArray = 0, framebuffer = 0;
};

// Built once on the first input and kept for the whole process, so the GL context, files and
// parameter types are shared by every input.
struct World {
    std::unique_ptr<tmzhost::GlContext> context;
    GLuint targetFbo = 0, targetTexture = 0, inputTexture = 0;
    ffgl::TextureStruct input{};
    std::vector<std::string> paths;  // texts a host could really send for the file parameters
    std::string root;
    uint32_t paramCount = 0;
    std::vector<uint32_t> types;
    void* instance = nullptr;
    ffgl::Viewport viewport{0, 0, kWidth, kHeight};
    bool sizesFit = true;  // the instance's viewport is one glViewport takes without an error
    NameMarks marks;       // taken before the live instance was made
};

// Set only after the first instantiation has succeeded in world().
World* gWorld = nullptr;

// TMZ_FUZZ_TRACE=1 prints every call, to turn a crash input into a plain reproducer.
const bool gTrace = std::getenv("TMZ_FUZZ_TRACE") != nullptr;

// Every plugMain call goes through here, so that a trace lists each call in order with its raw
// input and result.
FFMixed call(uint32_t code, FFMixed input, void* instance) {
    const FFMixed r = plugMain(code, input, instance);
    if (gTrace)
        std::fprintf(stderr, "plugMain(%u, %#llx, %s) -> %#llx\n", code,
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(input.PointerValue)),
                     instance == nullptr ? "null" : (gWorld != nullptr && instance == gWorld->instance ? "instance" : "other"),
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(r.PointerValue)));
    return r;
}
// fromUInt and fromPointer pack a value or a pointer into the FFMixed argument.
FFMixed callU(uint32_t code, uint32_t value, void* instance) { return call(code, ffgl::fromUInt(value), instance); }
FFMixed callP(uint32_t code, const void* p, void* instance) { return call(code, ffgl::fromPointer(p), instance); }

// Errors are ignored: a file that fails to copy is simply absent for the plugin.
void copyFile(const fs::path& from, const fs::path& to) {
    std::error_code ignored;
    fs::create_directories(to.parent_path(), ignored);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ignored);
}

// A two-frame 2x2 GIF: LZW codes written without compression (a clear code every two pixels).
std::vector<uint8_t> animatedGif() {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0,
                              0xff, 0x20, 0x10, 0x10, 0x40, 0xe0,  // palette: orange, green
                              0x21, 0xff, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                              3, 1, 0, 0, 0};
    // Each frame is a graphic control extension, an image descriptor and LZW data; frame 0 and
    // frame 1 swap the two palette indices, so the frames differ.
    for (int frame = 0; frame < 2; ++frame) {
        const uint8_t gce[] = {0x21, 0xf9, 4, 0, 5, 0, 0, 0};  // 50 ms
        g.insert(g.end(), gce, gce + sizeof gce);
        const uint8_t desc[] = {0x2c, 0, 0, 0, 0, 2, 0, 2, 0, 0};
        g.insert(g.end(), desc, desc + sizeof desc);
        g.push_back(2);  // minimum code size
        // Codes (3 bits): clear, p, p, clear, p, p, end.
        const uint32_t p = static_cast<uint32_t>(frame);
        // With a minimum code size of 2, code 4 is the clear code and 5 the end code, and codes
        // are 3 bits wide.
        const std::vector<uint8_t> data = tmztest::packCodes({4, p, p, 4, 1 - p, 1 - p, 5}, 3);
        // The data goes out as one sub-block with its length in front, and the zero after it ends
        // the block list.
        g.push_back(static_cast<uint8_t>(data.size()));
        g.insert(g.end(), data.begin(), data.end());
        g.push_back(0);
    }
    // The GIF trailer byte ends the file.
    g.push_back(0x3b);
    return g;
}

// Documents with one advanced output setup (live file and preset), and a few pictures.
void makeFiles(World& w) {
    // mkdtemp replaces the XXXXXX in place, which the writable std::string buffer allows.
    std::string pattern = (fs::temp_directory_path() / "tmz-plugin-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) finding("cannot make a temporary folder");
    w.root = pattern;
    const fs::path docs = fs::path(w.root) / "Documents";
    // The setups go into the first host folder under this Documents folder, and the environment
    // variable named by kDocumentsVariable is then pointed at it.
    const fs::path arena = docs / ffgl::kHostAppFolders[0];
    copyFile(fs::path(TMZ_FUZZ_SETUPS) / "advanced-output-live-pointer.xml", arena / ffgl::kLiveSetupFile);
    copyFile(fs::path(TMZ_FUZZ_SETUPS) / "advanced-output-preset.xml",
             arena / ffgl::kSetupPresetsFolder / "Stage Left.xml");
    ::setenv(ffgl::kDocumentsVariable, docs.c_str(), 1);

    const fs::path images = fs::path(w.root) / "images";
    // Each copied picture also becomes a text pickText can send to a file parameter.
    for (const char* name : {"sample.png", "sample.jpg", "palette.gif", "sample.bmp", "sample.tga"}) {
        copyFile(fs::path(TMZ_FUZZ_IMAGES) / name, images / name);
        w.paths.push_back((images / name).string());
    }
    const std::vector<uint8_t> gif = animatedGif();
    std::ofstream((images / "two-frames.gif").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    w.paths.push_back((images / "two-frames.gif").string());
    w.paths.push_back("  " + (images / "sample.png").string() + " \t");  // padded as a host may send
    // This file is never created.
    w.paths.push_back((images / "missing.png").string());
    w.paths.push_back(images.string());  // a folder
    w.paths.push_back("");
}

// Starts at -1 so that a query GL rejects, leaving v untouched, fails the checks that expect 0.
GLint getInt(GLenum name) {
    GLint v = -1;
    glGetIntegerv(name, &v);
    return v;
}

// What the host must get back: its framebuffer (when it named a real one), no program, no blend,
// unit 0 active, units 0..7 empty, no vertex array.
void checkState(const char* after, bool checkFbo, GLuint expectedFbo) {
    char what[160];
    auto fail = [&](const char* state) {
        std::snprintf(what, sizeof what, "GL state not reset after %s: %s", after, state);
        finding(what);
    };
    // Each check compares against the GL default state, which the plugin must restore before
    // returning to the host.
    if (getInt(GL_CURRENT_PROGRAM) != 0) fail("program");
    if (glIsEnabled(GL_BLEND)) fail("blend enabled");
    if (glIsEnabled(GL_CLIP_DISTANCE0) || glIsEnabled(GL_CLIP_DISTANCE1)) fail("clip distance enabled");
    if (glIsEnabled(GL_SCISSOR_TEST)) fail("scissor test enabled");
    if (getInt(GL_BLEND_SRC_RGB) != GL_ONE || getInt(GL_BLEND_DST_RGB) != GL_ZERO ||
        getInt(GL_BLEND_SRC_ALPHA) != GL_ONE || getInt(GL_BLEND_DST_ALPHA) != GL_ZERO)
        fail("blend function");
    if (getInt(GL_BLEND_EQUATION_RGB) != GL_FUNC_ADD || getInt(GL_BLEND_EQUATION_ALPHA) != GL_FUNC_ADD)
        fail("blend equation");
    if (getInt(GL_ACTIVE_TEXTURE) != GL_TEXTURE0) fail("active texture unit");
    // Each unit is selected to read its binding and unit 0 is selected again at once, so the
    // active unit stays 0 for later checks and calls.
    for (int unit = 0; unit < kCheckedUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        const GLint bound = getInt(GL_TEXTURE_BINDING_2D);
        glActiveTexture(GL_TEXTURE0);
        if (bound != 0) fail("texture unit bound");
    }
    if (getInt(GL_VERTEX_ARRAY_BINDING) != 0) fail("vertex array");
    if (getInt(GL_ARRAY_BUFFER_BINDING) != 0) fail("array buffer");
    // Only checked when the frame named a framebuffer that exists; otherwise the binding is not
    // compared.
    if (checkFbo && static_cast<GLuint>(getInt(GL_DRAW_FRAMEBUFFER_BINDING)) != expectedFbo) fail("framebuffer");
    // Drains errors raised by the plugin or by these queries, so they do not count against the
    // next well-formed frame.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Creates and at once deletes one object of each kind; the names returned are the ones the driver
// would give out next.
NameMarks nextNames() {
    NameMarks m;
    m.program = glCreateProgram();  // shaders and programs share one name space
    glDeleteProgram(m.program);
    glGenTextures(1, &m.texture);
    glDeleteTextures(1, &m.texture);
    glGenBuffers(1, &m.buffer);
    glDeleteBuffers(1, &m.buffer);
    glGenVertexArrays(1, &m.vertexArray);
    glDeleteVertexArrays(1, &m.vertexArray);
    glGenFramebuffers(1, &m.framebuffer);
    glDeleteFramebuffers(1, &m.framebuffer);
    return m;
}

// An instance that is gone (or never started) keeps no GL object: programs compiled per
// instance and textures per picture would otherwise pile up in the host's context.
void checkNamesFreed(const NameMarks& before, const char* after) {
    // Any name between the earlier mark and now that is still live was left behind; with texture
    // marks 5 and 8, names 5, 6 and 7 are tested.
    const NameMarks now = nextNames();
    char what[160];
    auto check = [&](GLuint from, GLuint to, const char* kind, auto isLive) {
        for (GLuint name = from; name < to; ++name) {
            if (isLive(name)) {
                std::snprintf(what, sizeof what, "%s %u still there after %s", kind, name, after);
                finding(what);
            }
        }
    };
    check(before.program, now.program, "program or shader",
          [](GLuint n) { return glIsProgram(n) == GL_TRUE || glIsShader(n) == GL_TRUE; });
    check(before.texture, now.texture, "texture", [](GLuint n) { return glIsTexture(n) == GL_TRUE; });
    check(before.buffer, now.buffer, "buffer", [](GLuint n) { return glIsBuffer(n) == GL_TRUE; });
    check(before.vertexArray, now.vertexArray, "vertex array", [](GLuint n) { return glIsVertexArray(n) == GL_TRUE; });
    check(before.framebuffer, now.framebuffer, "framebuffer", [](GLuint n) { return glIsFramebuffer(n) == GL_TRUE; });
}

// GLsizei is a signed int, so a width or height above its maximum cannot reach glViewport
// unchanged; the comparison is done in uint32_t.
bool sizesFit(const ffgl::Viewport& vp) {
    const uint32_t most = static_cast<uint32_t>(std::numeric_limits<GLsizei>::max());
    return vp.width <= most && vp.height <= most;
}

void* instantiate(World& w, const ffgl::Viewport& vp) {
    // The host's framebuffer is bound while the plugin instantiates, as a host would have it.
    glBindFramebuffer(GL_FRAMEBUFFER, w.targetFbo);
    const NameMarks marks = nextNames();
    const FFMixed r = callP(ffgl::kInstantiateGL, &vp, nullptr);
    checkState("instantiation", false, 0);
    // A failure is either kFail or a null instance; even a failed instantiation must free every GL
    // name it took.
    if (r.UIntValue == ffgl::kFail || r.PointerValue == nullptr) {
        checkNamesFreed(marks, "a failed instantiation");
        return nullptr;
    }
    // Marks are kept only for a live instance, for deinstantiate to check against.
    w.marks = marks;
    w.sizesFit = sizesFit(vp);
    return r.PointerValue;
}

void deinstantiate(World& w) {
    if (w.instance == nullptr) return;
    // The instance is cleared before the checks, so operations after a finding-free return skip
    // it, and its GL names are then checked against the marks from its creation.
    if (callU(ffgl::kDeinstantiateGL, 0, w.instance).UIntValue != ffgl::kSuccess) finding("deinstantiate failed");
    w.instance = nullptr;
    checkState("deinstantiation", false, 0);
    checkNamesFreed(w.marks, "deinstantiation");
}

World& world() {
    if (gWorld != nullptr) return *gWorld;
    auto* w = new World;
    std::string error;
    w->context = tmzhost::GlContext::create(error);
    if (!w->context) {
        std::fprintf(stderr, "plugin_fuzz: no GL context: %s\n", error.c_str());
        std::abort();
    }
    makeFiles(*w);

    // The host's output: a 64x36 RGBA8 texture attached to the target framebuffer.
    glGenTextures(1, &w->targetTexture);
    glBindTexture(GL_TEXTURE_2D, w->targetTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &w->targetFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, w->targetFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, w->targetTexture, 0);

    // The host's video: 60x30 inside a 64x32 texture, as hosts pad to hardware sizes.
    std::vector<uint8_t> pixels(64 * 32 * 4);
    // i * 37 truncated to a byte gives every pixel varied values.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37u);
    glGenTextures(1, &w->inputTexture);
    glBindTexture(GL_TEXTURE_2D, w->inputTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // A linear min filter makes the single-level texture complete; the default filter would need
    // mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    // 60x30 of content inside a 64x32 hardware texture.
    w->input = {60, 30, 64, 32, w->inputTexture};

    SetLogCallback(countLog);
    // At exit the log count is printed and the temporary folder removed.
    std::atexit([] {
        std::fprintf(stderr, "plugin_fuzz: %llu host log lines\n",
                     static_cast<unsigned long long>(gLogLines.load()));
        std::error_code ignored;
        if (gWorld != nullptr) fs::remove_all(gWorld->root, ignored);
    });
    // Initialisation comes before the global queries that fill paramCount and types.
    if (callU(ffgl::kInitialiseV2, 0, nullptr).UIntValue != ffgl::kSuccess) finding("initialise failed");
    w->paramCount = callU(ffgl::kGetNumParameters, 0, nullptr).UIntValue;
    // Parameter types are read once; textual() and pickIndex rely on this cached list.
    for (uint32_t i = 0; i < w->paramCount; ++i) w->types.push_back(callU(ffgl::kGetParameterType, i, nullptr).UIntValue);
    w->instance = instantiate(*w, w->viewport);
    if (w->instance == nullptr) finding("first instantiation failed");
    gWorld = w;
    return *w;
}

// Indices past the cached list count as non-textual.
bool textual(const World& w, uint32_t index) {
    return index < w.types.size() && (w.types[index] == ffgl::kTypeText || w.types[index] == ffgl::kTypeFile);
}

// A byte picks the kind: 0..199 a valid index (the byte itself when there are no parameters),
// 200..229 up to 29 past the end, 230..239 near UINT32_MAX, 240..255 any value; with 10
// parameters, 205 gives 15.
uint32_t pickIndex(FuzzedDataProvider& in, const World& w) {
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    if (how < 200) return w.paramCount == 0 ? how : how % w.paramCount;
    if (how < 230) return w.paramCount + (how - 200u);
    if (how < 240) return std::numeric_limits<uint32_t>::max() - (how - 230u);
    return in.ConsumeIntegral<uint32_t>();
}

// The low four bits choose among edge values, raw bit patterns, small integers and an ordinary
// range, so each case has a fixed share.
float pickFloat(FuzzedDataProvider& in) {
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    switch (how % 16) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return 1e30f;
        case 4: return -1e30f;
        case 5: return std::numeric_limits<float>::max();
        case 6: return std::numeric_limits<float>::denorm_min();
        case 7: return -0.0f;
        case 8: {
            const uint32_t bits = in.ConsumeIntegral<uint32_t>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        case 9:
        // Small integers hit option and switch values, including ones just outside their range.
        case 10: return static_cast<float>(in.ConsumeIntegralInRange<int>(-2, 8));  // options and switches
        default: return in.ConsumeFloatingPointInRange<float>(-800.0f, 800.0f);
    }
}

// A text as the host hands it over: null, a real path, or fuzz bytes (any encoding) up to 8 KiB.
struct Text {
    // The null flag keeps a null text apart from an empty one.
    std::string storage;
    bool null = false;
    const char* get() const { return null ? nullptr : storage.c_str(); }
};

Text pickText(FuzzedDataProvider& in, const World& w) {
    Text t;
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    // 0..15 null, 16..95 a host-like path, 96..103 'x' runs of 8192 plus 0 to 7000 characters, the
    // rest fuzz bytes up to 8192; byte 100 gives 12192 characters.
    if (how < 16) {
        t.null = true;
    } else if (how < 96) {
        t.storage = w.paths[how % w.paths.size()];
    } else if (how < 104) {
        t.storage.assign(kMaxText + (how - 96u) * 1000u, 'x');  // past the limit
    } else {
        t.storage = in.ConsumeRandomLengthString(kMaxText);
    }
    return t;
}

// A null string is a finding only where mayBeNull is false.
void checkString(FFMixed r, const char* what, bool mayBeNull) {
    const auto* s = static_cast<const char*>(r.PointerValue);
    if (s == nullptr) {
        if (!mayBeNull) finding(what);
        return;
    }
    if (std::strlen(s) > 64 * 1024) finding(what);  // reads the whole string under ASan
}

void* pickInstanceForGlobal(FuzzedDataProvider& in, World& w) {
    // &bogus is a non-null pointer that is not an instance.
    static int bogus = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: return nullptr;
        case 1: return w.instance;
        default: return &bogus;  // a global code ignores the instance
    }
}

// Frame: a real target and input unless the input chooses wrong counts, null arrays or entries,
// odd texture sizes, or a host framebuffer that is 0 or does not exist.
void frame(FuzzedDataProvider& in, World& w) {
    if (w.instance == nullptr) return;
    // By default the record names one input out of two valid entries, with the real host
    // framebuffer; the shape bits below each break one part.
    ffgl::TextureStruct odd = w.input;
    ffgl::TextureStruct* list[4] = {&w.input, &w.input, nullptr, nullptr};
    ffgl::ProcessOpenGLStruct rec{1, list, w.targetFbo};
    const uint8_t shape = in.ConsumeIntegral<uint8_t>();
    // Counts include ones past the four-entry list and 0xFFFFFFFF.
    if (shape & 0x01) {
        const uint32_t counts[] = {0, 1, 2, 4, 0xFFFFFFFFu, 1000};
        rec.numInputTextures = counts[in.ConsumeIntegralInRange<size_t>(0, 5)];
    }
    if (shape & 0x02) rec.inputTextures = nullptr;
    if (shape & 0x04) list[0] = nullptr;
    if (shape & 0x08) {
        // A random value shifted by 0 to 31 spreads sizes over every magnitude, from zero to four
        // billion.
        odd.Width = in.ConsumeIntegral<uint32_t>() >> in.ConsumeIntegralInRange<int>(0, 31);
        odd.Height = in.ConsumeIntegral<uint32_t>() >> in.ConsumeIntegralInRange<int>(0, 31);
        odd.HardwareWidth = in.ConsumeIntegral<uint32_t>() >> in.ConsumeIntegralInRange<int>(0, 31);
        odd.HardwareHeight = in.ConsumeIntegral<uint32_t>() >> in.ConsumeIntegralInRange<int>(0, 31);
        // Handles: the real input, 0, a name never created here, or the target texture the frame
        // draws into.
        const GLuint handles[] = {w.inputTexture, 0, 424242u, w.targetTexture};
        odd.Handle = handles[in.ConsumeIntegralInRange<size_t>(0, 3)];
        list[0] = &odd;
    }
    bool realFbo = true;
    // Bit 0x10 names framebuffer 0, which exists; 0x20 names one that does not, so the real target
    // stays bound.
    if (shape & 0x10) {
        rec.HostFBO = 0;
    } else if (shape & 0x20) {
        rec.HostFBO = 31337u;
        realFbo = false;
    }
    if (gTrace)
        std::fprintf(stderr, "frame: inputs %u, array %s, [0] %s %ux%u in %ux%u handle %u, fbo %u%s\n",
                     rec.numInputTextures, rec.inputTextures ? "set" : "null", list[0] ? "set" : "null",
                     list[0] ? list[0]->Width : 0, list[0] ? list[0]->Height : 0, list[0] ? list[0]->HardwareWidth : 0,
                     list[0] ? list[0]->HardwareHeight : 0, list[0] ? list[0]->Handle : 0, rec.HostFBO,
                     (shape & 0x40) ? ", null record" : "");
    // A host binds the framebuffer it names; a name that does not exist is the host's slip.
    glBindFramebuffer(GL_FRAMEBUFFER, realFbo ? rec.HostFBO : w.targetFbo);
    // The viewport is reset and errors drained, so the check after the frame sees only what the
    // plugin raised.
    glViewport(0, 0, kWidth, kHeight);
    while (glGetError() != GL_NO_ERROR) {
    }
    // Bit 0x40 sends no record at all.
    callP(ffgl::kProcessOpenGL, (shape & 0x40) ? nullptr : &rec, w.instance);
    // A host presents each frame. Unflushed, llvmpipe keeps adding frames to one scene until it
    // holds 36 MiB, and the scene keeps the compiled shaders of every instance deleted meanwhile
    // alive: up to a few hundred MiB that come and go with no bearing on the module.
    glFlush();
    // A frame as a careful host sends it must not leave a GL error behind.
    const bool wellFormed = (shape & 0x7e) == 0 && rec.numInputTextures >= 1 && rec.numInputTextures <= 2;
    // Well formed means bits 1 to 6 all clear and a count of 1 or 2; shape 0x01 drawing count 2
    // qualifies, 0x03 does not, and a viewport too large for glViewport also skips the check.
    if (wellFormed && w.sizesFit) {
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            char what[64];
            std::snprintf(what, sizeof what, "GL error %#x after a well-formed frame", error);
            finding(what);
        }
    }
    // The binding is checked only against a framebuffer that exists.
    checkState("a frame", realFbo, rec.HostFBO);
}

void setText(FuzzedDataProvider& in, World& w) {
    if (w.instance == nullptr) return;
    uint32_t index = pickIndex(in, w);
    if (in.ConsumeBool()) {  // mostly aim at the text and file parameters
        std::vector<uint32_t> texts;
        for (uint32_t i = 0; i < w.paramCount; ++i)
            if (textual(w, i)) texts.push_back(i);
        // The picked index is reused modulo the textual parameters; with 3 of them, 7 selects
        // texts[1].
        if (!texts.empty()) index = texts[index % texts.size()];
    }
    const Text t = pickText(in, w);
    ffgl::SetParameterStruct set{index, ffgl::fromPointer(t.get())};
    const uint32_t r = callP(ffgl::kSetParameter, &set, w.instance).UIntValue;
    if (!textual(w, index)) return;  // a float parameter read the pointer's low bits as a float
    if (r != ffgl::kSuccess) finding("a text set on a text parameter failed");
    const FFMixed back = callU(ffgl::kGetParameter, index, w.instance);
    const auto* s = static_cast<const char*>(back.PointerValue);
    if (s == nullptr) finding("a text parameter reads back as null");
    // A null text must read back as the empty string.
    const std::string sent = t.null ? std::string() : std::string(t.get());
    const std::string got(s);
    if (got.size() > kMaxText) finding("a text parameter holds more than 8 KiB");
    // What comes back must be a prefix of what was sent; a text of at most 8 KiB must come back
    // whole.
    if (sent.compare(0, got.size(), got) != 0) finding("a text parameter reads back other text");
    if (sent.size() <= kMaxText && got != sent) finding("a short text parameter reads back cut");
}

void setFloat(FuzzedDataProvider& in, World& w) {
    if (w.instance == nullptr) return;
    const uint32_t index = pickIndex(in, w);
    if (textual(w, index)) return;  // the host sends a pointer there, never float bits
    ffgl::SetParameterStruct set{index, ffgl::fromFloat(pickFloat(in))};
    // One call in 16 sends a null record.
    callP(ffgl::kSetParameter, in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &set, w.instance);
    // After any set, a valid index must still read and display without a null.
    if (index < w.paramCount) {
        callU(ffgl::kGetParameter, index, w.instance);
        checkString(callU(ffgl::kGetParameterDisplay, index, w.instance), "display of a parameter is null", false);
    }
}

void instanceQuery(FuzzedDataProvider& in, World& w) {
    if (w.instance == nullptr) return;
    const uint32_t index = pickIndex(in, w);
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
        case 0: checkString(callU(ffgl::kGetParameterDisplay, index, w.instance), "display is null", false); break;
        case 1: {
            const FFMixed r = callU(ffgl::kGetParameter, index, w.instance);
            if (textual(w, index)) checkString(r, "text parameter is null", false);
            break;
        }
        case 2: callU(ffgl::kGetInputStatus, index, w.instance); break;
        case 3: {
            // Scaled by a million half the time, to reach very large times.
            double seconds = static_cast<double>(pickFloat(in)) * (in.ConsumeBool() ? 1e6 : 1.0);
            callP(ffgl::kSetTime, in.ConsumeBool() ? nullptr : &seconds, w.instance);
            break;
        }
        case 4: callU(ffgl::kConnect, 0, w.instance); break;
        case 5: callU(ffgl::kDisconnect, 0, w.instance); break;
        case 6: {
            // The shift amount 0..32 is reduced mod 32, so 32 becomes 0 and the shift stays
            // defined.
            ffgl::Viewport vp{in.ConsumeIntegral<uint32_t>() >> in.ConsumeIntegralInRange<int>(0, 32) % 32,
                              in.ConsumeIntegral<uint32_t>() >> in.ConsumeIntegralInRange<int>(0, 32) % 32,
                              in.ConsumeIntegralInRange<uint32_t>(0, 4096), in.ConsumeIntegralInRange<uint32_t>(0, 4096)};
            if (in.ConsumeBool()) vp = {0, 0, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight)};
            if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {  // sizes no GL viewport takes
                vp.width = in.ConsumeIntegral<uint32_t>();
                vp.height = in.ConsumeIntegral<uint32_t>();
            }
            const bool null = in.ConsumeIntegralInRange<int>(0, 7) == 0;
            // sizesFit follows only a resize that succeeded with a real viewport.
            if (callP(ffgl::kResize, null ? nullptr : &vp, w.instance).UIntValue == ffgl::kSuccess && !null)
                w.sizesFit = sizesFit(vp);
            break;
        }
        case 7: {
            ffgl::BeatInfo beat{pickFloat(in), pickFloat(in)};
            callP(ffgl::kSetBeatInfo, in.ConsumeBool() ? nullptr : &beat, w.instance);
            break;
        }
        case 8: {
            const Text name = pickText(in, w);
            const Text version = pickText(in, w);
            ffgl::HostInfo host{name.get(), version.get()};
            callP(ffgl::kSetHostInfo, in.ConsumeBool() ? nullptr : &host, w.instance);
            break;
        }
        case 9: callU(ffgl::kSetSampleRate, in.ConsumeIntegral<uint32_t>(), w.instance); break;
        case 10: callU(ffgl::kEnablePluginCap, in.ConsumeIntegralInRange<uint32_t>(0, 20), w.instance); break;
        default: {
            ffgl::ParamEvent events[4] = {};
            // The event count going in is 0..4, matching the four-entry buffer or a null one.
            ffgl::ParamEventsQuery q{in.ConsumeIntegralInRange<uint32_t>(0, 4), in.ConsumeBool() ? nullptr : events};
            callP(ffgl::kGetParameterEvents, in.ConsumeBool() ? nullptr : &q, w.instance);
            // The count coming back must not pass the buffer it was given.
            if (q.numEvents > 4 && q.events != nullptr) finding("events count past the buffer");
            break;
        }
    }
}

void globalQuery(FuzzedDataProvider& in, World& w) {
    void* inst = pickInstanceForGlobal(in, w);
    const uint32_t index = pickIndex(in, w);
    // Element numbers run 0..12, or any value one time in 8.
    ffgl::ElementQuery element{index, in.ConsumeIntegralInRange<uint32_t>(0, 12)};
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) element.elementNumber = in.ConsumeIntegral<uint32_t>();
    const bool nullRecord = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    const void* elementPtr = nullRecord ? nullptr : &element;
    // Null stays null; any non-null choice becomes the live instance.
    void* either = inst == nullptr ? nullptr : w.instance;  // codes that may read the instance get a real one
    switch (in.ConsumeIntegralInRange<int>(0, 17)) {
        case 0: checkString(callU(ffgl::kGetParameterName, index, inst), "", true); break;
        case 1: {
            const FFMixed r = callU(ffgl::kGetParameterDefault, index, inst);
            if (textual(w, index)) checkString(r, "text default is null", false);
            break;
        }
        case 2: callU(ffgl::kGetParameterType, index, inst); break;
        case 3: callU(ffgl::kGetNumParameterElements, index, either); break;
        case 4: checkString(callP(ffgl::kGetParameterElementName, elementPtr, either), "", true); break;
        case 5: callP(ffgl::kGetParameterElementValue, elementPtr, either); break;
        case 6: {
            ffgl::RangeQuery q{index, 0, 0};
            callP(ffgl::kGetRange, nullRecord ? nullptr : &q, inst);
            break;
        }
        case 7: callU(ffgl::kGetNumFileParameterExtensions, index, inst); break;
        case 8: checkString(callP(ffgl::kGetFileParameterExtension, elementPtr, inst), "", true); break;
        case 9:
        case 10: {
            // The buffer is prefilled with '#' so that any byte written past maxToWrite shows.
            char buffer[64];
            std::memset(buffer, '#', sizeof buffer);
            ffgl::GetStringQuery q{index, {buffer, in.ConsumeIntegralInRange<uint32_t>(0, 63)}};
            if (in.ConsumeIntegralInRange<int>(0, 7) == 0) q.stringBuffer.address = nullptr;
            // Asks kGetParamGroup or the code right after it, with the same record.
            callP(ffgl::kGetParamGroup + static_cast<uint32_t>(in.ConsumeBool()), nullRecord ? nullptr : &q, inst);
            if (buffer[63] != '#') finding("a string copy wrote past maxToWrite");
            // With maxToWrite 10, bytes 0..9 may change but byte 10 must still be '#'.
            if (q.stringBuffer.address != nullptr && buffer[q.stringBuffer.maxToWrite] != '#')
                finding("a string copy wrote past maxToWrite");
            break;
        }
        case 11: callU(ffgl::kGetParameterUsage, index, inst); break;
        case 12: callU(ffgl::kGetParameterVisibility, index, either); break;
        case 13: callU(ffgl::kGetNumElementSeparators, index, inst); break;
        case 14: callP(ffgl::kGetSeparatorElementIndex, elementPtr, inst); break;
        case 15: callU(ffgl::kGetPluginCaps, in.ConsumeIntegralInRange<uint32_t>(0, 40), inst); break;
        case 16: {
            ffgl::Thumbnail thumb{0, 0, nullptr};
            callP(ffgl::kGetThumbnail, nullRecord ? nullptr : &thumb, inst);
            // A thumbnail query with no buffer must leave the size at zero.
            if (thumb.width != 0 || thumb.height != 0) finding("a thumbnail size without a buffer");
            break;
        }
        default: {
            const uint32_t codes[] = {ffgl::kGetInfo,        ffgl::kGetExtendedInfo,   ffgl::kGetPluginShortName,
                                      ffgl::kInitialiseV2,   ffgl::kInitialiseRetired, 3, 11, 12, 14,
                                      ffgl::kTmzFollowHostTime, ffgl::kTmzParameterPending};
            const uint32_t code = codes[in.ConsumeIntegralInRange<size_t>(0, std::size(codes) - 1)];
            // Our own two codes ask an instance: a real one or none, as a host sends them.
            const bool asksInstance = code == ffgl::kTmzFollowHostTime || code == ffgl::kTmzParameterPending;
            callU(code, index, asksInstance ? either : inst);
            break;
        }
    }
}

// Any code, with only what cannot be a wild pointer: codes that read a record get null.
void anyCode(FuzzedDataProvider& in, World& w) {
    // Mostly codes 0..60, one time in 16 any value.
    uint32_t code = in.ConsumeIntegralInRange<uint32_t>(0, 60);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) code = in.ConsumeIntegral<uint32_t>();
    if (code == ffgl::kDeinstantiateGL || code == ffgl::kDeinitialise) return;  // the lifecycle op does these
    // Codes in this list read a record through the input, so they get null, never a fuzzed number
    // used as a pointer.
    static const uint32_t kReadsRecord[] = {8, 17, 18, 20, 23, 35, 36, 37, 38, 39, 41, 42, 44, 46, 48, 50, 51};
    bool record = false;
    for (uint32_t c : kReadsRecord) record = record || c == code;
    const FFMixed input = record ? ffgl::fromPointer(nullptr) : ffgl::fromUInt(in.ConsumeIntegral<uint32_t>());
    void* inst = in.ConsumeBool() ? w.instance : nullptr;
    // Rebinds the host framebuffer, which an earlier frame may have left elsewhere.
    glBindFramebuffer(GL_FRAMEBUFFER, w.targetFbo);
    call(code, input, inst);
}

void lifecycle(FuzzedDataProvider& in, World& w, int& instantiations) {
    // At most one new instance per input, as kMaxInstantiations sets.
    if (instantiations >= kMaxInstantiations) return;
    ++instantiations;
    deinstantiate(w);
    // Half the time the module is deinitialised, and half of those left so, so instantiating an
    // uninitialised module is tried too.
    if (in.ConsumeBool()) {
        callU(ffgl::kDeinitialise, 0, nullptr);
        if (in.ConsumeBool()) callU(ffgl::kInitialiseV2, 0, nullptr);
    }
    ffgl::Viewport vp = w.viewport;
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        // Zero, 1x1, random up to 16384, or the default viewport; case 3 first sends a null
        // viewport.
        case 0: vp = {0, 0, 0, 0}; break;
        case 1: vp = {0, 0, 1, 1}; break;
        case 2: vp = {in.ConsumeIntegralInRange<uint32_t>(0, 64), in.ConsumeIntegralInRange<uint32_t>(0, 64),
                      in.ConsumeIntegralInRange<uint32_t>(0, 16384), in.ConsumeIntegralInRange<uint32_t>(0, 16384)};
            break;
        case 3: callP(ffgl::kInstantiateGL, nullptr, nullptr); break;  // refused: no viewport
        default: break;
    }
    // A failed instantiation leaves no instance, so instance operations skip until restoreDefaults
    // makes one.
    w.instance = instantiate(w, vp);
}

void logCallback(FuzzedDataProvider& in) {
    // A null callback is accepted and turns logging off.
    SetLogCallback(in.ConsumeBool() ? countLog : nullptr);
}

// Every input starts from a default instance, so an input replays the same calls.
void restoreDefaults(World& w) {
    SetLogCallback(countLog);
    if (w.instance == nullptr) {
        w.instance = instantiate(w, w.viewport);
        if (w.instance == nullptr) finding("instantiation with the host's viewport failed");
    }
    // Resizes back to the default viewport, which glViewport always takes.
    callP(ffgl::kResize, &w.viewport, w.instance);
    w.sizesFit = true;
    for (uint32_t i = 0; i < w.paramCount; ++i) {
        // The default comes back as a raw FFMixed and is sent unchanged, so text parameters get
        // back their default text pointer.
        const FFMixed def = callU(ffgl::kGetParameterDefault, i, nullptr);
        ffgl::SetParameterStruct set{i, def};
        if (callP(ffgl::kSetParameter, &set, w.instance).UIntValue != ffgl::kSuccess)
            finding("restoring a default failed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    restoreDefaults(w);
    FuzzedDataProvider in(data, size);
    int frames = 0;
    int instantiations = 0;
    // Runs until 48 operations or the data runs out.
    for (int op = 0; op < kMaxOps && in.remaining_bytes() > 0; ++op) {
        // Of 16 choices, 3 set floats, 2 set texts, 2 instance and 2 global queries, 1 any code, 1
        // lifecycle, 1 log callback and 4 frames, the frames capped at 6.
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
            case 0:
            case 1:
            case 2: setFloat(in, w); break;
            case 3:
            case 4: setText(in, w); break;
            case 5:
            case 6: instanceQuery(in, w); break;
            case 7:
            case 8: globalQuery(in, w); break;
            case 9: anyCode(in, w); break;
            case 10: lifecycle(in, w, instantiations); break;
            case 11: logCallback(in); break;
            default:
                if (frames < kMaxFrames) {
                    ++frames;
                    frame(in, w);
                }
                break;
        }
    }
    return 0;
}
