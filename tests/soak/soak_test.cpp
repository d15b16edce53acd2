// Both modules side by side in one host process, 8 instances of each rendering in turn at
// 1280 x 720, while a second thread produces hostile parameter changes (applied between frames on
// the render thread, as a host serialises calls per instance), a third rewrites the setup and
// picture files underneath, and instances come and go, some with a big load still queued.
//
// TMZ_SOAK_ROUNDS sets the churn rounds (one frame of every instance each), TMZ_SOAK_SEED the
// seed, TMZ_SOAK_REPORT a file the figures are also written to.
//
// Where to look: soak_rig.cpp drives the instances, changes and frames and holds the checks;
// parameter_churn.h makes the parameter changes, churn.h the file churn; gl_state_check.h is what
// a frame must hand back; frame_record.h and soak_report.cpp time the frames and explain slow
// ones; log_tally.h counts the modules' log lines.
#include "tests/soak/soak_rig.h"

#include <gtest/gtest.h>

#ifndef TMZ_SOAK_DEFAULT_ROUNDS
#define TMZ_SOAK_DEFAULT_ROUNDS 200
#endif

using namespace tmzsoak;

namespace {

TEST(Soak, BothModulesUnderParameterFileAndInstanceChurn) {
    const long rounds = envNumber("TMZ_SOAK_ROUNDS", TMZ_SOAK_DEFAULT_ROUNDS);
    const auto seed = unsigned(envNumber("TMZ_SOAK_SEED", 1));
    Soak soak;
    soak.run(rounds, seed);
}

}  // namespace
