#include "host/encode/queued_writer.h"

#include "host/support/console.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tmzhost {

namespace {

class QueuedWriter : public FrameWriter {
public:
    QueuedWriter(std::unique_ptr<FrameWriter> inner, size_t maxQueuedBytes)
        : inner_(std::move(inner)), maxBytes_(maxQueuedBytes), thread_([this] { run(); }) {}

    ~QueuedWriter() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.clear();  // given up: what waits is not written
        }
        stop();
    }

    bool write(Image& frame, std::string& error) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // At least one frame waits, however large.
        changed_.wait(lock, [&] { return failed_ || queue_.empty() || bytes_ + frame.rgba.size() <= maxBytes_; });
        if (failed_) {
            error = error_;
            return false;
        }
        bytes_ += frame.rgba.size();
        queue_.push_back(std::move(frame));
        // The next frame goes into a buffer the encoder is done with, not into new pages.
        if (!spare_.empty()) {
            bytes_ -= spare_.size();
            frame.rgba = std::move(spare_);
            spare_ = std::vector<uint8_t>();
        }
        changed_.notify_all();
        return true;
    }

    int passes() const override { return inner_->passes(); }
    uint32_t sampleSize() const override { return inner_->sampleSize(); }
    void fileSize(uint32_t& width, uint32_t& height) const override { inner_->fileSize(width, height); }

    // Between passes: once the queue is empty and the thread idle, the pass ends on this thread.
    bool endPass(std::string& error) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return failed_ || (queue_.empty() && !busy_); });
            if (failed_) {
                error = error_;
                return false;
            }
        }
        return inner_->endPass(error);
    }

    bool finish(std::string& error) override {
        stop();
        if (failed_) {
            error = error_;
            return false;
        }
        return inner_->finish(error);
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Image frame = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            std::string error = "interrupted";
            // Interrupted: what waits is not written.
            const bool ok = failed_ || (interruptSignal() == 0 && inner_->write(frame, error));
            lock.lock();
            if (spare_.empty())
                spare_ = std::move(frame.rgba);  // still counted
            else
                bytes_ -= frame.rgba.size();
            busy_ = false;
            if (!ok && !failed_) {
                failed_ = true;
                error_ = error;
            }
            changed_.notify_all();
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    std::unique_ptr<FrameWriter> inner_;
    size_t maxBytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Image> queue_;
    std::vector<uint8_t> spare_;  // a written frame's pixels, for the next frame
    size_t bytes_ = 0;            // of the frames waiting, the one with the writer and the spare
    bool closing_ = false;
    bool busy_ = false;  // a frame is with the inner writer
    bool failed_ = false;
    std::string error_;
    std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace

std::unique_ptr<FrameWriter> queuedWriter(std::unique_ptr<FrameWriter> inner, size_t maxQueuedBytes) {
    return std::make_unique<QueuedWriter>(std::move(inner), maxQueuedBytes);
}

}  // namespace tmzhost
