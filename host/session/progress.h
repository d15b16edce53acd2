// Progress of a render on the error stream: on a terminal one line redrawn in place, in a pipe
// or a CI log a plain line at each quarter. The texts are pure functions.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace tmzhost {

// "[#########...........]  16/32 frames  0:02.0 elapsed  0:02.1 left"
std::string progressBar(uint32_t done, uint32_t total, double elapsedSeconds);
// The quarter (1..4) that `done` frames of `total` complete, or 0 when it completes none that
// `done - 1` had not.
int quarterReached(uint32_t done, uint32_t total);
// "m:ss.s"
std::string clockText(double seconds);

class Progress {
public:
    // Nothing is shown for fewer than two frames.
    Progress(std::ostream& stream, uint32_t total, bool terminal);
    // `done` frames are drawn after `elapsedSeconds`.
    void update(uint32_t done, double elapsedSeconds);
    // Ends the redrawn line, so that later lines start on their own.
    void close();
    ~Progress() { close(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    std::ostream& stream_;
    uint32_t total_;
    bool terminal_;
    bool open_ = false;
    double lastDrawn_ = -1.0;
};

}  // namespace tmzhost
