// MP4, HAP, ProRes and WebM loops, encoded by the ffmpeg program: frames go to its standard input as raw
// RGBA, it writes a temporary file that gets the loop's name once ffmpeg succeeded.
#include "host/support/console.h"
#include "host/support/numbers.h"
#include "host/encode/image_io.h"
#include "host/encode/writer_ffmpeg.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace tmzhost {

namespace fs = std::filesystem;

namespace {

struct Format {
    const char* muxer;
    bool straightAlpha;  // false: composited over the background
    uint32_t multiple;   // the encoder needs sides that are multiples of this
    const char* why;     // ... because
};

Format formatOf(OutputKind kind) {
    switch (kind) {
        case OutputKind::Mp4: return {"mp4", false, 2, "H.264 in yuv420p needs even sides"};
        case OutputKind::WebM: return {"webm", true, 1, ""};
        case OutputKind::ProResMov: return {"mov", true, 1, ""};
        default: return {"mov", true, 4, "HAP needs sides that are multiples of 4"};
    }
}

std::string hex(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

uint32_t roundUp(uint32_t v, uint32_t multiple) { return (v + multiple - 1) / multiple * multiple; }

std::vector<std::string> arguments(const OutputSettings& s, const std::string& target) {
    const Format f = formatOf(s.kind);
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y",   "-f", "rawvideo", "-pix_fmt",
                                  "rgba",         "-s",        std::to_string(s.width) + "x" + std::to_string(s.height),
                                  "-r",           numberText(s.fps), "-i",  "-"};
    const uint32_t w = roundUp(s.width, f.multiple), h = roundUp(s.height, f.multiple);
    std::string pad;
    if (w != s.width || h != s.height)
        pad = "pad=" + std::to_string(w) + ":" + std::to_string(h) + ":0:0:color=" +
              (f.straightAlpha ? std::string("0x00000000") : hex(s.background));
    if (!pad.empty()) a.insert(a.end(), {"-vf", pad});
    switch (s.kind) {
        case OutputKind::Mp4:
            a.insert(a.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-preset", "medium",
                               "-movflags", "+faststart"});
            break;
        case OutputKind::WebM:
            // yuva420p: the alpha goes in a second VP9 stream that the muxer marks (alpha_mode),
            // which browsers and streaming programs read.
            a.insert(a.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-crf", "30", "-b:v", "0",
                               "-deadline", "good", "-cpu-used", "5", "-row-mt", "1", "-auto-alt-ref", "0"});
            break;
        case OutputKind::ProResMov:
            // 4444 (profile 4, ap4h) with its alpha, tagged as Apple's own encoder would, so that
            // editors take it as such. prores_aw: a third of prores_ks's time at 1080p.
            a.insert(a.end(), {"-c:v", "prores_aw", "-profile:v", "4", "-pix_fmt", "yuva444p10le", "-vendor", "apl0"});
            break;
        default: a.insert(a.end(), {"-c:v", "hap", "-format", "hap_alpha"}); break;
    }
    a.insert(a.end(), {"-an", "-f", f.muxer, target});
    return a;
}

// A one-frame encode to nowhere: whether this ffmpeg has the encoder and its alpha format.
bool hasEncoder(const std::string& ffmpeg, OutputKind kind) {
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "quiet", "-f", "lavfi", "-i",
                                  "color=c=black:s=16x16:d=0.04", "-pix_fmt"};
    switch (kind) {
        case OutputKind::WebM: a.insert(a.end(), {"yuva420p", "-c:v", "libvpx-vp9"}); break;
        case OutputKind::ProResMov: a.insert(a.end(), {"yuva444p10le", "-c:v", "prores_aw", "-profile:v", "4"}); break;
        case OutputKind::HapMov: a.insert(a.end(), {"rgba", "-c:v", "hap", "-format", "hap_alpha"}); break;
        default: return true;
    }
    a.insert(a.end(), {"-f", "null", "-"});
    std::string error;
    std::unique_ptr<ChildProcess> probe = ChildProcess::start(ffmpeg, a, false, std::string(), error);
    return probe && probe->finish() == 0;
}

