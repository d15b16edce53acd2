// Animated GIFs, written here rather than by ffmpeg: one palette for the whole loop, made by
// libimagequant from a first pass over the frames; the file from a second pass. Nothing holds a
// frame from one pass to the next, so memory does not grow with the loop's length, and each
// frame's delay is ours to round.
#include "host/encode/writer_gif.h"

#include "host/encode/image_io.h"
#include "host/support/numbers.h"

#include <libimagequant.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <sstream>

namespace tmzhost {

namespace fs = std::filesystem;

std::vector<uint16_t> gifDelays(uint32_t frames, double fps) {
    std::vector<uint16_t> delays(frames);
    auto at = [&](uint32_t k) { return std::llround(100.0 * k / fps); };
    for (uint32_t k = 0; k < frames; ++k) delays[k] = static_cast<uint16_t>(at(k + 1) - at(k));
    return delays;
}

namespace {

constexpr int kMinCodeSize = 8;
constexpr uint32_t kClear = 1u << kMinCodeSize, kEnd = kClear + 1;
constexpr uint32_t kMaxCode = 4095;
constexpr uint32_t kHashSize = 1u << 14;  // four times the codes: short probes

// Codes, least significant bit first, in sub-blocks of up to 255 bytes.
class CodeStream {
public:
    explicit CodeStream(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t code, int size) {
        bits_ |= uint64_t(code) << count_;
        count_ += size;
        while (count_ >= 8) {
            byte(uint8_t(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void close() {
        if (count_ > 0) byte(uint8_t(bits_));
        if (used_ > 0) flushBlock();
        out_.push_back(0);
    }

private:
    void byte(uint8_t b) {
        block_[used_++] = b;
        if (used_ == 255) flushBlock();
    }
    void flushBlock() {
        out_.push_back(uint8_t(used_));
        out_.insert(out_.end(), block_, block_ + used_);
        used_ = 0;
    }
    std::vector<uint8_t>& out_;
    uint64_t bits_ = 0;
    int count_ = 0;
    uint8_t block_[255];
    int used_ = 0;
};

}  // namespace

void appendGifLzw(const uint8_t* indices, size_t count, std::vector<uint8_t>& out) {
    out.push_back(kMinCodeSize);
    CodeStream codes(out);
    // (prefix code << 8 | next index) -> code, open addressing.
    std::vector<int32_t> keys(kHashSize, -1);
    std::vector<uint16_t> values(kHashSize);
    int size = kMinCodeSize + 1;
    uint32_t next = kEnd + 1;
    codes.put(kClear, size);
    if (count == 0) {
        codes.put(kEnd, size);
        codes.close();
        return;
    }
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < count; ++i) {
        const int32_t key = int32_t(prefix << 8 | indices[i]);
        uint32_t h = (uint32_t(key) * 2654435761u) >> 18;
        while (keys[h] != -1 && keys[h] != key) h = (h + 1) & (kHashSize - 1);
        if (keys[h] == key) {
            prefix = values[h];
            continue;
        }
        codes.put(prefix, size);
        // The decoder adds the same entry one code later; it widens its codes once the entry it
        // adds would not fit, which is when ours reaches 1 << size.
        keys[h] = key;
        values[h] = uint16_t(next);
        if (next >= (1u << size)) ++size;
        if (++next > kMaxCode) {
            codes.put(kClear, size);
            std::fill(keys.begin(), keys.end(), -1);
            size = kMinCodeSize + 1;
            next = kEnd + 1;
        }
        prefix = indices[i];
    }
    codes.put(prefix, size);
    // The decoder adds an entry for that last code too, and may widen before reading the end.
    if (next >= (1u << size) && size < 12) ++size;
    codes.put(kEnd, size);
    codes.close();
}

namespace {

// Byte by byte: GCC 12 warns wrongly about vector::insert of a list here.
void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) out.push_back(b);
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

class GifWriter : public FrameWriter {
public:
    explicit GifWriter(const OutputSettings& settings)
        : settings_(settings), temp_(temporaryName(settings.path)), delays_(gifDelays(settings.frames, settings.fps)),
          attr_(liq_attr_create()), histogram_(liq_histogram_create(attr_)) {}

    ~GifWriter() override {
        if (result_ != nullptr) liq_result_destroy(result_);
        if (histogram_ != nullptr) liq_histogram_destroy(histogram_);
        liq_attr_destroy(attr_);
        if (file_.is_open()) file_.close();
        std::error_code ec;
        if (!finished_) fs::remove(fs::u8path(temp_), ec);
    }

    int passes() const override { return 2; }

    bool write(Image& frame, std::string& error) override {
        compositeOver(frame.rgba, settings_.background);
        liq_image* image = liq_image_create_rgba(attr_, frame.rgba.data(), int(frame.width), int(frame.height), 0.0);
        if (image == nullptr) {
            error = "cannot quantize a frame of " + name();
            return false;
        }
        const bool ok = pass_ == 0 ? addToPalette(image, error) : writeFrame(image, frame, error);
        liq_image_destroy(image);
        return ok;
    }

    bool endPass(std::string& error) override {
        if (pass_ != 0 || seen_ != settings_.frames) return fail("GIF passes out of order", error);
        if (liq_histogram_quantize(histogram_, attr_, &result_) != LIQ_OK)
            return fail("cannot make the palette of " + name(), error);
        liq_histogram_destroy(histogram_);
        histogram_ = nullptr;
        liq_set_dithering_level(result_, 1.0f);
        pass_ = 1;
        seen_ = 0;
        file_.open(fs::u8path(temp_), std::ios::binary | std::ios::trunc);
        if (!file_) return fail("cannot write '" + settings_.path + "'", error);
        bytes_.clear();
        append(bytes_, {'G', 'I', 'F', '8', '9', 'a'});
        put16(bytes_, settings_.width);
        put16(bytes_, settings_.height);
        // Global table of 256 colours (8 bits each); no background index, square pixels.
        append(bytes_, {0xF7, 0, 0});
        paletteAt_ = bytes_.size();
        bytes_.resize(bytes_.size() + 256 * 3, 0);  // filled in once the first frame is remapped
        // Loops forever: NETSCAPE2.0 with 0 repeats.
        append(bytes_, {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0});
        return true;
    }

    bool finish(std::string& error) override {
        if (pass_ != 1 || seen_ != settings_.frames) return fail("GIF passes out of order", error);
        bytes_.clear();
        bytes_.push_back(0x3B);
        if (!flush(error)) return false;
        file_.close();
        if (!file_) return fail("cannot write '" + settings_.path + "'", error);
        if (!moveIntoPlace(temp_, settings_.path, error)) return false;
        finished_ = true;
        return true;
    }

private:
    std::string name() const { return fs::u8path(settings_.path).filename().u8string(); }

    bool fail(const std::string& what, std::string& error) {
        error = what;
        return false;
    }

    bool addToPalette(liq_image* image, std::string& error) {
        ++seen_;
        if (liq_histogram_add_image(histogram_, attr_, image) != LIQ_OK)
            return fail("cannot count the colours of " + name(), error);
        return true;
    }

    bool writeFrame(liq_image* image, const Image& frame, std::string& error) {
        if (seen_ >= settings_.frames) return fail("more frames than planned for " + name(), error);
        const size_t count = size_t(frame.width) * frame.height;
        indices_.resize(count);
        if (liq_write_remapped_image(result_, image, indices_.data(), count) != LIQ_OK)
            return fail("cannot remap a frame of " + name(), error);
        if (seen_ == 0) {
            // The palette is fixed for every frame: it came from all of them.
            const liq_palette* palette = liq_get_palette(result_);
            for (unsigned i = 0; i < palette->count && i < 256; ++i) {
                bytes_[paletteAt_ + i * 3] = palette->entries[i].r;
                bytes_[paletteAt_ + i * 3 + 1] = palette->entries[i].g;
                bytes_[paletteAt_ + i * 3 + 2] = palette->entries[i].b;
            }
        }
        // Only the rectangle that changed since the frame before; the rest stays on screen.
        uint32_t x0 = 0, y0 = 0, x1 = frame.width, y1 = frame.height;
        if (seen_ > 0) changedRectangle(frame.width, frame.height, x0, y0, x1, y1);
        // Graphic control: keep the frame when the next comes (disposal 1), no transparency.
        append(bytes_, {0x21, 0xF9, 0x04, 0x04});
        put16(bytes_, delays_[seen_]);
        append(bytes_, {0, 0});
        bytes_.push_back(0x2C);
        put16(bytes_, x0);
        put16(bytes_, y0);
        put16(bytes_, x1 - x0);
        put16(bytes_, y1 - y0);
        bytes_.push_back(0);
        if (x0 == 0 && y0 == 0 && x1 == frame.width && y1 == frame.height) {
            appendGifLzw(indices_.data(), count, bytes_);
        } else {
            crop_.clear();
            for (uint32_t y = y0; y < y1; ++y) {
                const uint8_t* row = &indices_[size_t(y) * frame.width];
                crop_.insert(crop_.end(), row + x0, row + x1);
            }
            appendGifLzw(crop_.data(), crop_.size(), bytes_);
        }
        previous_.swap(indices_);
        ++seen_;
        return flush(error);
    }

    // The smallest rectangle holding every index that differs from the previous frame; one
    // pixel when none does.
    void changedRectangle(uint32_t w, uint32_t h, uint32_t& x0, uint32_t& y0, uint32_t& x1, uint32_t& y1) const {
        x0 = w;
        y0 = h;
        x1 = y1 = 0;
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* a = &indices_[size_t(y) * w];
            const uint8_t* b = &previous_[size_t(y) * w];
            if (std::memcmp(a, b, w) == 0) continue;
            uint32_t l = 0, r = w;
            while (a[l] == b[l]) ++l;
            while (a[r - 1] == b[r - 1]) --r;
            if (l < x0) x0 = l;
            if (r > x1) x1 = r;
            if (y < y0) y0 = y;
            y1 = y + 1;
        }
        if (x1 == 0) {
            x0 = y0 = 0;
            x1 = y1 = 1;
        }
    }

    bool flush(std::string& error) {
        file_.write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
        bytes_.clear();
        if (!file_) return fail("cannot write '" + settings_.path + "'", error);
        return true;
    }

    OutputSettings settings_;
    std::string temp_;
    std::vector<uint16_t> delays_;
    liq_attr* attr_;
    liq_histogram* histogram_;
    liq_result* result_ = nullptr;
    int pass_ = 0;
    uint32_t seen_ = 0;  // frames of this pass
    std::ofstream file_;
    std::vector<uint8_t> bytes_;  // what goes to the file next
    size_t paletteAt_ = 0;
    std::vector<uint8_t> indices_, previous_, crop_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<FrameWriter> openGifWriter(const OutputSettings& settings, std::ostream& notes, std::string& error) {
    if (settings.width > 65535 || settings.height > 65535) {
        error = "a GIF is at most 65535 pixels a side";
        return nullptr;
    }
    if (!prepareFileOutput(settings.path, error)) return nullptr;
    if (settings.fps > 50.0)
        notes << "note: GIF delays are whole hundredths of a second and players slow down delays under 0.02 s: "
              << numberText(settings.fps) << " fps will not play at its speed (50 or less will)\n";
    return std::make_unique<GifWriter>(settings);
}

}  // namespace tmzhost
