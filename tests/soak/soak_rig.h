// The rig: both modules, a target each, 8 instances of each, and the bookkeeping of what was
// asked of them. soak_rig.cpp drives it (instances, changes, frames, rounds, the checks);
// soak_report.cpp writes the figures.
#pragma once

#include "tests/plugin/harness.h"
#include "tests/soak/churn.h"
#include "tests/soak/frame_record.h"
#include "tests/soak/parameter_churn.h"
#include "tests/soak/rig_config.h"

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tmzsoak {

using tmztest::InputTexture;
using tmztest::Instance;
using tmztest::Target;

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
    Soak();
    ~Soak();

    // Warm-up, steady baseline, then `rounds` rounds under churn; reports and checks.
    void run(long rounds, unsigned seed);

    static int moduleOf(int s) { return s < kPerModule ? 0 : 1; }
    std::string paramName(int m, uint32_t index) const {
        for (const Param& p : params_[m])
            if (p.index == index) return p.name;
        return "#" + std::to_string(index);
    }

    void create(int s);
    void setFloat(int s, uint32_t param, float value);
    void setText(int s, uint32_t param, const std::string& text);
    void apply(const Change& c);
    // One frame of one instance, timed to the end of its GL work, then the state checked.
    void frame(int s, uint8_t extra = 0);
    // A frame of every instance, each after the changes produced meanwhile.
    void round();

private:
    void slowFrames(std::ostream& out, const char* what, std::vector<float> Frames::*which, double median) const;
    void report(const Frames& steady, long rounds, double seconds, uint64_t rssStart, uint64_t rssMid,
                uint64_t rssEnd, const std::vector<std::pair<long, uint64_t>>& series, const FileChurn& churn,
                const Producer& producer);
    void check(uint64_t rssMid, uint64_t rssEnd);

    fs::path root_;
    fs::path documents_;
    Pictures pictures_;
    std::unique_ptr<tmzhost::Module> modules_[2];
    std::vector<Param> params_[2];
    uint32_t area_[2] = {tmztest::kNoParam, tmztest::kNoParam};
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

}  // namespace tmzsoak