const char* encoderName(OutputKind kind) {
    switch (kind) {
        case OutputKind::WebM: return "VP9 (libvpx-vp9)";
        case OutputKind::ProResMov: return "ProRes 4444";
        default: return "HAP";
    }
}

// The last line ffmpeg wrote, which says why it failed.
std::string lastLine(const std::string& logFile) {
    std::ifstream in(fs::u8path(logFile), std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) last = line;
    }
    return last.empty() ? "no message" : last;
}

class FfmpegWriter : public FrameWriter {
public:
    FfmpegWriter(const OutputSettings& settings, std::string temp, std::string log)
        : settings_(settings), temp_(std::move(temp)), log_(std::move(log)) {}

    ~FfmpegWriter() override {
        if (process_) process_->stop();
        process_.reset();
        std::error_code ec;
        if (!finished_) fs::remove(fs::u8path(temp_), ec);
        fs::remove(fs::u8path(log_), ec);
    }

    bool start(const std::string& ffmpeg, std::string& error) {
        process_ = ChildProcess::start(ffmpeg, arguments(settings_, temp_), true, log_, error);
        if (!process_) error = "cannot start ffmpeg: " + error;
        return process_ != nullptr;
    }

    bool write(Image& frame, std::string& error) override {
        if (formatOf(settings_.kind).straightAlpha) {
            unpremultiply(frame.rgba);
        } else {
            compositeOver(frame.rgba, settings_.background);
        }
        if (process_->write(frame.rgba.data(), frame.rgba.size())) return true;
        process_->finish();
        error = "ffmpeg stopped reading frames: " + lastLine(log_);
        return false;
    }

    void fileSize(uint32_t& width, uint32_t& height) const override {
        width = roundUp(width, formatOf(settings_.kind).multiple);
        height = roundUp(height, formatOf(settings_.kind).multiple);
    }

    bool finish(std::string& error) override {
        const int status = process_->finish();
        process_.reset();
        if (status != 0) {
            error = "ffmpeg failed writing '" + settings_.path + "': " + lastLine(log_);
            return false;
        }
        if (!moveIntoPlace(temp_, settings_.path, error)) return false;
        finished_ = true;
        return true;
    }

private:
    OutputSettings settings_;
    std::string temp_;
    std::string log_;
    std::unique_ptr<ChildProcess> process_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<FrameWriter> openFfmpegWriter(const OutputSettings& settings, std::ostream& notes,
                                              std::string& error) {
    const std::string name = fs::u8path(settings.path).filename().u8string();
    if (!checkFileOutput(settings.path, error)) return nullptr;  // said before a missing ffmpeg
    const std::string ffmpeg = findProgram("ffmpeg");
    if (ffmpeg.empty()) {
        error = "ffmpeg not found: needed to write " + name;
        return nullptr;
    }
    if (!hasEncoder(ffmpeg, settings.kind)) {
        error = std::string("this ffmpeg has no ") + encoderName(settings.kind) + " encoder (needed to write " + name + ")";
        return nullptr;
    }
    if (!prepareFileOutput(settings.path, error)) return nullptr;

    const Format f = formatOf(settings.kind);
    const uint32_t w = roundUp(settings.width, f.multiple), h = roundUp(settings.height, f.multiple);
    if (w != settings.width || h != settings.height)
        notes << "note: " << f.why << ": " << name << " is " << w << "x" << h << ", padded at the right and bottom"
              << (f.straightAlpha ? " with transparency\n" : " with the background colour\n");

    // ffmpeg's messages go to a file of their own: only the last line is shown, on failure.
    const std::string temp = temporaryName(settings.path);
    std::error_code ec;
    const fs::path tempFolder = fs::temp_directory_path(ec);
    const std::string log =
        ec ? temp + ".log"
           : (tempFolder / fs::u8path("logotrain-host-" + std::to_string(processId()) + "-ffmpeg.log")).u8string();
    auto writer = std::make_unique<FfmpegWriter>(settings, temp, log);
    if (!writer->start(ffmpeg, error)) return nullptr;
    return writer;
}

}  // namespace tmzhost
