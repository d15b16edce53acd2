// The choice of writer by the output's name.
#include "host/encode/outputs.h"

#include "host/encode/writer_ffmpeg.h"
#include "host/encode/writer_gif.h"
#include "host/encode/writer_png.h"

namespace tmzhost {

namespace {

bool endsWith(const std::string& path, const char* ending) {
    const std::string e(ending);
    if (path.size() <= e.size()) return false;
    for (size_t i = 0; i < e.size(); ++i) {
        char c = path[path.size() - e.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != e[i]) return false;
    }
    return true;
}

}  // namespace

OutputKind outputKind(const std::string& path, const std::string& codec) {
    if (endsWith(path, ".png")) return OutputKind::PngFile;
    if (endsWith(path, ".gif")) return OutputKind::Gif;
    if (endsWith(path, ".mp4")) return OutputKind::Mp4;
    if (endsWith(path, ".webm")) return OutputKind::WebM;
    if (endsWith(path, ".mov")) return codec == "prores" ? OutputKind::ProResMov : OutputKind::HapMov;
    return OutputKind::PngFolder;
}

std::unique_ptr<FrameWriter> openWriter(const OutputSettings& settings, std::ostream& notes, std::string& error) {
    switch (settings.kind) {
        case OutputKind::PngFolder:
        case OutputKind::PngFile: return openPngWriter(settings, error);
        case OutputKind::Gif: return openGifWriter(settings, notes, error);
        default: return openFfmpegWriter(settings, notes, error);
    }
}

}  // namespace tmzhost
