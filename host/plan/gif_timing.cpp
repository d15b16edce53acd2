#include "host/plan/gif_timing.h"

#include "assets/animation_rules.h"

#include <filesystem>
#include <fstream>

namespace tmzhost {

namespace {

// Reads past the end give 0, as the decoder's reader does; `ended` says it happened.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    int byte() {
        if (at_ >= size_) {
            ended_ = true;
            return 0;
        }
        return bytes_[at_++];
    }
    int le16() {
        const int lo = byte();
        return lo | (byte() << 8);
    }
    void skip(size_t n) {
        if (n > size_ - at_) ended_ = true;
        at_ = n > size_ - at_ ? size_ : at_ + n;
    }
    // Data sub-blocks up to the empty one that ends them.
    void skipBlocks() {
        for (int n = byte(); n != 0 && !ended_; n = byte()) skip(static_cast<size_t>(n));
    }
    bool ended() const { return ended_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
    bool ended_ = false;
};

size_t colourTableBytes(int flags) { return (flags & 0x80) != 0 ? 3u * (2u << (flags & 7)) : 0u; }

}  // namespace

bool readGifTiming(const uint8_t* bytes, size_t size, GifTiming& out) {
    out = GifTiming();
    if (bytes == nullptr || size < 13 || bytes[0] != 'G' || bytes[1] != 'I' || bytes[2] != 'F' || bytes[3] != '8')
        return false;
    Reader in(bytes, size);
    in.skip(6);
    out.width = in.le16();
    out.height = in.le16();
    const int flags = in.byte();
    in.skip(2);  // background index, aspect
    const bool globalTable = (flags & 0x80) != 0;
    in.skip(colourTableBytes(flags));
    int32_t delayMs = 0;
    while (!in.ended()) {
        const int tag = in.byte();
        if (in.ended()) break;
        if (tag == 0x3B) break;  // trailer
        if (tag == 0x21) {
            const int label = in.byte();
            if (label == 0xF9) {
                const int length = in.byte();
                if (length != 4) {
                    in.skip(static_cast<size_t>(length));
                    continue;  // the decoder reads on from there, as a tag
                }
                in.byte();
                delayMs = 10 * in.le16();  // hundredths in the file
                in.byte();
            }
            in.skipBlocks();
        } else if (tag == 0x2C) {
            in.skip(8);  // position and size
            const int local = in.byte();
            if ((local & 0x80) == 0 && !globalTable) break;  // no colours: the decoder stops
            in.skip(colourTableBytes(local));
            if (in.byte() > 12) break;  // an LZW code size the decoder refuses
            in.skipBlocks();
            out.fileDelaysMs.push_back(delayMs);  // also when cut off: the decoder shows what it got
        } else {
            break;  // an unknown block ends decoding
        }
    }
    return true;
}

std::vector<int32_t> playedDelaysMs(const GifTiming& gif) {
    std::vector<int32_t> played;
    if (gif.width < 1 || gif.height < 1 || gif.fileDelaysMs.size() < 2) return played;
    const uint64_t kept = tmz::keptFrameLimit(gif.width, gif.height, tmz::kImageMaxSide, tmz::kImageFrameBudget);
    for (size_t i = 0; i < gif.fileDelaysMs.size() && i < kept; ++i)
        played.push_back(tmz::shownDelayMs(gif.fileDelaysMs[i]));
    if (played.size() < 2) played.clear();
    return played;
}

int64_t animationMs(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::u8path(path);
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size == 0 || size > tmz::kImageFileLimit) return 0;
    std::ifstream stream(file, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return 0;
    GifTiming gif;
    if (!readGifTiming(bytes.data(), bytes.size(), gif)) return 0;
    int64_t total = 0;
    for (const int32_t d : playedDelaysMs(gif)) total += d;
    return total;
}

}  // namespace tmzhost
