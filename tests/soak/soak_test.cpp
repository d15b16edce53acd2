// Both modules side by side in one host process, 8 instances of each rendering in turn at
// 1280 x 720, while a second thread produces hostile parameter changes (applied between frames on
// the render thread, as a host serialises calls per instance), a third rewrites the setup and
// picture files underneath, and instances come and go, some with a big load still queued.
//
// TMZ_SOAK_ROUNDS sets the churn rounds (one frame of every instance each), TMZ_SOAK_SEED the
// seed, TMZ_SOAK_REPORT a file the figures are also written to.
#include "tests/plugin/harness.h"
#include "tests/soak/churn.h"

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#ifndef TMZ_SOAK_DEFAULT_ROUNDS
#define TMZ_SOAK_DEFAULT_ROUNDS 200
#endif

using namespace tmztest;
using namespace tmzsoak;

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;
constexpr int kPerModule = 8;
constexpr int kSlots = 2 * kPerModule;
constexpr double kWindowMs = 1500.0;  // how long after a change a slow frame is put down to it
constexpr double kBusyCallMs = 50.0;  // a call this long, mostly on the CPU, after parameter changes
constexpr int kSteadyRounds = 6;  // the baseline: the same instances, nothing changing
// Changes the second thread may make per frame: the churn keeps pace with the frames, so a slow
// machine or a sanitizer build does the same work per round as a fast one, only later.
constexpr long kChangesPerFrame = 8;

// ---- Log lines, counted per module by the callback each module was given.

std::string pathKey(const std::string& path) { return path.substr(0, 600); }

struct LogTally {
    std::mutex mutex;
    uint64_t lines = 0;
    uint64_t imageFailures = 0;
    std::map<std::string, uint64_t> failuresByPath;
    std::vector<std::string> others;

    void add(const char* line) {
        std::lock_guard<std::mutex> lock(mutex);
        ++lines;
        const std::string text = line != nullptr ? line : "";
        const std::string marker = "cannot load image '";
        const size_t at = text.find(marker);
        if (at == std::string::npos) {
            if (others.size() < 20) others.push_back(text.substr(0, 300));
            return;
        }
        ++imageFailures;
        const size_t start = at + marker.size();
        const size_t end = text.rfind("': ");
        ++failuresByPath[pathKey(text.substr(start, end == std::string::npos || end < start ? std::string::npos : end - start))];
    }
};

LogTally gLogs[2];
void logFx(const char* line) { gLogs[0].add(line); }
void logSrc(const char* line) { gLogs[1].add(line); }

// ---- The parameters of a module, as a host lists them.

struct Param {
    uint32_t index;
    uint32_t type;
    std::string name;
    int options;
};

std::vector<Param> listParams(const tmzhost::Module& module) {
    std::vector<Param> out;
    const uint32_t count = module.plugMain(ffgl::kGetNumParameters, 0u).UIntValue;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* name = static_cast<const char*>(module.plugMain(ffgl::kGetParameterName, i).PointerValue);
        const uint32_t type = module.plugMain(ffgl::kGetParameterType, i).UIntValue;
        const int options = type == ffgl::kTypeOption
                                ? int(module.plugMain(ffgl::kGetNumParameterElements, i).UIntValue)
                                : 2;
        out.push_back({i, type, name != nullptr ? name : "", options});
    }
    return out;
}

// ---- The second thread's changes, handed to the render thread through a queue.

struct Change {
    enum Kind { Float, Text, Recreate, BigThenDestroy } kind = Float;
    int slot = 0;
    uint32_t param = 0;
    float value = 0.0f;
    std::string text;
};

class Producer {
public:
    Producer(const std::vector<Param>* params, const Pictures& pictures, unsigned seed)
        : params_{params[0], params[1]}, pictures_(pictures), rng_(seed) {}
    void start() {
        loop_.start([this] { run(); });
    }
    void stop() { loop_.stop(); }
    void takeAll(std::vector<Change>& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& c : queue_) out.push_back(std::move(c));
        queue_.clear();
    }
    // Lets the thread make `count` more changes.
    void allow(long count) { allowed_ += count; }
    std::atomic<uint64_t> produced{0};

