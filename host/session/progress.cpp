/*
 * Formats progress text and decides when to show it. Progress::update prints a plain line at each
 * quarter when the stream is not a terminal, or on a terminal redraws one line in place with a
 * carriage return at most every 0.1 seconds; close ends that line with a newline.
 */
#include "host/session/progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace tmzhost {

namespace {
constexpr int kBarWidth = 24;
constexpr double kRedrawSeconds = 0.1;  // a line per frame at 60 fps would flicker and cost
}  // namespace

std::string clockText(double seconds) {
    // Written as a negated comparison so that NaN, for which the comparison is false, also becomes
    // 0.
    if (!(seconds >= 0.0)) seconds = 0.0;
    // Example: 125.37 s gives 1254 tenths; 1254 / 600 = 2, 125 % 60 = 5, 1254 % 10 = 4, so
    // "2:05.4".
    const long tenths = std::lround(seconds * 10.0);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, (tenths / 10) % 60, tenths % 10);
    return text;
}

std::string progressBar(uint32_t done, uint32_t total, double elapsedSeconds) {
    // A total of 0 counts as 1 so the divisions below never divide by zero.
    if (total == 0) total = 1;
    if (done > total) done = total;
    // Example: 16 of 32 frames gives 16 × 24 / 32 = 12 marks.
    const int filled = static_cast<int>(uint64_t(done) * kBarWidth / total);
    std::string bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(kBarWidth - filled), '.') + "]";
    const std::string left =
        done == 0 ? "-:--.-" : clockText(elapsedSeconds / done * (total - done));
    char text[160];
    std::snprintf(text, sizeof text, "%s  %u/%u frames  %s elapsed  %s left", bar.c_str(), done, total,
                  clockText(elapsedSeconds).c_str(), left.c_str());
    return text;
}

int quarterReached(uint32_t done, uint32_t total) {
    if (total == 0 || done == 0 || done > total) return 0;
    // Example with total 10: done 3 gives 12 / 10 = 1 and done 2 gives 0, so quarter 1 is
    // reported; done 5 gives 2 after 1, so quarter 2.
    const uint64_t now = uint64_t(done) * 4 / total, before = uint64_t(done - 1) * 4 / total;
    return now > before ? static_cast<int>(now) : 0;
}

Progress::Progress(std::ostream& stream, uint32_t total, bool terminal)
    : stream_(stream), total_(total), terminal_(terminal) {}

void Progress::update(uint32_t done, double elapsedSeconds) {
    if (total_ < 2) return;
    if (!terminal_) {
        const int quarter = quarterReached(done, total_);
        if (quarter > 0)
            stream_ << "render: " << quarter * 25 << "% (" << done << "/" << total_ << " frames, "
                    << clockText(elapsedSeconds) << ")\n"
                    << std::flush;
        return;
    }
    // The first call always draws, since lastDrawn_ starts negative, and the last frame (done
    // equal to total) always draws, so the bar ends full.
    if (done < total_ && lastDrawn_ >= 0.0 && elapsedSeconds - lastDrawn_ < kRedrawSeconds) return;
    lastDrawn_ = elapsedSeconds;
    stream_ << "\r" << progressBar(done, total_, elapsedSeconds) << std::flush;
    open_ = true;
}

void Progress::close() {
    if (!open_) return;
    stream_ << "\n" << std::flush;
    open_ = false;
}

}  // namespace tmzhost
