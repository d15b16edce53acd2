// PNG frames: a folder of NAME-0000.png ..., or one NAME.png. PNG stores straight alpha.
#include "host/encode/writer_png.h"

#include "host/encode/image_io.h"
#include "host/encode/writer.h"

#include <libdeflate.h>

#include <cstring>
#include <filesystem>
#include <new>

namespace tmzhost {

namespace fs = std::filesystem;

namespace {

// Big-endian, as PNG stores chunk lengths, image sizes and CRCs.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

// Length, type and data are in place from `start`; appends the CRC of type and data.
void closeChunk(std::vector<uint8_t>& out, size_t start) {
    // The length counts only the data, not the 4 length bytes or the 4 type bytes: IHDR's 13 data
    // bytes give out.size() - start = 21, so 21 - 8 = 13.
    const uint32_t length = static_cast<uint32_t>(out.size() - start - 8);
    for (int i = 0; i < 4; ++i) out[start + size_t(i)] = uint8_t(length >> (24 - 8 * i));
    // The CRC covers the type and the data, so it starts 4 bytes past the length field.
    put32(out, libdeflate_crc32(0, out.data() + start + 4, out.size() - start - 4));
}

// Writes a zero length for closeChunk to patch later, and returns where the chunk starts.
size_t openChunk(std::vector<uint8_t>& out, const char* type) {
    const size_t start = out.size();
    put32(out, 0);
    out.insert(out.end(), type, type + 4);
    return start;
}

}  // namespace

// A null compressor becomes std::bad_alloc, so a PngEncoder that exists always has a compressor.
PngEncoder::PngEncoder(int level, Filter filter)
    : compressor_(libdeflate_alloc_compressor(level)), filter_(filter) {
    if (compressor_ == nullptr) throw std::bad_alloc();
}

PngEncoder::~PngEncoder() { libdeflate_free_compressor(compressor_); }

const std::vector<uint8_t>& PngEncoder::encode(const Image& image) {
    const size_t stride = size_t(image.width) * 4;
    // Each row gets one filter byte in front: 100 pixels wide gives a stride of 400 and rows of
    // 401 bytes.
    rows_.resize((stride + 1) * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.rgba.data() + y * stride;
        uint8_t* out = rows_.data() + y * (stride + 1);
        // The first row has none above: Up is None there.
        const Filter f = (filter_ == Filter::Up && y == 0) ? Filter::None : filter_;
        out[0] = static_cast<uint8_t>(f);
        ++out;
        switch (f) {
            case Filter::None: std::memcpy(out, row, stride); break;
            // Each byte minus the same channel one pixel to the left; the first pixel has nothing
            // to its left and is copied as it is.
            case Filter::Sub:
                std::memcpy(out, row, 4);
                for (size_t i = 4; i < stride; ++i) out[i] = uint8_t(row[i] - row[i - 4]);
                break;
            case Filter::Up: {
                // Reads the unfiltered row above from the source image; the check above guarantees
                // y > 0 here.
                const uint8_t* above = row - stride;
                for (size_t i = 0; i < stride; ++i) out[i] = uint8_t(row[i] - above[i]);
                break;
            }
        }
    }

    // The buffer is reused across calls, so the returned reference is only good until the next
    // encode.
    file_.clear();
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    file_.insert(file_.end(), kSignature, kSignature + 8);
    size_t chunk = openChunk(file_, "IHDR");
    put32(file_, image.width);
    put32(file_, image.height);
    const uint8_t header[5] = {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, filters of method 0, no interlace
    file_.insert(file_.end(), header, header + 5);
    closeChunk(file_, chunk);

    chunk = openChunk(file_, "IDAT");
    // The buffer is sized to libdeflate's bound so the compressed data fits, then shrunk to what
    // was actually written.
    const size_t bound = libdeflate_zlib_compress_bound(compressor_, rows_.size());
    const size_t at = file_.size();
    file_.resize(at + bound);
    const size_t packed = libdeflate_zlib_compress(compressor_, rows_.data(), rows_.size(), file_.data() + at, bound);
    file_.resize(at + packed);
    closeChunk(file_, chunk);

    // IEND has no data: a zero length, and a CRC of the type alone.
    closeChunk(file_, openChunk(file_, "IEND"));
    return file_;
}

namespace {

class PngWriter : public FrameWriter {
public:
    PngWriter(const OutputSettings& settings, bool madeFolder) : settings_(settings), madeFolder_(madeFolder) {}

    // Given up: the frames of this run go, and the folder if this run made it.
    ~PngWriter() override {
        if (finished_) return;
        std::error_code ec;
        for (const std::string& path : written_) fs::remove(fs::u8path(path), ec);
        // The folder is removed only if this run created it and it is now empty, so files from
        // elsewhere keep it in place.
        if (madeFolder_ && fs::is_empty(fs::u8path(settings_.path), ec)) fs::remove(fs::u8path(settings_.path), ec);
    }

    bool write(Image& frame, std::string& error) override {
        // Changes the caller's frame in place, since PNG stores straight alpha.
        unpremultiply(frame.rgba);
        const std::string path =
            settings_.kind == OutputKind::PngFile
                ? settings_.path
                : joinFolder(settings_.path, frameFileName(settings_.prefix, index_, settings_.frames));
        if (!writeFileBytes(path, encoder_.encode(frame), error)) return false;
        // Recorded only after a successful write, so the destructor removes only files this run
        // wrote.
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
    PngEncoder encoder_;
    uint32_t index_ = 0;
    std::vector<std::string> written_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<FrameWriter> openPngWriter(const OutputSettings& settings, std::string& error) {
    if (settings.kind == OutputKind::PngFile) {
        // A single PNG file holds exactly one frame; any other count is turned away before
        // anything is created.
        if (settings.frames != 1) {
            error = "'" + settings.path + "' holds one frame: give --frames 1, or a folder for " +
                    std::to_string(settings.frames) + " frames";
            return nullptr;
        }
        if (!prepareFileOutput(settings.path, error)) return nullptr;
        return std::make_unique<PngWriter>(settings, false);
    }
    std::error_code ec;
    // Checked before makeFolder, so madeFolder is true only when this call created the folder; an
    // error reading it counts as not existing.
    const bool existed = fs::exists(fs::u8path(settings.path), ec);
    if (!makeFolder(settings.path, error)) return nullptr;
    return std::make_unique<PngWriter>(settings, !existed);
}

}  // namespace tmzhost
