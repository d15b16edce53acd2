/*
 * Runs the soak: it writes setup files into a temporary documents folder, loads both module builds
 * and fills kSlots instance slots split between the two modules. Each round renders one frame per
 * slot; before each frame the changes the producer thread has queued are applied on this thread
 * and the producer is allowed kChangesPerFrame more. Every frame is tagged with cause bits from
 * its slot's recent history, timed for wall, call and thread CPU, recorded into whichever Frames
 * recording_ points at, and checked for leftover GL state. run warms up, takes a steady baseline,
 * runs the churn rounds with both threads, then reports and checks.
 */
#include "tests/soak/soak_rig.h"

#include "tests/soak/gl_state_check.h"
#include "tests/soak/log_tally.h"
#include "ffgl/host_folders.h"

using namespace tmztest;

namespace tmzsoak {

namespace {

// Clamps before rounding, so 0.6 gives 1, -3 gives 0 and 7.2 with range 0 to 1 gives 1.
int roundClamp(float v, int lo, int hi) { return int(std::lround(std::clamp(double(v), double(lo), double(hi)))); }

// Strips spaces, tabs and line ends from both ends, so "  a.png\n" gives "a.png" and an all-blank
// text gives "".
std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const size_t a = text.find_first_not_of(space);
    if (a == std::string::npos) return "";
    return text.substr(a, text.find_last_not_of(space) - a + 1);
}

}  // namespace

// The folder name carries the clock count so each run gets its own folder; setups use the fixed
// seed 11, and the documents variable is set before any module is loaded or instance created.
Soak::Soak()
    : root_(fs::temp_directory_path() /
            ("tmz-soak-" + std::to_string(Clock::now().time_since_epoch().count()))),
      pictures_(root_ / "pictures"),
      frames_(0) {
    documents_ = root_ / "Documents";
    std::mt19937 rng(11);
    writeSetups(documents_, rng);
    setEnvironment(ffgl::kDocumentsVariable, documents_.string());
    glContext();
    modules_[0] = loadModule(builds()[0]);
    modules_[1] = loadModule(builds()[1]);
    // Each module logs into its own tally, 0 for the effect build and 1 for the source build.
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
    // Input pixels are x, y and x^y, each wrapped to a byte, with opaque alpha; frame hands this
    // texture only to module 0.
    input_ = std::make_unique<InputTexture>(kW, kH, kW, kH, [](int x, int y, bool) {
        return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
    });
    inputs_[0] = &input_->record;
    // Creating every slot here means the warm-up rounds carry each instance's first frames.
    for (int s = 0; s < kSlots; ++s) create(s);
}

