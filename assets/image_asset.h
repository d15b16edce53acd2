// One image slot: turns the text of a file parameter into a texture on screen. The file is read
// and decoded on the worker; the render thread only posts, collects and uploads, and plays
// animated GIF frames. Everything but Shared belongs to the render thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/staged_texture.h"

namespace tmz {

class ImageAsset {
public:
    // Where a slot and its load jobs meet; jobs co-own it, so a slot may die before they end.
    struct Shared {
        std::mutex mutex;
        std::shared_ptr<Image> result;  // last finished load not yet collected
        // The newest request's number: a queued job that is no longer the newest (the path moved
        // on, was cleared, or the slot died) ends without reading its file.
        std::atomic<uint64_t> wanted{0};
        std::atomic<uint64_t> decodes{0};  // jobs that did read and decode their file
    };

    ImageAsset();
    ~ImageAsset();  // drops references and cancels a queued load; release() gives the GL objects back
    ImageAsset(const ImageAsset&) = delete;
    ImageAsset& operator=(const ImageAsset&) = delete;

    // Every frame with the raw parameter text; posts a load only when the trimmed path changes.
    void request(const std::string& text, int32_t maxSide);
    // Every frame after request: collect, upload a band of rows, advance the animation by the
    // frame's seconds (the module's own clock).
    void update(double dtSeconds, bool restart);
    // The same on the host's timeline: the animation's frame is computed from the frame's time
    // in whole milliseconds since the picture came on screen (or was restarted), never summed,
    // so every pass of an export's loop shows the same frames.
    void updateAt(double seconds, bool restart);
    GLuint textureId() const { return texture.liveId(); }
    float aspect() const { return displayAspect; }
    // The newest request has been answered: its picture is on screen, or it failed, or there is none.
    bool settled() const { return !loading && !texture.isUploading(); }
    // Why the newest request's picture could not be loaded; empty unless it failed.
    const std::string& failure() const { return failed; }
    // A picture is being uploaded, a band of rows a frame, while the last one stays on screen.
    bool uploading() const { return texture.isUploading(); }
    void release();

    // The collection step of update, without GL: takes a waiting result, logs a failure for the
    // current path and returns a good image for it (null otherwise).
    std::shared_ptr<Image> collect();
    // Takes an image decoded elsewhere as the finished load of its path, as if that path had been
    // requested and read on the worker; nothing is posted.
    void deliver(std::shared_ptr<Image> image);

    // Body of a load job (worker thread).
    static void runLoad(const std::shared_ptr<Shared>& shared, const std::string& path, int32_t maxSide,
                        uint64_t ticket = 0);

    // What the slot holds, for inspection.
    const std::shared_ptr<Shared>& sharedState() const { return shared; }  // outlives the slot while a job runs
    const std::string& requestedPath() const { return path; }
    const std::shared_ptr<Image>& shownImage() const { return current; }  // on screen
    int32_t shownFrame() const { return frameIndex; }
    double frameClock() const { return frameClockMs; }  // ms the shown frame has been up

private:
    // Collects and uploads; true when a new picture came on screen in this call.
    bool receive();
    void play(double dtSeconds, bool restart);
    void playAt(double seconds, bool restart);

    std::shared_ptr<Shared> shared;
    std::string path;  // trimmed text of the last request
    std::shared_ptr<Image> current;
    std::shared_ptr<Image> pending;
    StagedTexture texture;
    int32_t frameIndex = 0;
    double frameClockMs = 0.0;
    std::vector<int64_t> frameStartsMs;  // of `current`'s frames in one pass; back(): the pass
    int64_t playStartMs = -1;            // timeline ms of frame 0's start; -1: at the next updateAt
    float displayAspect = 1.0f;
    bool loading = false;  // a load was posted for `path` and its result is not collected yet
    std::string failed;    // the reason the load of `path` failed
};

}  // namespace tmz
