// One frame's record (times and what happened near it) and the causes that may explain a slow one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tmzsoak {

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

}  // namespace tmzsoak
