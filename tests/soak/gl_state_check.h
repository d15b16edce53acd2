// The GL state a frame must hand back to the host, at the rig's size (tests/gl/gl_state_check.h).
#pragma once

#include "tests/gl/gl_state_check.h"
#include "tests/soak/rig_config.h"

namespace tmzsoak {

inline std::string glStateFault(GLuint fbo) { return tmztest::glStateFault(fbo, kW, kH); }

}  // namespace tmzsoak
