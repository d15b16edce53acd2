// How a render session draws, apart from where its frames go.
#pragma once

#include "host/encode/writer.h"

#include <cstdint>

namespace tmzhost {

struct SessionOptions : FrameFormat {
    bool allowMissing = false;          // --allow-missing: a picture the module cannot load shows as a badge
    double warmupSeconds = 0.0;         // at least this long at time 0 before the first frame
    double readyTimeoutSeconds = 60.0;  // longest wait for the module to load what it was given
    double testFrameDelaySeconds = 0.0; // tests only: a pause before each frame after the first
    uint32_t hardwareWidth = 0;         // 0: texture as large as the picture
    uint32_t hardwareHeight = 0;
};

}  // namespace tmzhost
