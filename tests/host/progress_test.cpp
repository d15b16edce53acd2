// The progress of a render: the bar, a line at each quarter in a log, one line redrawn on a terminal.
#include "host/session/progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tmzhost {
namespace {

// The bar has 24 cells, filled done * 24 / total (16/32 gives 12, 1/3 gives 8). Time left is
// elapsed / done * (total - done), so 0.5 s for 1 of 3 leaves 1.0 s, and with no frame done it
// shows as dashes.
TEST(HostProgress, BarText) {
    const struct {
        uint32_t done, total;
        double elapsed;
        const char* text;
    } cases[] = {
        {0, 32, 0.0, "[........................]  0/32 frames  0:00.0 elapsed  -:--.- left"},
        {16, 32, 2.0, "[############............]  16/32 frames  0:02.0 elapsed  0:02.0 left"},
        {1, 3, 0.5, "[########................]  1/3 frames  0:00.5 elapsed  0:01.0 left"},
        {32, 32, 75.04, "[########################]  32/32 frames  1:15.0 elapsed  0:00.0 left"},
    };
    for (const auto& c : cases) EXPECT_EQ(progressBar(c.done, c.total, c.elapsed), c.text);
}

// The cases fit floor(4 * done / total), reported only at the frame where it rises and 0
// otherwise: 9/32 repeats the quarter of 8/32, 33/32 is past the end, and 3/3 jumps from 2 to 4,
// so three frames never report 3.
TEST(HostProgress, QuartersInALog) {
    const struct {
        uint32_t done, total;
        int quarter;
    } cases[] = {{0, 32, 0}, {7, 32, 0}, {8, 32, 1}, {9, 32, 0}, {24, 32, 3}, {32, 32, 4}, {33, 32, 0},
                 {1, 3, 1},  {2, 3, 2},  {3, 3, 4},  {1, 1, 4}};
    for (const auto& c : cases) EXPECT_EQ(quarterReached(c.done, c.total), c.quarter) << c.done << "/" << c.total;

    // Log mode writes a line at each quarter; an elapsed 0.25 s shows as 0:00.3, so tenths round
    // halves up.
    std::ostringstream log;
    {
        Progress p(log, 8, false);
        for (uint32_t i = 1; i <= 8; ++i) p.update(i, i * 0.125);
    }
    EXPECT_EQ(log.str(),
              "render: 25% (2/8 frames, 0:00.3)\nrender: 50% (4/8 frames, 0:00.5)\n"
              "render: 75% (6/8 frames, 0:00.8)\nrender: 100% (8/8 frames, 0:01.0)\n");
}

TEST(HostProgress, TerminalLineIsRedrawnInPlace) {
    std::ostringstream term;
    {
        // Terminal mode redraws by the elapsed times passed in, about ten times a second, each
        // redraw starting with a carriage return, and ends the line once with the final state.
        Progress p(term, 100, true);
        for (uint32_t i = 1; i <= 100; ++i) p.update(i, i * 0.01);  // a second in all
    }
    const std::string text = term.str();
    const auto redraws = std::count(text.begin(), text.end(), '\r');
    EXPECT_GE(redraws, 9);    // about ten a second
    EXPECT_LE(redraws, 12);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);  // one line, ended once
    EXPECT_NE(text.find("\r[########################]  100/100 frames  0:01.0 elapsed  0:00.0 left\n"),
              std::string::npos);
    std::ostringstream single;
    // A one-frame render writes nothing, not even the final line.
    Progress(single, 1, true).update(1, 0.5);
    EXPECT_EQ(single.str(), "");  // nothing for one frame
}

}  // namespace
}  // namespace tmzhost