// Instances are released before the folder is removed; removal errors are ignored.
Soak::~Soak() {
    for (auto& slot : slots_) slot.inst.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// The old instance is destroyed before the slot state is wiped; a failed creation is counted and
// left in place, and setFloat, setText and frame all skip it.
void Soak::create(int s) {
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
    // Good pictures are spread by (s + i) mod their count: with 5 pictures, slot 3's second file
    // parameter gets picture 4.
    for (size_t i = 0; i < files.size(); ++i)
        setText(s, files[i], pictures_.good[(size_t(s) + i) % pictures_.good.size()]);
    // Odd slots set Area to 1, which setFloat records as eachSlice, so setup changes count against
    // them.
    if (s % 2 == 1) setFloat(s, area_[moduleOf(s)], 1.0f);
}

void Soak::setFloat(int s, uint32_t param, float value) {
    Slot& slot = slots_[size_t(s)];
    if (!slot.inst || !slot.inst->ok()) return;
    // A nonzero answer counts as refused; eachSlice follows Area only when the set is accepted,
    // rounding 0.7 to on and 0.3 to off.
    const uint32_t answer = slot.inst->setFloat(param, value);
    if (answer != 0) ++refusedSets_;
    if (answer == 0 && param == area_[moduleOf(s)]) slot.eachSlice = roundClamp(value, 0, 1) == 1;
    // Both marks are read and cleared by this slot's next frame.
    slot.applied = true;
    slot.changed.insert(param);
}

void Soak::setText(int s, uint32_t param, const std::string& text) {
    Slot& slot = slots_[size_t(s)];
    if (!slot.inst || !slot.inst->ok()) return;
    if (slot.inst->setText(param, text.c_str()) != 0) ++refusedSets_;
    slot.applied = true;
    slot.changed.insert(param);
    auto it = slot.files.find(param);
    const bool isFile = std::find(fileParams_[moduleOf(s)].begin(), fileParams_[moduleOf(s)].end(), param) !=
                        fileParams_[moduleOf(s)].end();
    // Only file parameters go on to path tracking; other text parameters stop here, already marked
    // as applied.
    if (!isFile) return;
    // Paths are compared truncated to 8192 characters and trimmed, so " a.png " after "a.png" is
    // no change and stamps nothing.
    const std::string now = trimmed(text.substr(0, 8192));
    const std::string before = it == slot.files.end() ? std::string() : it->second;
    if (now == before) return;
    slot.files[param] = now;
    // A real path change stamps both the slot's time and the module's time, which frame reads for
    // kImageHere and kImageElsewhere.
    slot.imageChanged = Clock::now();
    moduleImageChanged_[moduleOf(s)] = slot.imageChanged;
    // An empty path asks for no load and is not counted; keys use pathKey, as LogTally does, so
    // check can set failed-load lines against changes per path.
    if (!now.empty()) ++pathChanges_[moduleOf(s)][pathKey(now)];
}

void Soak::apply(const Change& c) {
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

void Soak::frame(int s, uint8_t extra) {
    Slot& slot = slots_[size_t(s)];
    if (!slot.inst || !slot.inst->ok()) return;
    const int m = moduleOf(s);
    const Target& target = *targets_[m];
    // Module 0 gets one input, the shared texture; module 1 gets none.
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
    // A slot's own picture window wins: within kWindowMs of its own change a frame is tagged
    // kImageHere and never also kImageElsewhere.
    if (msBetween(slot.imageChanged, now) < kWindowMs) causes |= kImageHere;
    else if (msBetween(moduleImageChanged_[m], now) < kWindowMs) causes |= kImageElsewhere;
    // Setup changes count only for Each Slice slots and only while file churn runs; the stored
    // count is turned back into a time point on the same clock.
    if (slot.eachSlice && churn_ != nullptr &&
        msBetween(Clock::time_point(Clock::duration(churn_->lastSetupChange())), now) < kWindowMs)
        causes |= kSetupChange;
    if (slot.applied) causes |= kParamsApplied;
    // Cleared here so only the first frame after a batch of changes carries kParamsApplied.
    slot.applied = false;

    // The CPU and clock stamps bracket only the call; glFinish comes after them, so call time
    // excludes the rasterising it waits for while the wall time t1 includes it.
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
    // Warm-up frames and frames after the churn still render and are checked, but recording_ is
    // null then.
    if (recording_ != nullptr)
        recording_->add(float(msBetween(t0, t1)), float(msBetween(t0, called)), float(cpu1 - cpu0), causes, s);
    // Which parameters came before a call that kept the render thread busy.
    if (recording_ == &frames_ && causes == (causes & (kParamsApplied | kImageElsewhere)) &&
        msBetween(t0, called) > kBusyCallMs && cpu1 - cpu0 > 0.5 * msBetween(t0, called)) {
        ++busyCalls_;
        for (uint32_t p : slot.changed) ++busyCallParams_[paramName(m, p)];
    }
    slot.changed.clear();

    // The first fault's text is kept for the test message.
    const std::string fault = glStateFault(target.fbo);
    if (!fault.empty()) {
        ++badStateFrames_;
        if (firstFault_.empty()) firstFault_ = "slot " + std::to_string(s) + ": " + fault;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Changes are drained and applied on this thread between frames, so no instance sees a change
// during its call; pending_ is reused across frames.
void Soak::round() {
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

void Soak::run(long rounds, unsigned seed) {
    // Warm up until the pictures and setups have loaded, then the steady baseline.
    const auto warmStart = Clock::now();
    // At least three rounds and at least 2.5 s.
    for (int r = 0; r < 3 || msBetween(warmStart, Clock::now()) < 2500.0; ++r) round();
    // Sized exactly for the baseline: with no producer, no extra frames are rendered.
    Frames steady(size_t(kSteadyRounds * kSlots));
    recording_ = &steady;
    for (int r = 0; r < kSteadyRounds; ++r) round();
    recording_ = nullptr;
    const uint64_t rssStart = residentBytes();
    std::fprintf(stderr, "soak: warmed up and steady baseline taken in %.0f s\n", msBetween(warmStart, Clock::now()) / 1000.0);

    // One frame per slot per round, plus 4096 for the extra doomed frames that apply renders; add
    // drops frames beyond capacity.
    frames_ = Frames(size_t(rounds) * kSlots + 4096);
    FileChurn churn(documents_, pictures_, seed + 1);
    Producer producer(params_, pictures_, seed + 2);
    // Set before the threads start and cleared after they stop; round and frame read them to
    // decide whether to apply changes and tag setup changes.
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
        // With 100 rounds the middle sample is at round 50 and a sample is logged every 10 rounds;
        // with fewer than 10 rounds, every round.
        if (r == rounds / 2) rssMid = residentBytes();
        if (r % std::max(1L, rounds / 10) == 0) {
            rssSeries.emplace_back(r, residentBytes());
            std::fprintf(stderr, "soak: round %ld of %ld, %.0f s, %.1f MiB resident\n", r, rounds,
                         msBetween(churnStart, Clock::now()) / 1000.0, mib(rssSeries.back().second));
        }
    }
    const double churnSeconds = msBetween(churnStart, Clock::now()) / 1000.0;
    // Recording stops first; changes still queued when the producer stops are never applied.
    recording_ = nullptr;
    producer.stop();
    churn.stop();
    producer_ = nullptr;
    churn_ = nullptr;
    const uint64_t rssEnd = residentBytes();
    rssSeries.emplace_back(rounds, rssEnd);

    // The report runs before the checks, so the figures print even when an expectation fails.
    report(steady, rounds, churnSeconds, rssStart, rssMid, rssEnd, rssSeries, churn, producer);
    check(rssMid, rssEnd);
}

// With 200 MiB at the middle, the end may reach 1.5 x 200 + 64 = 364 MiB.
void Soak::check(uint64_t rssMid, uint64_t rssEnd) {
    EXPECT_EQ(failedCreates_, 0u);
    EXPECT_EQ(failedFrames_, 0u);
    EXPECT_EQ(badStateFrames_, 0u) << firstFault_;
    EXPECT_GT(frames_.count, 0u);
    // Levels off: the second half may not add more than half again (plus allocator slack).
    EXPECT_LE(double(rssEnd), 1.5 * double(rssMid) + 64.0 * 1024 * 1024)
        << "resident memory still growing: middle " << mib(rssMid) << " MiB, end " << mib(rssEnd) << " MiB";
    // The big picture joins the good ones; none of them may appear among failed loads.
    std::vector<std::string> good = pictures_.good;
    good.push_back(pictures_.big);
    for (int m = 0; m < 2; ++m) {
        LogTally& log = gLogs[m];
        std::lock_guard<std::mutex> lock(log.mutex);
        // Any log line other than a failed picture load fails the test.
        EXPECT_TRUE(log.others.empty()) << log.others.front();
        for (const std::string& path : good) EXPECT_EQ(log.failuresByPath.count(pathKey(path)), 0u) << path;
        // A failed load is logged once per change of path, never per frame.
        for (const auto& [path, lines] : log.failuresByPath) {
            const auto it = pathChanges_[m].find(path);
            const uint64_t changes = it == pathChanges_[m].end() ? 0 : it->second;
            EXPECT_LE(lines, changes) << "module " << m << " logged '" << path.substr(0, 120) << "' " << lines
                                      << " times for " << changes << " changes";
        }
        // Each module must have logged at least one failed load during the run.
        EXPECT_GT(log.imageFailures, 0u) << "no failed load was logged at all";
    }
}

}  // namespace tmzsoak