private:
    void run() {
        while (loop_.running()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200 + rng_() % 1000));
            if (long(produced.load()) >= allowed_.load()) continue;
            Change c = make();
            // Sizes multiply into fill: at their limits (64 tiles, 24 rows, scale 6) a software
            // rasteriser needs seconds per frame, so most such values are followed by a plain one.
            const auto& params = params_[c.slot < kPerModule ? 0 : 1];
            Change back;
            const bool costly = c.kind == Change::Float && isCostly(params, c.param) && rng_() % 10 != 0;
            if (costly) back = Change{Change::Float, c.slot, c.param, 1.0f, {}};
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.size() < 2000) {
                queue_.push_back(std::move(c));
                if (costly) queue_.push_back(std::move(back));
                ++produced;
            }
        }
    }

    static bool isCostly(const std::vector<Param>& params, uint32_t index) {
        static const char* names[] = {"Tiles", "Rows", "Scale", "Scale X", "Scale Y", "Pop Scale"};
        for (const Param& p : params)
            if (p.index == index)
                for (const char* n : names)
                    if (p.name == n || p.name.find("L Size") != std::string::npos) return true;
        return false;
    }

    Change make() {
        Change c;
        c.slot = int(rng_() % kSlots);
        const uint32_t roll = rng_() % 1000;
        if (roll < 8) {
            c.kind = Change::Recreate;
            return c;
        }
        if (roll < 14) {
            c.kind = Change::BigThenDestroy;
            return c;
        }
        const auto& params = params_[c.slot < kPerModule ? 0 : 1];
        const Param& p = params[rng_() % params.size()];
        c.param = p.index;
        switch (p.type) {
            case ffgl::kTypeFile:
                c.kind = Change::Text;
                c.text = pictures_.pick(rng_);
                break;
            case ffgl::kTypeText:
                c.kind = Change::Text;
                c.text = hostileText(rng_);
                break;
            case ffgl::kTypeOption:
            case ffgl::kTypeBoolean:
            case ffgl::kTypeEvent:
                c.value = hostileIndex(rng_, p.options);
                break;
            default:
                c.value = hostileFloat(rng_);
                break;
        }
        return c;
    }

    std::vector<Param> params_[2];
    const Pictures& pictures_;
    std::mt19937 rng_;
    std::atomic<long> allowed_{0};
    std::mutex mutex_;
    std::deque<Change> queue_;
    LoopThread loop_;
};

// ---- The GL state a frame must hand back.

std::string glStateFault(GLuint fbo) {
    std::ostringstream out;
    GLint v = -1;
    if (glIsEnabled(GL_BLEND)) out << "blend on; ";
    if (glIsEnabled(GL_CLIP_DISTANCE0) || glIsEnabled(GL_CLIP_DISTANCE1)) out << "clip distance on; ";
    if (glIsEnabled(GL_SCISSOR_TEST)) out << "scissor on; ";
    const std::pair<GLenum, GLint> blend[] = {{GL_BLEND_SRC_RGB, GL_ONE}, {GL_BLEND_DST_RGB, GL_ZERO},
                                              {GL_BLEND_SRC_ALPHA, GL_ONE}, {GL_BLEND_DST_ALPHA, GL_ZERO}};
    for (const auto& [name, want] : blend) {
        glGetIntegerv(name, &v);
        if (v != want) out << "blend func " << std::hex << name << "=" << v << std::dec << "; ";
    }
    glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    if (v != 0) out << "program " << v << "; ";
    glGetIntegerv(GL_ACTIVE_TEXTURE, &v);
    if (v != GL_TEXTURE0) out << "active unit " << (v - GL_TEXTURE0) << "; ";
    for (int unit = 7; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
        if (v != 0) out << "unit " << unit << " texture " << v << "; ";
    }
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &v);
    if (v != 0) out << "vertex array " << v << "; ";
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
    if (GLuint(v) != fbo) out << "framebuffer " << v << " not " << fbo << "; ";
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[0] != 0 || vp[1] != 0 || vp[2] != kW || vp[3] != kH)
        out << "viewport " << vp[0] << "," << vp[1] << "," << vp[2] << "," << vp[3] << "; ";
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) out << "GL error " << std::hex << error << std::dec << "; ";
    return out.str();
}

