// The module's identity, registered while the module loads.
#include "plugin/logotrain.h"
#include "plugin/variant.h"

namespace {

const FFGLRegistration kRegistration = {
    2, 1,                                      // FFGL API version
    tmz::kEffectBuild ? "KQX2" : "KQX1",       // unique ID
    "Tamzo Logotrain",                         // name
    tmz::kEffectBuild ? ffgl::kEffect : ffgl::kSource,
    1, 0,                                      // plugin version
    "Tamzo Logotrain - a line of logos (PNG/JPG/GIF) sliding left/right/up/down with a Pop magnifier; "
    "whole output or every slice.",
    "Tamzo Visuals - tamzo.example",
    0, nullptr,                                // no extended data
    tmz::createLogotrain,
    nullptr, nullptr,
};

const FFGLRegistrar kRegistrar(kRegistration);

}  // namespace
