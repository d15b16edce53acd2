// MP4, HAP, HAP Q, ProRes and WebM loops, encoded by the ffmpeg program: frames go to its standard
// input as raw RGBA, it writes a temporary file that gets the loop's name once ffmpeg succeeded.
#include "host/support/console.h"
#include "host/support/numbers.h"
#include "host/encode/image_io.h"
#include "host/encode/writer_ffmpeg.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace tmzhost {

namespace fs = std::filesystem;

namespace {

struct Format {
    OutputFormat names;
    const char* encoder;  // as a message names it
    // What the encoder is given. A YUV one is converted from RGB with the BT.709 matrix at limited
    // range and tagged so in the bitstream and the container: untagged HD is read as BT.709 by
    // browsers, mpv and GStreamer but as BT.601 by others, which shifts saturated colours.
    const char* pixels;
    const char* codecArguments;  // one argument per word
    const char* muxer;
    const char* muxerArguments;
    bool alpha;           // false: over the background
    uint32_t multiple;    // the encoder needs sides that are multiples of this
    const char* why;      // ... because
    const char* vendor;   // the sample description's vendor, where ffmpeg's own ("FFMP") would mislead
    bool probe;           // asked for before the render: an encoder some ffmpeg builds lack (a
                          // missing x264 shows as ffmpeg's own message)
};

// Settings for speed at equal quality, measured on 1080p frames of the module against the frames
// drawn: x264's ultrafast at CRF 16 is as close to them as medium at 18 (the 4:2:0 chroma is what
// both lose) in half the time and a third of the memory, for files twice as large; libvpx in real
// time without look-ahead is as close as "good" with it in under half the time, and its memory no
// longer grows with look-ahead frames. In one thread it leaves the other core to the drawing: a
// tenth less CPU a frame at 1080p, for a file a fifth smaller and closer to the frames (58.1 dB
// against 57.1 with row threads).
const Format kFormats[] = {
    {{OutputKind::Mp4, ".mp4", "", "H.264, no alpha"},
     "H.264 (libx264)", "yuv420p", "-c:v libx264 -preset ultrafast -crf 16", "mp4", "-movflags +faststart",
     false, 2, "H.264 in yuv420p needs even sides", nullptr, false},
    {{OutputKind::HapMov, ".mov", "hap", "HAP with alpha"},
     "HAP", "rgba", "-c:v hap -format hap_alpha", "mov", "", true, 4, "HAP needs sides that are multiples of 4", nullptr, true},
    {{OutputKind::HapQMov, ".mov", "hapq", "HAP Q, no alpha"},
     "HAP Q", "rgba", "-c:v hap -format hap_q", "mov", "", false, 4, "HAP Q needs sides that are multiples of 4", nullptr, true},
    // 4444 (profile 4, ap4h) with its alpha, marked as Apple's own encoder marks it, in the frame
    // header (apl0) and the sample description (appl), so that editors take it as such.
    // prores_aw: a third of prores_ks's time at 1080p.
    {{OutputKind::ProResMov, ".mov", "prores", "ProRes 4444 with alpha"},
     "ProRes 4444", "yuva444p10le", "-c:v prores_aw -profile:v 4 -vendor apl0", "mov", "", true, 1, "", "appl", true},
    // yuva420p: the alpha goes in a second VP9 stream that the muxer marks (alpha_mode), which
    // browsers and streaming programs read.
    {{OutputKind::WebM, ".webm", "", "VP9 with alpha"},
     "VP9 (libvpx-vp9)", "yuva420p",
     "-c:v libvpx-vp9 -crf 24 -b:v 0 -deadline realtime -cpu-used 6 -lag-in-frames 0 -threads 1", "webm", "",
     true, 1, "", nullptr, true},
};

const Format& formatOf(OutputKind kind) {
    for (const Format& f : kFormats)
        if (f.names.kind == kind) return f;
    return kFormats[0];
}

bool isYuv(const Format& f) { return std::strncmp(f.pixels, "yuv", 3) == 0; }

void appendWords(std::vector<std::string>& args, const char* words) {
    std::istringstream in(words);
    for (std::string w; in >> w;) args.push_back(w);
}

// The pixel conversion: RGB to the encoder's YUV with BT.709 at limited range, the frames
// tagged so (ProRes writes its frame header from them), and the same tags for the encoder and
// muxer (H.264's VUI, VP9's colour space, MOV's colr, WebM's Colour).
void appendPixels(std::vector<std::string>& args, const Format& f, const std::string& pad) {
    std::string filter = pad;
    if (isYuv(f)) {
        filter += (filter.empty() ? "" : ",") + std::string("scale=out_color_matrix=bt709:out_range=tv,format=") +
                  f.pixels + ",setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709";
    }
    if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
    args.insert(args.end(), {"-pix_fmt", f.pixels});
    if (isYuv(f))
        args.insert(args.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                 "-color_range", "tv"});
}

std::string hex(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

uint32_t roundUp(uint32_t v, uint32_t multiple) { return (v + multiple - 1) / multiple * multiple; }

std::vector<std::string> arguments(const OutputSettings& s, const std::string& target) {
    const Format& f = formatOf(s.kind);
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y",   "-f", "rawvideo", "-pix_fmt",
                                  "rgba",         "-s",        std::to_string(s.width) + "x" + std::to_string(s.height),
                                  "-r",           numberText(s.fps), "-i",  "-"};
    const uint32_t w = roundUp(s.width, f.multiple), h = roundUp(s.height, f.multiple);
    std::string pad;
    if (w != s.width || h != s.height)
        pad = "pad=" + std::to_string(w) + ":" + std::to_string(h) + ":0:0:color=" +
              (f.alpha ? std::string("0x00000000") : hex(s.background));
    appendPixels(a, f, pad);
    appendWords(a, f.codecArguments);
    a.insert(a.end(), {"-an", "-f", f.muxer});
    appendWords(a, f.muxerArguments);
    a.push_back(target);
    return a;
}

