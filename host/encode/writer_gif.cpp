// Animated GIFs, written here rather than by ffmpeg: one palette for the whole loop, made by
// libimagequant from a sample of its frames drawn first; the file from a pass over every frame,
// each pixel the palette's nearest colour. Nothing holds a frame from one pass to the next, so
// memory does not grow with the loop's length, and each frame's delay is ours to round.
#include "host/encode/writer_gif.h"

#include "host/encode/image_io.h"

#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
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

// Frames the palette is made from, spread over the loop: as good a palette as one from every
// frame of the loops tried, for the drawing of a few frames more.
constexpr uint32_t kSampleFrames = 12;

}  // namespace

GifPalette::GifPalette(const uint8_t (*colours)[3], size_t count) {
    for (size_t i = 0; i < count && i < 256; ++i)
        byGreen_.push_back({colours[i][0], colours[i][1], colours[i][2], uint8_t(i)});
    if (byGreen_.empty()) byGreen_.push_back({0, 0, 0, 0});
    std::sort(byGreen_.begin(), byGreen_.end(), [](const Entry& a, const Entry& b) { return a.g < b.g; });
    // Every slot starts as black's true entry, so an empty slot answers nothing wrong.
    cache_.assign(kCacheSize, nearest(0, 0, 0));
}

uint8_t GifPalette::nearest(uint8_t r, uint8_t g, uint8_t b) const {
    // Outwards from the entries of the same green, until green alone is further than the best.
    const auto start = std::lower_bound(byGreen_.begin(), byGreen_.end(), g,
                                        [](const Entry& e, uint8_t value) { return e.g < value; });
    int best = 1 << 30;
    uint8_t index = 0;
    auto consider = [&](const Entry& e) {
        const int dr = int(e.r) - r, dg = int(e.g) - g, db = int(e.b) - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best || (d == best && e.index < index)) {
            best = d;
            index = e.index;
        }
    };
    auto up = start;
    auto down = start;
    for (;;) {
        const bool upOpen = up != byGreen_.end() && (int(up->g) - g) * (int(up->g) - g) <= best;
        const bool downOpen = down != byGreen_.begin() && (g - int((down - 1)->g)) * (g - int((down - 1)->g)) <= best;
        if (!upOpen && !downOpen) break;
        if (upOpen) consider(*up++);
        if (downOpen) consider(*--down);
    }
    return index;
}

void GifPalette::remap(const std::vector<uint8_t>& rgba, std::vector<uint8_t>& indices) {
    const size_t count = rgba.size() / 4;
    indices.resize(count);
    uint32_t lastKey = ~0u;
    uint8_t last = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &rgba[i * 4];
        const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        if (key != lastKey) {
            // Direct-mapped: the colour above its index.
            uint32_t& slot = cache_[(key * 2654435761u) >> (32 - kCacheBits)];
            if ((slot >> 8) != key) slot = key << 8 | nearest(p[0], p[1], p[2]);
            last = uint8_t(slot);
            lastKey = key;
        }
        indices[i] = last;
    }
}

namespace {

class GifWriter : public FrameWriter {
public:
    explicit GifWriter(const OutputSettings& settings)
        : settings_(settings), temp_(temporaryName(settings.path)), delays_(gifDelays(settings.frames, settings.fps)),
          attr_(liq_attr_create()), histogram_(liq_histogram_create(attr_)) {}

    ~GifWriter() override {
        if (histogram_ != nullptr) liq_histogram_destroy(histogram_);
        liq_attr_destroy(attr_);
        std::error_code ec;
        if (!finished_) {
            file_.reset();  // closed before it goes
            fs::remove(fs::u8path(temp_), ec);
        }
    }

    int passes() const override { return 2; }
    uint32_t sampleSize() const override { return kSampleFrames; }

    bool write(Image& frame, std::string& error) override {
        compositeOver(frame.rgba, settings_.background);
        return palette_ ? writeFrame(frame, error) : addToPalette(frame, error);
    }

