// Animated WebP, written by libwebp's animation encoder: straight alpha kept in full, looping
// forever, each frame only where it changed. The encoder holds the encoded frames until the
// end (the file's header counts them), so memory grows with the file, not with the frames.
#include "host/encode/writer_webp.h"

#include "host/encode/image_io.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace tmzhost {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMaxSide = WEBP_MAX_DIMENSION;

// Lossless at libwebp's fastest method: at 1080p a quarter of the time of lossy colour with a
// lossless alpha plane (the best lossy method for speed), and exact, for files 1.7 to 2.7 times
// larger on drawn logos.
void chooseSettings(WebPConfig& config) {
    config.lossless = 1;
    config.method = 0;
    config.quality = 25.0f;  // for lossless, the effort: below 50 the same file here, at the same speed
}

class WebpWriter : public FrameWriter {
public:
    WebpWriter(const OutputSettings& settings, WebPAnimEncoder* encoder, const WebPConfig& config)
        : settings_(settings), encoder_(encoder), config_(config) {
        WebPPictureInit(&picture_);
        picture_.width = int(settings.width);
        picture_.height = int(settings.height);
        picture_.use_argb = 1;  // what the animation encoder works in
    }

    ~WebpWriter() override {
        WebPPictureFree(&picture_);
        if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
    }

    bool write(Image& frame, std::string& error) override {
        if (seen_ >= settings_.frames) return fail("more frames than planned for " + name(), error);
        unpremultiply(frame.rgba);
        if (!WebPPictureImportRGBA(&picture_, frame.rgba.data(), int(frame.width) * 4))
            return fail("out of memory for a frame of " + name(), error);
        if (!WebPAnimEncoderAdd(encoder_, &picture_, startOf(seen_), &config_))
            return fail("cannot encode a frame of " + name() + ": " + WebPAnimEncoderGetError(encoder_), error);
        ++seen_;
        return true;
    }

    bool finish(std::string& error) override {
        if (seen_ != settings_.frames) return fail(name() + " got fewer frames than planned", error);
        WebPData data;
        WebPDataInit(&data);
        // The last frame lasts until the loop's end.
        if (!WebPAnimEncoderAdd(encoder_, nullptr, startOf(seen_), nullptr) ||
            !WebPAnimEncoderAssemble(encoder_, &data))
            return fail("cannot assemble " + name() + ": " + WebPAnimEncoderGetError(encoder_), error);
        WebPAnimEncoderDelete(encoder_);  // its frames, before the file is written
        encoder_ = nullptr;
        const std::string temp = temporaryName(settings_.path);
        {
            std::ofstream out(fs::u8path(temp), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data.bytes), std::streamsize(data.size));
            out.close();
            WebPDataClear(&data);
            if (!out) {
                std::error_code ec;
                fs::remove(fs::u8path(temp), ec);
                return fail("cannot write '" + settings_.path + "'", error);
            }
        }
        return moveIntoPlace(temp, settings_.path, error);
    }

private:
    // Frame k starts at round(1000 k / fps) ms: the durations add up to the loop rounded once.
    int startOf(uint32_t k) const { return int(std::llround(1000.0 * k / settings_.fps)); }

    std::string name() const { return fs::u8path(settings_.path).filename().u8string(); }

    static bool fail(const std::string& what, std::string& error) {
        error = what;
        return false;
    }

    OutputSettings settings_;
    WebPAnimEncoder* encoder_;
    WebPConfig config_;
    WebPPicture picture_;
    uint32_t seen_ = 0;
};

}  // namespace

std::unique_ptr<FrameWriter> openWebpWriter(const OutputSettings& settings, std::ostream& notes, std::string& error) {
    (void)notes;
    if (settings.width > kMaxSide || settings.height > kMaxSide) {
        error = "a WebP is at most " + std::to_string(kMaxSide) + " pixels a side";
        return nullptr;
    }
    if (!prepareFileOutput(settings.path, error)) return nullptr;
    WebPConfig config;
    WebPAnimEncoderOptions options;
    if (!WebPConfigInit(&config) || !WebPAnimEncoderOptionsInit(&options)) {
        error = "this libwebp is not the one the host was built with";
        return nullptr;
    }
    chooseSettings(config);
    options.anim_params.loop_count = 0;          // forever
    options.anim_params.bgcolor = 0x00000000;    // transparent where no frame has drawn
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(int(settings.width), int(settings.height), &options);
    if (encoder == nullptr || !WebPValidateConfig(&config)) {
        if (encoder != nullptr) WebPAnimEncoderDelete(encoder);
        error = "cannot start the WebP encoder";
        return nullptr;
    }
    return std::make_unique<WebpWriter>(settings, encoder, config);
}

}  // namespace tmzhost
