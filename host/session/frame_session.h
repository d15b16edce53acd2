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

#include <iosfwd>
#include <vector>

namespace tmzhost {

// Instantiates the module at the options' size, sets `values`, draws `options.frames` frames
// into `writer` and deinstantiates. `picture` is the effect's input (null for a source). Errors
// go to `err`, the progress line too (redrawn when `terminal`).
bool renderSession(const Module& module, const ModuleInfo& info, const SessionOptions& options, FrameWriter& writer,
                   const Image* picture, const std::vector<ParamValue>& values, std::ostream& err, bool terminal);

}  // namespace tmzhost