// ---- One frame's record and what may explain a slow one.

enum Cause : uint8_t {
    kNewInstance = 1,      // the instance's first frames
    kImageHere = 2,        // this instance's file parameter changed lately: decode, band upload
    kSetupChange = 4,      // a setup file changed lately and this instance draws Each Slice
    kParamsApplied = 8,    // changes were applied to this instance just before the frame
    kImageElsewhere = 16,  // another instance of the module changed a picture lately (worker busy)
    kDoomed = 32,          // the one frame of an instance about to be destroyed with a big load queued
};

// Per frame: the whole frame up to the end of its GL work (wall), the plugMain call alone (call:
// what a host's render thread waits for; with llvmpipe the rasterising mostly happens in the
// glFinish after it) and the render thread's CPU time during the call.
struct Frames {
    std::vector<float> wallMs, callMs, cpuMs;
    std::vector<uint8_t> causes, slot;
    size_t count = 0;
    explicit Frames(size_t capacity)
        : wallMs(capacity), callMs(capacity), cpuMs(capacity), causes(capacity), slot(capacity) {}
    void add(float wall, float call, float cpu, uint8_t c, int s) {
        if (count == wallMs.size()) return;
        wallMs[count] = wall;
        callMs[count] = call;
        cpuMs[count] = cpu;
        causes[count] = c;
        slot[count] = uint8_t(s);
        ++count;
    }
    std::vector<float> times(uint8_t mustHave, uint8_t mustLack,
                             std::vector<float> Frames::*which = &Frames::wallMs) const {
        std::vector<float> out;
        for (size_t i = 0; i < count; ++i)
            if ((causes[i] & mustHave) == mustHave && (causes[i] & mustLack) == 0) out.push_back((this->*which)[i]);
        return out;
    }
};

int roundClamp(float v, int lo, int hi) { return int(std::lround(std::clamp(double(v), double(lo), double(hi)))); }

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const size_t a = text.find_first_not_of(space);
    if (a == std::string::npos) return "";
    return text.substr(a, text.find_last_not_of(space) - a + 1);
}

// ---- The rig: modules, targets, instances and the bookkeeping of what was asked of them.

struct Slot {
    std::unique_ptr<Instance> inst;
    int frames = 0;
    bool eachSlice = false;
    std::map<uint32_t, std::string> files;  // what each file parameter now holds, trimmed
    Clock::time_point imageChanged{};
    bool applied = false;
    std::set<uint32_t> changed;  // parameters set since the last frame
};

