// Where rendered frames go: one interface, one file per kind of output (writer_png.cpp for PNG
// files, writer_gif.cpp for GIFs, writer_webp.cpp for animated WebP, writer_ffmpeg.cpp for the
// loops ffmpeg encodes), chosen in outputs.cpp. Every writer writes under a temporary
// name in the output's folder and gives the file its name only when it is complete; a writer
// destroyed before finish() removes what it began.
#pragma once

#include "host/encode/image.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace tmzhost {

enum class OutputKind {
    PngFolder,  // a path without an extension: FOLDER/NAME-0000.png ...
    PngFile,    // NAME.png: one frame
    Gif,        // NAME.gif: animated, loops forever, no alpha
    WebP,       // NAME.webp: animated, loops forever, with alpha
    Mp4,        // NAME.mp4: H.264, yuv420p, no alpha
    HapMov,     // NAME.mov: HAP with alpha
    HapQMov,    // NAME.mov with --codec hapq: HAP Q, no alpha
    ProResMov,  // NAME.mov with --codec prores: ProRes 4444 with alpha
    WebM,       // NAME.webm: VP9 with alpha
};

// The frames of a render: their size, how many, at what rate.
struct FrameFormat {
    uint32_t width = 640;
    uint32_t height = 360;
    uint32_t frames = 1;
    double fps = 60.0;
};

struct OutputSettings : FrameFormat {
    std::string path;
    OutputKind kind = OutputKind::PngFolder;
    std::string prefix = "frame";  // PNG folder: NAME-0000.png
    Rgb background;                // behind the picture where the format keeps no alpha
};

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // One frame as the module drew it: premultiplied RGBA, top row first. The writer may change
    // the pixels (to straight alpha, or over the background).
    virtual bool write(Image& frame, std::string& error) = 0;
    // How many times the frame loop hands over frames. A writer of two passes (GIF: its palette
    // from the first, the file from the second) sees in the first pass a sample of the frames
    // spread over the loop, in the last every frame: the frames are on the host's time, so any
    // frame can be drawn again. It holds no frame from one pass to the next.
    virtual int passes() const { return 1; }
    // How many frames a pass before the last wants; all of them when the loop is no longer.
    virtual uint32_t sampleSize() const { return 0; }
    // Called after every frame of a pass but the last has been written.
    virtual bool endPass(std::string& /*error*/) { return true; }
    // Completes the output under its own name. Until then, destroying the writer (a failure, an
    // interrupt) stops its encoder and removes what it began.
    virtual bool finish(std::string& error) = 0;
    // The size of the file's frames for frames drawn at `width` x `height`: larger where the
    // encoder pads them.
    virtual void fileSize(uint32_t& /*width*/, uint32_t& /*height*/) const {}
};

}  // namespace tmzhost