    bool endPass(std::string& error) override {
        if (palette_ || seen_ != std::min(kSampleFrames, settings_.frames))
            return fail("GIF passes out of order", error);
        liq_result* result = nullptr;
        if (liq_histogram_quantize(histogram_, attr_, &result) != LIQ_OK)
            return fail("cannot make the palette of " + name(), error);
        liq_histogram_destroy(histogram_);
        histogram_ = nullptr;
        const liq_palette* colours = liq_get_palette(result);
        uint8_t table[256][3] = {};
        for (unsigned i = 0; i < colours->count && i < 256; ++i) {
            const liq_color& c = colours->entries[i];
            table[i][0] = c.r;
            table[i][1] = c.g;
            table[i][2] = c.b;
        }
        const size_t count = colours->count;
        liq_result_destroy(result);
        palette_ = std::make_unique<GifPalette>(table, count);
        seen_ = 0;

        file_ = std::make_unique<OutputFile>();
        if (!file_->open(temp_, settings_.path, error)) return false;
        append(bytes_, {'G', 'I', 'F', '8', '9', 'a'});
        put16(bytes_, settings_.width);
        put16(bytes_, settings_.height);
        // Global table of 256 colours (8 bits each); no background index, square pixels.
        append(bytes_, {0xF7, 0, 0});
        for (const auto& c : table) append(bytes_, {c[0], c[1], c[2]});
        // Loops forever: NETSCAPE2.0 with 0 repeats.
        append(bytes_, {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0});
        return flush(error);
    }

    bool finish(std::string& error) override {
        if (!palette_ || seen_ != settings_.frames) return fail("GIF passes out of order", error);
        bytes_.push_back(0x3B);
        if (!flush(error) || !file_->close(error) || !moveIntoPlace(temp_, settings_.path, error)) return false;
        finished_ = true;
        return true;
    }

private:
    std::string name() const { return fs::u8path(settings_.path).filename().u8string(); }

    bool fail(const std::string& what, std::string& error) {
        error = what;
        return false;
    }

    bool addToPalette(Image& frame, std::string& error) {
        ++seen_;
        liq_image* image = liq_image_create_rgba(attr_, frame.rgba.data(), int(frame.width), int(frame.height), 0.0);
        // Every pixel counts the same, as the difference a viewer sees is measured; it spares
        // the maps of edges and noise that libimagequant would weigh the pixels by.
        everyPixel_.resize(size_t(frame.width) * frame.height, 255);
        if (image != nullptr)
            liq_image_set_importance_map(image, everyPixel_.data(), everyPixel_.size(), LIQ_COPY_PIXELS);
        const bool ok = image != nullptr && liq_histogram_add_image(histogram_, attr_, image) == LIQ_OK;
        if (image != nullptr) liq_image_destroy(image);
        return ok || fail("cannot count the colours of " + name(), error);
    }

    bool writeFrame(const Image& frame, std::string& error) {
        if (seen_ >= settings_.frames) return fail("more frames than planned for " + name(), error);
        palette_->remap(frame.rgba, indices_);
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
            appendGifLzw(indices_.data(), indices_.size(), bytes_);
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
        const bool ok = file_->write(bytes_.data(), bytes_.size(), error);
        bytes_.clear();
        return ok;
    }

    OutputSettings settings_;
    std::string temp_;
    std::vector<uint16_t> delays_;
    liq_attr* attr_;
    liq_histogram* histogram_;
    std::unique_ptr<GifPalette> palette_;  // once the sample is counted
    uint32_t seen_ = 0;                    // frames of this pass
    std::unique_ptr<OutputFile> file_;
    std::vector<uint8_t> bytes_;  // what goes to the file next
    std::vector<uint8_t> everyPixel_;  // the sample's importance: all alike
    std::vector<uint8_t> indices_, previous_, crop_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<FrameWriter> openGifWriter(const OutputSettings& settings, std::string& error) {
    if (settings.width > 65535 || settings.height > 65535) {
        error = "a GIF is at most 65535 pixels a side";
        return nullptr;
    }
    if (!prepareFileOutput(settings.path, error)) return nullptr;
    return std::make_unique<GifWriter>(settings);
}

}  // namespace tmzhost