class Soak {
public:
    Soak()
        : root_(fs::temp_directory_path() /
                ("tmz-soak-" + std::to_string(Clock::now().time_since_epoch().count()))),
          pictures_(root_ / "pictures"),
          frames_(0) {
        documents_ = root_ / "Documents";
        std::mt19937 rng(11);
        writeSetups(documents_, rng);
        setEnvironment("TMZ_DOCUMENTS", documents_.string());
        glContext();
        modules_[0] = loadModule(builds()[0]);
        modules_[1] = loadModule(builds()[1]);
        modules_[0]->setLogCallback(&logFx);
        modules_[1]->setLogCallback(&logSrc);
        for (int m = 0; m < 2; ++m) {
            params_[m] = listParams(*modules_[m]);
            for (const Param& p : params_[m]) {
                if (p.name == "Area") area_[m] = p.index;
                if (p.type == ffgl::kTypeFile) fileParams_[m].push_back(p.index);
            }
        }
        targets_[0] = std::make_unique<Target>(kW, kH);
        targets_[1] = std::make_unique<Target>(kW, kH);
        input_ = std::make_unique<InputTexture>(kW, kH, kW, kH, [](int x, int y, bool) {
            return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
        });
        inputs_[0] = &input_->record;
        for (int s = 0; s < kSlots; ++s) create(s);
    }
    ~Soak() {
        for (auto& slot : slots_) slot.inst.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static int moduleOf(int s) { return s < kPerModule ? 0 : 1; }
    std::string paramName(int m, uint32_t index) const {
        for (const Param& p : params_[m])
            if (p.index == index) return p.name;
        return "#" + std::to_string(index);
    }

    void create(int s) {
        Slot& slot = slots_[size_t(s)];
        slot.inst.reset();
        slot = Slot{};
        slot.inst = std::make_unique<Instance>(*modules_[moduleOf(s)], uint32_t(kW), uint32_t(kH));
        ++created_;
        if (!slot.inst->ok()) {
            ++failedCreates_;
            return;
        }
        // A look worth drawing: pictures in the slots, every second one per slice.
        const auto& files = fileParams_[moduleOf(s)];
        for (size_t i = 0; i < files.size(); ++i)
            setText(s, files[i], pictures_.good[(size_t(s) + i) % pictures_.good.size()]);
        if (s % 2 == 1) setFloat(s, area_[moduleOf(s)], 1.0f);
    }

    void setFloat(int s, uint32_t param, float value) {
        Slot& slot = slots_[size_t(s)];
        if (!slot.inst || !slot.inst->ok()) return;
        const uint32_t answer = slot.inst->setFloat(param, value);
        if (answer != 0) ++refusedSets_;
        if (answer == 0 && param == area_[moduleOf(s)]) slot.eachSlice = roundClamp(value, 0, 1) == 1;
        slot.applied = true;
        slot.changed.insert(param);
    }

    void setText(int s, uint32_t param, const std::string& text) {
        Slot& slot = slots_[size_t(s)];
        if (!slot.inst || !slot.inst->ok()) return;
        if (slot.inst->setText(param, text.c_str()) != 0) ++refusedSets_;
        slot.applied = true;
        slot.changed.insert(param);
        auto it = slot.files.find(param);
        const bool isFile = std::find(fileParams_[moduleOf(s)].begin(), fileParams_[moduleOf(s)].end(), param) !=
                            fileParams_[moduleOf(s)].end();
        if (!isFile) return;
        const std::string now = trimmed(text.substr(0, 8192));
        const std::string before = it == slot.files.end() ? std::string() : it->second;
        if (now == before) return;
        slot.files[param] = now;
        slot.imageChanged = Clock::now();
        moduleImageChanged_[moduleOf(s)] = slot.imageChanged;
        if (!now.empty()) ++pathChanges_[moduleOf(s)][pathKey(now)];
    }

    void apply(const Change& c) {
        switch (c.kind) {
            case Change::Float: setFloat(c.slot, c.param, c.value); break;
            case Change::Text: setText(c.slot, c.param, c.text); break;
            case Change::Recreate: create(c.slot); break;
            case Change::BigThenDestroy: {
                // The load is posted during the frame; the instance dies with it still queued.
                setText(c.slot, fileParams_[moduleOf(c.slot)][0], pictures_.big);
                frame(c.slot, kDoomed);
                create(c.slot);
                ++doomed_;
                break;
            }
        }
    }

    // One frame of one instance, timed to the end of its GL work, then the state checked.
    void frame(int s, uint8_t extra = 0) {
        Slot& slot = slots_[size_t(s)];
        if (!slot.inst || !slot.inst->ok()) return;
        const int m = moduleOf(s);
        const Target& target = *targets_[m];
        ffgl::ProcessOpenGLStruct record{m == 0 ? 1u : 0u, m == 0 ? inputs_ : nullptr, target.fbo};
        // A host leaves its own state behind now and then; the frame must not care.
        if (frameNumber_ % 7 == 3) {
            glEnable(GL_BLEND);
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, input_->id);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        glViewport(0, 0, kW, kH);
        const auto now = Clock::now();
        uint8_t causes = extra;
        if (slot.frames < 2) causes |= kNewInstance;
        if (msBetween(slot.imageChanged, now) < kWindowMs) causes |= kImageHere;
        else if (msBetween(moduleImageChanged_[m], now) < kWindowMs) causes |= kImageElsewhere;
        if (slot.eachSlice && churn_ != nullptr &&
            msBetween(Clock::time_point(Clock::duration(churn_->lastSetupChange())), now) < kWindowMs)
            causes |= kSetupChange;
        if (slot.applied) causes |= kParamsApplied;
        slot.applied = false;

        const double cpu0 = threadCpuMs();
        const auto t0 = Clock::now();
        const uint32_t answer = slot.inst->process(record);
        const auto called = Clock::now();
        const double cpu1 = threadCpuMs();
        glFinish();
        const auto t1 = Clock::now();
        if (answer != 0) ++failedFrames_;
        ++slot.frames;
        ++frameNumber_;
        if (recording_ != nullptr)
            recording_->add(float(msBetween(t0, t1)), float(msBetween(t0, called)), float(cpu1 - cpu0), causes, s);
        // Which parameters came before a call that kept the render thread busy.
        if (recording_ == &frames_ && causes == (causes & (kParamsApplied | kImageElsewhere)) &&
            msBetween(t0, called) > kBusyCallMs && cpu1 - cpu0 > 0.5 * msBetween(t0, called)) {
            ++busyCalls_;
            for (uint32_t p : slot.changed) ++busyCallParams_[paramName(m, p)];
        }
        slot.changed.clear();

        const std::string fault = glStateFault(target.fbo);
        if (!fault.empty()) {
            ++badStateFrames_;
            if (firstFault_.empty()) firstFault_ = "slot " + std::to_string(s) + ": " + fault;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void round() {
        for (int s = 0; s < kSlots; ++s) {
            if (producer_ != nullptr) {
                pending_.clear();
                producer_->takeAll(pending_);
                for (const Change& c : pending_) apply(c);
                applied_ += pending_.size();
                producer_->allow(kChangesPerFrame);
            }
            frame(s);
        }
    }

    void run(long rounds, unsigned seed) {
        // Warm up until the pictures and setups have loaded, then the steady baseline.
        const auto warmStart = Clock::now();
        for (int r = 0; r < 3 || msBetween(warmStart, Clock::now()) < 2500.0; ++r) round();
        Frames steady(size_t(kSteadyRounds * kSlots));
        recording_ = &steady;
        for (int r = 0; r < kSteadyRounds; ++r) round();
        recording_ = nullptr;
        const uint64_t rssStart = residentBytes();
        std::fprintf(stderr, "soak: warmed up and steady baseline taken in %.0f s\n", msBetween(warmStart, Clock::now()) / 1000.0);

        frames_ = Frames(size_t(rounds) * kSlots + 4096);
        FileChurn churn(documents_, pictures_, seed + 1);
        Producer producer(params_, pictures_, seed + 2);
        churn_ = &churn;
        producer_ = &producer;
        churn.start();
        producer.start();
        recording_ = &frames_;
        std::vector<std::pair<long, uint64_t>> rssSeries;
        uint64_t rssMid = 0;
        const auto churnStart = Clock::now();
        for (long r = 0; r < rounds; ++r) {
            round();
            if (r == rounds / 2) rssMid = residentBytes();
            if (r % std::max(1L, rounds / 10) == 0) {
                rssSeries.emplace_back(r, residentBytes());
                std::fprintf(stderr, "soak: round %ld of %ld, %.0f s, %.1f MiB resident\n", r, rounds,
                             msBetween(churnStart, Clock::now()) / 1000.0, mib(rssSeries.back().second));
            }
        }
        const double churnSeconds = msBetween(churnStart, Clock::now()) / 1000.0;
        recording_ = nullptr;
        producer.stop();
        churn.stop();
        producer_ = nullptr;
        churn_ = nullptr;
        const uint64_t rssEnd = residentBytes();
        rssSeries.emplace_back(rounds, rssEnd);

        report(steady, rounds, churnSeconds, rssStart, rssMid, rssEnd, rssSeries, churn, producer);
        check(rssMid, rssEnd);
    }

private:
    // Every frame above twice the median of `which`, put down to one cause (the first that applies).
    void slowFrames(std::ostream& out, const char* what, std::vector<float> Frames::*which, double median) const {
        const std::vector<float>& times = frames_.*which;
        std::map<std::string, std::pair<size_t, float>> slow;
        std::vector<float> lastOfSlot(kSlots, 0.0f);
        size_t worstAt = 0;
        for (size_t i = 0; i < frames_.count; ++i) {
            const float t = times[i];
            const uint8_t c = frames_.causes[i];
            const int s = frames_.slot[i];
            if (t > times[worstAt]) worstAt = i;
            if (t > 2.0 * median) {
                std::string why;
                if (c & kNewInstance) why = "first frames of a new instance (program build, first uploads)";
                else if (c & kDoomed) why = "the frame that queued a big load before the instance was destroyed";
                else if (c & kImageHere) why = "image swap on this instance (band upload, mipmaps)";
                else if (c & kSetupChange) why = "setup file changed, instance draws Each Slice (mesh rebuild)";
                else if (which == &Frames::wallMs && frames_.wallMs[i] - frames_.callMs[i] > 0.5f * frames_.wallMs[i])
                    why = "rasterising this instance's settings (the glFinish wait is most of the frame)";
                else if (frames_.cpuMs[i] < 0.5f * frames_.callMs[i])
                    why = "render thread off the CPU most of the call (2 shared cores)";
                else if (lastOfSlot[size_t(s)] > 2.0f * float(median))
                    why = "sustained: this instance's settings (many tiles, rows, Pop)";
                else if (c & kParamsApplied) why = "first frame after parameter changes (render thread busy)";
                else if (c & kImageElsewhere) why = "picture decoding for another instance of the module";
                else why = "unexplained";
                auto& [n, w] = slow[why];
                ++n;
                w = std::max(w, t);
            }
            lastOfSlot[size_t(s)] = t;
        }
        size_t slowCount = 0;
        for (const auto& [why, nw] : slow) slowCount += nw.first;
        out << what << " above 2x churn median (" << 2 * median << " ms): " << slowCount << " of " << frames_.count
            << "\n";
        for (const auto& [why, nw] : slow) out << "    " << why << ": " << nw.first << " (worst " << nw.second << " ms)\n";
        if (frames_.count > 0)
            out << "  worst: " << times[worstAt] << " ms (frame " << frames_.wallMs[worstAt] << " ms, call "
                << frames_.callMs[worstAt] << " ms, call cpu " << frames_.cpuMs[worstAt] << " ms) slot "
                << int(frames_.slot[worstAt]) << " causes 0x" << std::hex << int(frames_.causes[worstAt]) << std::dec
                << "\n";
    }

    void report(const Frames& steady, long rounds, double seconds, uint64_t rssStart, uint64_t rssMid,
                uint64_t rssEnd, const std::vector<std::pair<long, uint64_t>>& series, const FileChurn& churn,
                const Producer& producer) {
        std::ostringstream out;
        out.setf(std::ios::fixed);
        out.precision(2);
        const auto all = steady.times(0, 0);
        const double baseMedian = percentile(all, 0.5);
        const double baseWorst = percentile(all, 1.0);
        const auto churned = frames_.times(0, 0);
        const double median = percentile(churned, 0.5);
        const double worst = percentile(churned, 1.0);
        out << "soak: " << kPerModule << " effect + " << kPerModule << " source instances at " << kW << " x " << kH
            << ", " << rounds << " churn rounds in " << seconds << " s\n";
        out << "frames rendered: " << frameNumber_ << " (churn " << frames_.count << ", steady " << steady.count
            << "), failed frames " << failedFrames_ << ", crashes 0\n";
        out << "GL state wrong after a frame: " << badStateFrames_ << " of " << frameNumber_ << " checked\n";
        out << "instances created " << created_ << " (failed " << failedCreates_ << "), destroyed with a big load queued "
            << doomed_ << "\n";
        out << "changes applied between frames " << applied_ << " (produced " << producer.produced
            << ", refused by the module " << refusedSets_ << ": NaN and infinities)\n";
        out << "file churn: setup rewrites " << churn.rewrites << ", touches " << churn.touches << ", truncations "
            << churn.truncations << ", deletions " << churn.deletions << ", garbled " << churn.garbles
            << ", picture rewrites " << churn.pictureRewrites << "\n";
        out << "resident memory MiB: start " << mib(rssStart) << ", middle " << mib(rssMid) << ", end " << mib(rssEnd)
            << " (end / middle " << double(rssEnd) / double(std::max<uint64_t>(rssMid, 1)) << ")\n  by round:";
        for (const auto& [r, bytes] : series) out << " " << r << ":" << mib(bytes);
        out << "\n";
        out << "frame ms (glFinish included): steady median " << baseMedian << ", steady worst " << baseWorst
            << "; churn median " << median << " (" << median / baseMedian << "x steady), p99 "
            << percentile(churned, 0.99) << ", worst " << worst << " (" << worst / median << "x churn median, "
            << worst / baseMedian << "x steady median)\n";
        const struct {
            const char* what;
            uint8_t have, lack;
        } kinds[] = {
            {"quiet (no change near the frame)", 0, 0xFF},
            {"image swap on this instance", kImageHere, kNewInstance | kDoomed},
            {"image change elsewhere in the module", kImageElsewhere, kImageHere | kNewInstance},
            {"setup file changed, Each Slice", kSetupChange, kImageHere | kNewInstance},
            {"parameters applied before the frame", kParamsApplied, kImageHere | kNewInstance | kSetupChange},
            {"new instance", kNewInstance, 0},
            {"doomed (big load then destroyed)", kDoomed, 0},
        };
        out << "  by kind: count / median / worst ms\n";
        for (const auto& k : kinds) {
            const auto t = frames_.times(k.have, k.lack);
            out << "    " << k.what << ": " << t.size() << " / " << percentile(t, 0.5) << " / " << percentile(t, 1.0)
                << "\n";
        }
        slowFrames(out, "frames", &Frames::wallMs, median);
        // What a host's render thread waits for: the call alone, the rasterising left to glFinish.
        const auto baseCalls = steady.times(0, 0, &Frames::callMs);
        const auto calls = frames_.times(0, 0, &Frames::callMs);
        const double callMedian = percentile(calls, 0.5);
        out << "plugMain call ms (render thread, no glFinish): steady median " << percentile(baseCalls, 0.5)
            << ", steady worst " << percentile(baseCalls, 1.0) << "; churn median " << callMedian << ", p99 "
            << percentile(calls, 0.99) << ", worst " << percentile(calls, 1.0) << " ("
            << percentile(calls, 1.0) / std::max(callMedian, 1e-3) << "x churn median)\n";
        slowFrames(out, "calls", &Frames::callMs, callMedian);
        out << "calls over " << kBusyCallMs << " ms busy on the CPU after parameter changes alone: " << busyCalls_
            << "; the parameters set before them (calls):";
        for (const auto& [name, n] : busyCallParams_) out << " " << name << " " << n << ";";
        out << "\n";
        for (int m = 0; m < 2; ++m) {
            LogTally& log = gLogs[m];
            std::lock_guard<std::mutex> lock(log.mutex);
            uint64_t changes = 0;
            for (const auto& [path, n] : pathChanges_[m]) changes += n;
            out << (m == 0 ? "logotrain_fx" : "logotrain") << " log lines: " << log.lines << " (failed loads "
                << log.imageFailures << " over " << log.failuresByPath.size() << " paths; " << changes
                << " path changes asked; other lines " << log.others.size() << ")\n";
            for (const auto& line : log.others) out << "    other: " << line << "\n";
        }
        text_ = out.str();
        std::fputs(text_.c_str(), stdout);
        std::fflush(stdout);
        if (const char* file = std::getenv("TMZ_SOAK_REPORT")) {
            std::ofstream report(file, std::ios::app);
            report << text_;
        }
    }

    void check(uint64_t rssMid, uint64_t rssEnd) {
        EXPECT_EQ(failedCreates_, 0u);
        EXPECT_EQ(failedFrames_, 0u);
        EXPECT_EQ(badStateFrames_, 0u) << firstFault_;
        EXPECT_GT(frames_.count, 0u);
        // Levels off: the second half may not add more than half again (plus allocator slack).
        EXPECT_LE(double(rssEnd), 1.5 * double(rssMid) + 64.0 * 1024 * 1024)
            << "resident memory still growing: middle " << mib(rssMid) << " MiB, end " << mib(rssEnd) << " MiB";
        std::vector<std::string> good = pictures_.good;
        good.push_back(pictures_.big);
        for (int m = 0; m < 2; ++m) {
            LogTally& log = gLogs[m];
            std::lock_guard<std::mutex> lock(log.mutex);
            EXPECT_TRUE(log.others.empty()) << log.others.front();
            for (const std::string& path : good) EXPECT_EQ(log.failuresByPath.count(pathKey(path)), 0u) << path;
            // A failed load is logged once per change of path, never per frame.
            for (const auto& [path, lines] : log.failuresByPath) {
                const auto it = pathChanges_[m].find(path);
                const uint64_t changes = it == pathChanges_[m].end() ? 0 : it->second;
                EXPECT_LE(lines, changes) << "module " << m << " logged '" << path.substr(0, 120) << "' " << lines
                                          << " times for " << changes << " changes";
            }
            EXPECT_GT(log.imageFailures, 0u) << "no failed load was logged at all";
        }
    }

    fs::path root_;
    fs::path documents_;
    Pictures pictures_;
    std::unique_ptr<tmzhost::Module> modules_[2];
    std::vector<Param> params_[2];
    uint32_t area_[2] = {kNoParam, kNoParam};
    std::vector<uint32_t> fileParams_[2];
    std::unique_ptr<Target> targets_[2];
    std::unique_ptr<InputTexture> input_;
    ffgl::TextureStruct* inputs_[1] = {};
    Slot slots_[kSlots];
    Clock::time_point moduleImageChanged_[2]{};
    std::map<std::string, uint64_t> pathChanges_[2];

    Frames frames_;
    Frames* recording_ = nullptr;
    FileChurn* churn_ = nullptr;
    Producer* producer_ = nullptr;
    std::vector<Change> pending_;
    uint64_t frameNumber_ = 0, failedFrames_ = 0, badStateFrames_ = 0, created_ = 0, failedCreates_ = 0;
    uint64_t refusedSets_ = 0, applied_ = 0, doomed_ = 0;
    std::string firstFault_, text_;
    uint64_t busyCalls_ = 0;
    std::map<std::string, uint64_t> busyCallParams_;
};

TEST(Soak, BothModulesUnderParameterFileAndInstanceChurn) {
    const long rounds = envNumber("TMZ_SOAK_ROUNDS", TMZ_SOAK_DEFAULT_ROUNDS);
    const auto seed = unsigned(envNumber("TMZ_SOAK_SEED", 1));
    Soak soak;
    soak.run(rounds, seed);
}

}  // namespace