// A one-frame encode to nowhere with the format's own conversion and encoder options: whether
// this ffmpeg has the encoder, its pixel format and its options.
bool hasEncoder(const std::string& ffmpeg, const Format& f) {
    if (!f.probe) return true;
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "quiet", "-f", "lavfi", "-i", "color=c=black:s=16x16:d=0.04"};
    appendPixels(a, f, "");
    appendWords(a, f.codecArguments);
    a.insert(a.end(), {"-f", "null", "-"});
    std::string error;
    std::unique_ptr<ChildProcess> probe = ChildProcess::start(ffmpeg, a, false, std::string(), error);
    return probe && probe->finish() == 0;
}

// ffmpeg's encoders take a new buffer of several MiB for every packet. At glibc's default
// thresholds each is mapped, faulted in page by page and unmapped again: two thirds of HAP's time
// at 1080p. Raised thresholds keep such buffers in the heap. A user's own tunables come after
// ours, so they win; other C libraries ignore the variable.
std::vector<std::string> encoderEnvironment() {
    std::string tunables = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=134217728";
    std::string given;
    if (environmentValue("GLIBC_TUNABLES", given) && !given.empty()) tunables += ":" + given;
    return {"GLIBC_TUNABLES=" + tunables};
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

uint64_t bigEndian(const char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | uint8_t(p[i]);
    return v;
}

// Where the vendor of the first sample description lies in a QuickTime file: the boxes from
// moov down to stsd, whose first entry holds size, format, 6 reserved bytes, the data reference,
// version, revision and then the vendor. 0 when the file has no such box.
uint64_t vendorOffset(std::istream& in) {
    static const char* const kPath[] = {"moov", "trak", "mdia", "minf", "stbl", "stsd"};
    in.seekg(0, std::ios::end);
    uint64_t end = uint64_t(in.tellg()), at = 0;
    for (const char* want : kPath) {
        for (;;) {
            char head[16];
            if (at + 8 > end || !in.seekg(std::streamoff(at)) || !in.read(head, 8)) return 0;
            uint64_t size = bigEndian(head, 4), body = 8;
            if (size == 1) {
                if (!in.read(head + 8, 8)) return 0;
                size = bigEndian(head + 8, 8);
                body = 16;
            } else if (size == 0) {
                size = end - at;
            }
            if (size < body || at + size > end) return 0;
            if (std::memcmp(head + 4, want, 4) == 0) {
                end = at + size;
                at += body;
                break;
            }
            at += size;
        }
    }
    at += 8;  // stsd's version, flags and entry count
    return at + 24 <= end ? at + 20 : 0;
}

// Writes `vendor` over ffmpeg's "FFMP" in the sample description, in place.
bool markVendor(const std::string& file, const char* vendor, std::string& error) {
    std::fstream io(fs::u8path(file), std::ios::binary | std::ios::in | std::ios::out);
    const uint64_t at = io ? vendorOffset(io) : 0;
    char old[4] = {};
    if (at == 0 || !io.seekg(std::streamoff(at)) || !io.read(old, 4)) {
        error = "no sample description in '" + file + "'";
        return false;
    }
    if (std::memcmp(old, "FFMP", 4) != 0) return true;  // another muxer's choice: left as it is
    io.seekp(std::streamoff(at));
    io.write(vendor, 4);
    io.flush();
    if (!io) error = "cannot write '" + file + "'";
    return bool(io);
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
        process_ = ChildProcess::start(ffmpeg, arguments(settings_, temp_), true, log_, error, encoderEnvironment());
        if (!process_) error = "cannot start ffmpeg: " + error;
        return process_ != nullptr;
    }

    bool write(Image& frame, std::string& error) override {
        if (formatOf(settings_.kind).alpha) {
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
        const char* vendor = formatOf(settings_.kind).vendor;
        if (vendor != nullptr && !markVendor(temp_, vendor, error)) return false;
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

std::vector<OutputFormat> ffmpegFormats() {
    std::vector<OutputFormat> list;
    for (const Format& f : kFormats) list.push_back(f.names);
    return list;
}

std::unique_ptr<FrameWriter> openFfmpegWriter(const OutputSettings& settings, std::ostream& notes,
                                              std::string& error) {
    const std::string name = fs::u8path(settings.path).filename().u8string();
    if (!checkFileOutput(settings.path, error)) return nullptr;  // said before a missing ffmpeg
    const std::string ffmpeg = findProgram("ffmpeg");
    if (ffmpeg.empty()) {
        error = "ffmpeg not found: needed to write " + name;
        return nullptr;
    }
    const Format& f = formatOf(settings.kind);
    if (!hasEncoder(ffmpeg, f)) {
        error = std::string("this ffmpeg has no ") + f.encoder + " encoder (needed to write " + name + ")";
        return nullptr;
    }
    if (!prepareFileOutput(settings.path, error)) return nullptr;

    const uint32_t w = roundUp(settings.width, f.multiple), h = roundUp(settings.height, f.multiple);
    if (w != settings.width || h != settings.height)
        notes << "note: " << f.why << ": " << name << " is " << w << "x" << h << ", padded at the right and bottom"
              << (f.alpha ? " with transparency\n" : " with the background colour\n");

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
