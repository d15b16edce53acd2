// PNG frames: a folder of NAME-0000.png ..., or one NAME.png. PNG stores straight alpha.
#include "host/image_io.h"
#include "host/writer.h"

#include <filesystem>

namespace tmzhost {

namespace fs = std::filesystem;

namespace {

// Writes each frame as a PNG, into the folder under numbered names or to the single file, and
// keeps every path written so an unfinished run can be undone.
class PngWriter : public FrameWriter {
public:
    PngWriter(const OutputSettings& settings, bool madeFolder) : settings_(settings), madeFolder_(madeFolder) {}

    // Given up: the frames of this run go, and the folder if this run made it.
    ~PngWriter() override {
        // After finish() everything written stays.
        if (finished_) return;
        std::error_code ec;
        for (const std::string& path : written_) fs::remove(fs::u8path(path), ec);
        // is_empty keeps a folder that holds other files; the error_code forms keep the destructor
        // from throwing.
        if (madeFolder_ && fs::is_empty(fs::u8path(settings_.path), ec)) fs::remove(fs::u8path(settings_.path), ec);
    }

    bool write(Image& frame, std::string& error) override {
        // Changes the caller's frame in place, as the interface allows.
        unpremultiply(frame.rgba);
        const std::string path =
            settings_.kind == OutputKind::PngFile
                ? settings_.path
                : joinFolder(settings_.path, frameFileName(settings_.prefix, index_, settings_.frames));
        if (!writePngFile(path, frame, error)) return false;
        // Recorded only after writePngFile succeeds.
        written_.push_back(path);
        ++index_;
        return true;
    }

    bool finish(std::string&) override {
        finished_ = true;
        return true;
    }

private:
    OutputSettings settings_;
    bool madeFolder_;
    uint32_t index_ = 0;
    std::vector<std::string> written_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<FrameWriter> openPngWriter(const OutputSettings& settings, std::string& error) {
    if (settings.kind == OutputKind::PngFile) {
        if (settings.frames != 1) {
            error = "'" + settings.path + "' holds one frame: give --frames 1, or a folder for " +
                    std::to_string(settings.frames) + " frames";
            return nullptr;
        }
        if (!prepareFileOutput(settings.path, error)) return nullptr;
        return std::make_unique<PngWriter>(settings, false);
    }
    std::error_code ec;
    // Checked before makeFolder, so madeFolder is true only when this run creates the folder, and
    // only such a folder is removed on failure.
    const bool existed = fs::exists(fs::u8path(settings.path), ec);
    if (!makeFolder(settings.path, error)) return nullptr;
    return std::make_unique<PngWriter>(settings, !existed);
}

}  // namespace tmzhost
