// The frame session of a render: one module instance in a current GL context, its parameters
// set, frame 0 held until the module has loaded what it was given, then every frame drawn on
// the host's time, read back and handed to the writer.
#pragma once

#include "host/session/session_options.h"
#include "host/session/describe.h"
#include "host/encode/image.h"
#include "host/session/module.h"
#include "host/session/settings.h"
#include "host/encode/writer.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace tmzhost {

// The frames a writer's sample pass sees: `size` of the loop's `frames` (all of them when the
// loop is no longer), ascending, from frame 0 on. Not evenly spaced: a loop holds a whole number
// of each motion's period, so evenly spaced frames would meet every period at the same few
// phases; these fall at different phases of each.
std::vector<uint32_t> sampleOfLoop(uint32_t size, uint32_t frames);

// Instantiates the module at the options' size, sets `values`, draws `options.frames` frames
// into `writer` and deinstantiates. `picture` is the effect's input (null for a source). Errors
// go to `err`, the progress line too (redrawn when `terminal`).
bool renderSession(const Module& module, const ModuleInfo& info, const SessionOptions& options, FrameWriter& writer,
                   const Image* picture, const std::vector<ParamValue>& values, std::ostream& err, bool terminal);

}  // namespace tmzhost
