// The choice of writer by the output's name.
#include "host/encode/outputs.h"

#include "host/encode/writer_ffmpeg.h"
#include "host/encode/writer_gif.h"
#include "host/encode/writer_png.h"
#include "host/encode/writer_webp.h"

namespace tmzhost {

namespace {

// The extension of the path's last part, with its dot, lower case; empty without one. A name
// whose only dot leads it (".frames") has none.
std::string extensionOf(const std::string& path) {
    // Both separators count, so a Windows path splits too; a path ending in a separator leaves an
    // empty name, which then has no extension.
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // If only dots come before the last dot, there is no extension: ".frames" has its first
    // non-dot at 1, after the dot at 0, so it gets ""; "a.png" gets ".png".
    if (dot == std::string::npos || name.find_first_not_of('.') > dot) return "";
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Each extension once, in the table's order.
std::vector<std::string> extensions() {
    // Only a repeat of the previous entry is dropped, so formats sharing an extension must stay
    // next to each other in the table, as the three .mov formats are.
    std::vector<std::string> list;
    for (const OutputFormat& f : outputFormats())
        if (list.empty() || list.back() != f.extension) list.push_back(f.extension);
    return list;
}

}  // namespace

const std::vector<OutputFormat>& outputFormats() {
    // The table is built once, on the first call; the ffmpeg formats come after the built-in ones,
    // so the help lists them after.
    static const std::vector<OutputFormat> formats = [] {
        std::vector<OutputFormat> list = {
            {OutputKind::PngFile, ".png", "", "one PNG frame"},
            {OutputKind::Gif, ".gif", "", "animated GIF, loops forever, no alpha"},
            {OutputKind::WebP, ".webp", "", "animated WebP with alpha, loops forever"},
        };
        for (const OutputFormat& f : ffmpegFormats()) list.push_back(f);
        return list;
    }();
    return formats;
}

bool outputKind(const std::string& path, const std::string& codec, OutputKind& kind, std::string& error) {
    const std::string extension = extensionOf(path);
    const OutputFormat* chosen = nullptr;
    bool named = false;
    for (const OutputFormat& f : outputFormats()) {
        // The first format with the extension wins when no codec is given: "clip.MOV" gives
        // HapMov, and with "prores" it gives ProResMov.
        if (extension != f.extension) continue;
        named = true;
        if (codec.empty() || codec == f.codec) {
            chosen = &f;
            break;
        }
    }
    if (!extension.empty() && !named) {
        error = "--out " + path + ": no format has the extension " + extension + " (formats:";
        for (const std::string& e : extensions()) error += " " + e;
        error += "; a path without an extension is a folder of PNG frames)";
        return false;
    }
    // A codec also fails when the path has no extension, since a PNG folder has no codec; forWhat
    // keeps the last extension whose table entry carries that codec.
    if (!codec.empty() && chosen == nullptr) {
        std::string forWhat;
        for (const OutputFormat& f : outputFormats())
            if (codec == f.codec) forWhat = f.extension;
        error = forWhat.empty() ? "no format has the codec " + codec
                                : "--codec " + codec + " is for a " + forWhat + " output, not --out " + path;
        return false;
    }
    // Only an empty extension reaches here without a format.
    kind = chosen != nullptr ? chosen->kind : OutputKind::PngFolder;
    return true;
}

OutputKind outputKind(const std::string& path, const std::string& codec) {
    OutputKind kind = OutputKind::PngFolder;
    std::string error;
    // The error text is dropped, and any rejected path or codec falls back to PngFolder.
    return outputKind(path, codec, kind, error) ? kind : OutputKind::PngFolder;
}

std::string outputFormatsText() {
    std::string text;
    for (const std::string& e : extensions()) {
        // For ".mov" this gives "NAME.mov (HAP with alpha; with --codec hapq: HAP Q, no alpha;
        // with --codec prores: ProRes 4444 with alpha)".
        text += (text.empty() ? "NAME" : ", NAME") + e + " (";
        bool first = true;
        for (const OutputFormat& f : outputFormats()) {
            if (e != f.extension) continue;
            text += first ? f.what : std::string("; with --codec ") + f.codec + ": " + f.what;
            first = false;
        }
        text += ")";
    }
    return text;
}

std::unique_ptr<FrameWriter> openWriter(const OutputSettings& settings, std::ostream& notes, std::string& error) {
    switch (settings.kind) {
        case OutputKind::PngFolder:
        case OutputKind::PngFile: return openPngWriter(settings, error);
        case OutputKind::Gif: return openGifWriter(settings, error);
        case OutputKind::WebP: return openWebpWriter(settings, notes, error);
        // Mp4, HapMov, HapQMov, ProResMov and WebM all go to the ffmpeg writer.
        default: return openFfmpegWriter(settings, notes, error);
    }
}

}  // namespace tmzhost
