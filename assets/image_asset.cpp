#include "assets/image_asset.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ffgl/log.h"
#include "platform/platform.h"
#include "worker/worker.h"

namespace tmz {
namespace {

constexpr double kMaxClockLeftoverMs = 2000.0;

double frameDelay(const Image& image, int32_t index) {
    const size_t i = static_cast<size_t>(index);
    return shownDelayMs(i < image.delaysMs.size() ? image.delaysMs[i] : 0);
}

// Whole milliseconds of the timeline at `seconds`. A time that lands on a millisecond counts as
// that millisecond, however the host's division rounded it.
int64_t wholeMs(double seconds) {
    if (!(seconds > 0.0)) return 0;
    return static_cast<int64_t>(std::floor(std::min(seconds * 1000.0, 9.0e15) + 1e-6));
}

// Where frame `index` differs from the one before; the whole picture when the image does not say.
PixelRect changeOf(const Image& image, int32_t index) {
    const size_t i = static_cast<size_t>(index);
    if (image.changes.size() != image.frames.size()) return {0, 0, image.width, image.height};
    return image.changes[i];
}

// A decoded animation can hold hundreds of MiB: the slot's last reference is dropped on the
// worker, so freeing it never costs the render thread a frame.
void dropOnWorker(std::shared_ptr<Image> image) {
    if (!image) return;
    try {
        Worker::instance().post([image = std::move(image)]() mutable { image.reset(); });
    } catch (...) {
        // Nothing was queued; the picture is freed here instead.
    }
}

}  // namespace

ImageAsset::ImageAsset() : shared(std::make_shared<Shared>()) {}

ImageAsset::~ImageAsset() { ++shared->wanted; }

void ImageAsset::request(const std::string& text, int32_t maxSide) {
    std::string trimmed = trim(text);
    if (trimmed == path) return;
    path = std::move(trimmed);
    const uint64_t ticket = ++shared->wanted;
    loading = false;
    failed.clear();
    if (path.empty()) {
        texture.release();
        dropOnWorker(std::move(current));
        dropOnWorker(std::move(pending));
        return;
    }
    try {
        Worker::instance().post([job = shared, file = path, maxSide, ticket] { runLoad(job, file, maxSide, ticket); });
        loading = true;
    } catch (...) {
        path.clear();  // nothing is loading: the next frame asks again
    }
}

void ImageAsset::runLoad(const std::shared_ptr<Shared>& shared, const std::string& path, int32_t maxSide,
                         uint64_t ticket) {
    // Scrubbing through files queues a load per step: only the newest one is worth decoding.
    if (shared->wanted.load() != ticket) return;
    ++shared->decodes;
    std::shared_ptr<Image> image = loadImage(path, maxSide, kImageFrameBudget);
    std::shared_ptr<Image> replaced;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        replaced = std::exchange(shared->result, std::move(image));
    }
    // `replaced` (an uncollected older result) is freed here, outside the lock.
}

std::shared_ptr<Image> ImageAsset::collect() {
    std::shared_ptr<Image> result;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        result = std::move(shared->result);
        shared->result.reset();
    }
    if (!result) return nullptr;
    if (result->path != path) {
        dropOnWorker(std::move(result));
        return nullptr;
    }
    loading = false;
    if (!result->ok) {
        hostLog("Varnaquil: cannot load image '%s': %s", result->path.c_str(), result->error.c_str());
        failed = result->error.empty() ? "cannot load" : result->error;
        return nullptr;
    }
    return result;
}

void ImageAsset::deliver(std::shared_ptr<Image> image) {
    path = image->path;
    failed.clear();
    loading = true;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->result = std::move(image);
}

bool ImageAsset::receive() {
    if (std::shared_ptr<Image> image = collect()) {
        std::shared_ptr<Image> abandoned = std::exchange(pending, image);
        texture.beginUpload(image->width, image->height, image->frames.front().data(), image);
        dropOnWorker(std::move(abandoned));
    }
    if (!texture.isUploading() || !texture.pumpUpload(kUploadBytesPerFrame)) return false;
    dropOnWorker(std::exchange(current, std::move(pending)));
    pending.reset();
    frameIndex = 0;
    frameClockMs = 0.0;
    displayAspect = current->height < 1
        ? 1.0f
        : static_cast<float>(current->width) / static_cast<float>(current->height);
    frameStartsMs.assign(1, 0);
    for (int32_t i = 0; i < static_cast<int32_t>(current->frames.size()); ++i)
        frameStartsMs.push_back(frameStartsMs.back() + static_cast<int64_t>(frameDelay(*current, i)));
    playStartMs = -1;
    return true;
}

void ImageAsset::update(double dtSeconds, bool restart) {
    receive();
    play(dtSeconds, restart);
}

void ImageAsset::updateAt(double seconds, bool restart) {
    receive();
    playAt(seconds, restart);
}

void ImageAsset::play(double dtSeconds, bool restart) {
    if (!current || current->frames.size() < 2 || texture.liveId() == 0 || texture.isUploading()) return;
    const Image& image = *current;
    const int32_t count = static_cast<int32_t>(image.frames.size());
    if (restart) {
        frameIndex = 0;
        frameClockMs = 0.0;
        texture.replacePixels(image.frames[0].data());
    }
    frameClockMs += dtSeconds * 1000.0;
    double delay = frameDelay(image, frameIndex);
    if (frameClockMs < delay) return;
    // The texture holds the frame on screen: only what changed on the way to the new one is sent.
    PixelRect changed;
    for (int advance = 0; advance < kMaxFrameAdvances; ++advance) {
        frameClockMs -= delay;
        frameIndex = (frameIndex + 1) % count;
        changed = changed.united(changeOf(image, frameIndex));
        delay = frameDelay(image, frameIndex);
        if (frameClockMs < delay) break;
    }
    if (frameClockMs > kMaxClockLeftoverMs) frameClockMs = 0.0;
    texture.replacePixels(image.frames[static_cast<size_t>(frameIndex)].data(), changed);
}

void ImageAsset::playAt(double seconds, bool restart) {
    if (!current || current->frames.size() < 2 || texture.liveId() == 0 || texture.isUploading()) return;
    const Image& image = *current;
    const int32_t count = static_cast<int32_t>(image.frames.size());
    const int64_t now = wholeMs(seconds);
    if (restart || playStartMs < 0 || now < playStartMs) playStartMs = now;
    const int64_t into = (now - playStartMs) % frameStartsMs.back();
    const auto after = std::upper_bound(frameStartsMs.begin(), frameStartsMs.end(), into);
    const int32_t shown = static_cast<int32_t>(after - frameStartsMs.begin()) - 1;
    if (restart) {
        frameIndex = shown;
        texture.replacePixels(image.frames[static_cast<size_t>(shown)].data());
        return;
    }
    if (shown == frameIndex) return;
    // Only what changed on the way is sent; past a few frames, the whole picture.
    const int32_t steps = (shown - frameIndex + count) % count;
    PixelRect changed = steps > kMaxFrameAdvances ? PixelRect{0, 0, image.width, image.height} : PixelRect{};
    if (steps <= kMaxFrameAdvances)
        for (int32_t k = 1; k <= steps; ++k) changed = changed.united(changeOf(image, (frameIndex + k) % count));
    frameIndex = shown;
    texture.replacePixels(image.frames[static_cast<size_t>(shown)].data(), changed);
}

void ImageAsset::release() {
    ++shared->wanted;
    texture.release();
    dropOnWorker(std::move(current));
    dropOnWorker(std::move(pending));
    path.clear();
    loading = false;
    failed.clear();
}

}  // namespace tmz
