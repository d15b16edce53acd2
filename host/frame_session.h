// The frame session of a render: one module instance in a current GL context, its parameters
// set, frame 0 held until the module has loaded what it was given, then every frame drawn on
// the host's time, read back and handed to the writer.
#pragma once

#include "host/args.h"
#include "host/describe.h"
#include "host/image.h"
#include "host/module.h"
#include "host/settings.h"
#include "host/writer.h"

#include <iosfwd>
#include <vector>

namespace tmzhost {

// Instantiates the module at the options' size, sets `values`, draws `options.frames` frames
// into `writer` and deinstantiates. `picture` is the effect's input (null for a source). Errors
// go to `err`, the progress line too (redrawn when `terminal`).
bool renderSession(const Module& module, const ModuleInfo& info, const RenderOptions& options, FrameWriter& writer,
                   const Image* picture, const std::vector<ParamValue>& values, std::ostream& err, bool terminal);

}  // namespace tmzhost
