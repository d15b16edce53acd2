// The soak's figures: frame and call times steady and under churn, by kind of frame, the slow
// frames each put down to one cause, memory over the run, and the modules' log lines.
#include "tests/soak/log_tally.h"
#include "tests/soak/soak_rig.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tmzsoak {

// Every frame above twice the median of `which`, put down to one cause (the first that applies).
void Soak::slowFrames(std::ostream& out, const char* what, std::vector<float> Frames::*which, double median) const {
    // Reads the chosen column through the member pointer, so one scan serves both wall and call
    // times; the worst frame starts at index 0 and moves only to a strictly larger time.
    const std::vector<float>& times = frames_.*which;
    std::map<std::string, std::pair<size_t, float>> slow;
    // Each slot's previous recorded time, starting at zero, so a slot's first recorded frame can
    // never be called sustained.
    std::vector<float> lastOfSlot(kSlots, 0.0f);
    size_t worstAt = 0;
    for (size_t i = 0; i < frames_.count; ++i) {
        const float t = times[i];
        const uint8_t c = frames_.causes[i];
        const int s = frames_.slot[i];
        if (t > times[worstAt]) worstAt = i;
        // A frame is slow only strictly above twice the median: with a 10 ms median, 20.0 ms is
        // not slow and 20.1 ms is.
        if (t > 2.0 * median) {
            std::string why;
            // Causes are tried in a fixed order and the frame goes under the first that matches,
            // so a frame with causes 0x3 (new instance and image here) is counted only as a new
            // instance; the glFinish test applies only when scanning wall times.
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
            // Keyed by the cause text, so each cause prints one line, in alphabetical order, with
            // its count and the largest time seen.
            auto& [n, w] = slow[why];
            ++n;
            w = std::max(w, t);
        }
        // Updated for every frame, slow or not, so "sustained" compares with the same slot's
        // immediately preceding recorded frame.
        lastOfSlot[size_t(s)] = t;
    }
    size_t slowCount = 0;
    // Each slow frame lands under exactly one cause, so summing the per-cause counts gives the
    // number of slow frames.
    for (const auto& [why, nw] : slow) slowCount += nw.first;
    out << what << " above 2x churn median (" << 2 * median << " ms): " << slowCount << " of " << frames_.count
        << "\n";
    for (const auto& [why, nw] : slow) out << "    " << why << ": " << nw.first << " (worst " << nw.second << " ms)\n";
    // An empty record has no worst frame to print.
    if (frames_.count > 0)
        out << "  worst: " << times[worstAt] << " ms (frame " << frames_.wallMs[worstAt] << " ms, call "
            << frames_.callMs[worstAt] << " ms, call cpu " << frames_.cpuMs[worstAt] << " ms) slot "
            << int(frames_.slot[worstAt]) << " causes 0x" << std::hex << int(frames_.causes[worstAt]) << std::dec
            << "\n";
}

// The steady record comes in as an argument while the churn record is frames_; the text is built
// in one string, printed, kept in text_, and optionally appended to a file.
void Soak::report(const Frames& steady, long rounds, double seconds, uint64_t rssStart, uint64_t rssMid,
            uint64_t rssEnd, const std::vector<std::pair<long, uint64_t>>& series, const FileChurn& churn,
            const Producer& producer) {
    std::ostringstream out;
    // Fixed notation with two decimals, so every time and ratio prints like 12.34.
    out.setf(std::ios::fixed);
    out.precision(2);
    // Masks of 0 and 0 select every frame, because (c & 0) is always 0.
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
    // rssMid stays 0 when no churn round ran, so it is raised to 1 before dividing.
    out << "resident memory MiB: start " << mib(rssStart) << ", middle " << mib(rssMid) << ", end " << mib(rssEnd)
        << " (end / middle " << double(rssEnd) / double(std::max<uint64_t>(rssMid, 1)) << ")\n  by round:";
    for (const auto& [r, bytes] : series) out << " " << r << ":" << mib(bytes);
    out << "\n";
    out << "frame ms (glFinish included): steady median " << baseMedian << ", steady worst " << baseWorst
        << "; churn median " << median << " (" << median / baseMedian << "x steady), p99 "
        << percentile(churned, 0.99) << ", worst " << worst << " (" << worst / median << "x churn median, "
        << worst / baseMedian << "x steady median)\n";
    // A row takes frames carrying all its `have` bits and none of its `lack` bits; the quiet row
    // lacks 0xFF, so only frames with no cause bit at all. Rows with a lack of 0 can overlap
    // others, so the counts need not add up to the churn count.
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
    // Slow frames are judged against the churn wall median; the calls pass below uses the churn
    // call median instead.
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
    // Tally 0 is fed by logFx and tally 1 by logSrc, matching modules_[0] and modules_[1]; the
    // same mutex that add takes is held while reading.
    for (int m = 0; m < 2; ++m) {
        LogTally& log = gLogs[m];
        std::lock_guard<std::mutex> lock(log.mutex);
        uint64_t changes = 0;
        // The total path changes asked of this module, summed over paths, printed beside the
        // failed-load lines.
        for (const auto& [path, n] : pathChanges_[m]) changes += n;
        out << (m == 0 ? "logotrain_fx" : "logotrain") << " log lines: " << log.lines << " (failed loads "
            << log.imageFailures << " over " << log.failuresByPath.size() << " paths; " << changes
            << " path changes asked; other lines " << log.others.size() << ")\n";
        for (const auto& line : log.others) out << "    other: " << line << "\n";
    }
    text_ = out.str();
    std::fputs(text_.c_str(), stdout);
    std::fflush(stdout);
    // When TMZ_SOAK_REPORT names a file, the report is appended to it, so successive runs gather
    // in one file.
    if (const char* file = std::getenv("TMZ_SOAK_REPORT")) {
        std::ofstream report(file, std::ios::app);
        report << text_;
    }
}

}  // namespace tmzsoak
