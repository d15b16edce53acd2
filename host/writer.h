// Where rendered frames go: one interface, one file per kind of output (writer_png.cpp for PNG
// files, writer_gif.cpp for GIFs, writer_ffmpeg.cpp for the loops ffmpeg encodes). Every writer writes under a temporary
// name in the output's folder and gives the file its name only when it is complete; a writer
// destroyed before finish() removes what it began.
#pragma once

#include "host/image.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace tmzhost {

enum class OutputKind {
    PngFolder,  // any path without one of the endings below: FOLDER/NAME-0000.png ...
    PngFile,    // NAME.png: one frame
    Gif,        // NAME.gif: animated, loops forever, no alpha
    Mp4,        // NAME.mp4: H.264, yuv420p, no alpha
    HapMov,     // NAME.mov: HAP with alpha
    ProResMov,  // NAME.mov with --codec prores: ProRes 4444 with alpha
    WebM,       // NAME.webm: VP9 with alpha
};

// By the ending of the path, ignoring case; `codec` "prores" turns a .mov into ProRes.
OutputKind outputKind(const std::string& path, const std::string& codec = std::string());

struct OutputSettings {
    std::string path;
    OutputKind kind = OutputKind::PngFolder;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frames = 1;
    double fps = 60.0;
    std::string prefix = "frame";  // PNG folder: NAME-0000.png
    Rgb background;                // behind the picture where the format keeps no alpha
};

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // One frame as the module drew it: premultiplied RGBA, top row first. The writer may change
    // the pixels (to straight alpha, or over the background).
    virtual bool write(Image& frame, std::string& error) = 0;
    // How many times the frame loop hands over every frame. A writer of two passes (GIF: its
    // palette from the first, the file from the second) sees the same frames twice, because the
    // frames are on the host's time; it holds no frame from one pass to the next.
    virtual int passes() const { return 1; }
    // Called after every frame of a pass but the last has been written.
    virtual bool endPass(std::string& /*error*/) { return true; }
    // Completes the output under its own name.
    virtual bool finish(std::string& error) = 0;
};

// A frame rate and the like as a writer says it: up to 10 significant digits, no trailing zeros.
std::string plainNumber(double v);

// Checks what the output needs (a folder to write in; ffmpeg and its encoder) and opens it.
// Notes (padding, players) go to `notes`. Null with `error` on failure.
std::unique_ptr<FrameWriter> openWriter(const OutputSettings& settings, std::ostream& notes, std::string& error);

// Hands frames to `inner` on a thread of its own, so that encoding does not hold up the next
// frame; up to about `maxQueuedBytes` of frames wait.
std::unique_ptr<FrameWriter> queuedWriter(std::unique_ptr<FrameWriter> inner, size_t maxQueuedBytes);

// The kinds' own openers (one file each).
std::unique_ptr<FrameWriter> openPngWriter(const OutputSettings& settings, std::string& error);
std::unique_ptr<FrameWriter> openGifWriter(const OutputSettings& settings, std::ostream& notes, std::string& error);
std::unique_ptr<FrameWriter> openFfmpegWriter(const OutputSettings& settings, std::ostream& notes,
                                              std::string& error);

}  // namespace tmzhost
