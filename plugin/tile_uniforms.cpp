#include "plugin/tile_uniforms.h"

#include "plugin/picture_extent.h"

#include <algorithm>
#include <cmath>

namespace tmz {

namespace {

// A reach in whole slots or rows, never negative, never past the cap (NaN takes the cap).
float reachSteps(double extent, int cap) {
    if (std::isnan(extent)) return static_cast<float>(cap);
    const double steps = std::floor(extent + 0.5);
    return static_cast<float>(std::clamp(steps, 0.0, static_cast<double>(cap)));
}

}  // namespace

// How far from its slot's centre, in slots, any tile's picture can colour a pixel: half the
// largest tile (`magnified` times its size), turned, plus its shift and kReachSpare. The
// fragment stage's own bound (kEdgeMargin in tile_frame.glsl) must stay inside it; the reach
// test renders against the capped reach to hold it so.
ReachUniform reach(const TileSettings& s) {
    double largest = 0.0;
    double shifted = 0.0;
    bool rotated = std::fabs(s.spin) > 1e-4;
    for (const SourceSettings& src : s.sources) {
        largest = std::max(largest, src.size);
        shifted = std::max(shifted, src.size * std::max(std::fabs(src.shiftX), std::fabs(src.shiftY)));
        rotated = rotated || std::fabs(src.rotate) > 1e-3;
    }
    const double base = s.scale / (s.gap + 1.0);  // tile size in slots
    const double stretch = std::max(s.scaleX, s.scaleY);
    const double turn = rotated ? kTurnedReach : 1.0;
    const double rowGap = std::max(s.rowGap, 0.2);
    const auto extent = [&](double magnified) {
        return magnified * base * 0.5 * largest * stretch * turn + shifted * base + kReachSpare;
    };

    const double tileReach = extent(1.0);
    ReachUniform r{};
    r.tileReach = reachSteps(tileReach, kMaxTileReach);
    r.rowReach = reachSteps(tileReach / rowGap, kMaxRowReach);
    if (s.pop) {
        const double popReach = extent(s.popScale);
        r.popTileReach = reachSteps(popReach, kMaxTileReach);
        r.popRowReach = reachSteps(popReach / rowGap, kMaxRowReach);
    } else {
        r.popTileReach = r.tileReach;
        r.popRowReach = r.rowReach;
    }
    return r;
}

// Every uniform component in one place, with the parameter (or motion value) it carries; the
// shader unpacks each into the name kTileUniformFields gives it.
TileUniforms tileUniforms(const MotionState& state, const TileSettings& s, const std::array<SlotInfo, 4>& slots,
                          const VideoInfo& video) {
    const auto f = [](double v) { return static_cast<float>(v); };
    const auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    const PictureExtent videoExtent =
        video.present ? pictureExtent(video.width, video.height, video.hardwareWidth, video.hardwareHeight)
                      : PictureExtent{};
    const float videoAspect =
        video.height == 0 ? 1.0f : static_cast<float>(video.width) / static_cast<float>(video.height);
    TileUniforms u;

    for (size_t i = 0; i < 4; ++i) {
        const SourceSettings& src = s.sources[i];
        const bool fromVideo =
            video.present && (s.useVideo == kVideoAllTiles || s.useVideo == static_cast<int>(i) + 1);
        u.srcA[i].size = f(src.size);
        u.srcA[i].rotation = f(src.rotate) * static_cast<float>(kPi) / 180.0f;
        u.srcA[i].shiftX = f(src.shiftX);
        u.srcA[i].shiftY = f(src.shiftY);
        u.srcB[i].shown = flag(slots[i].hasTexture);
        u.srcB[i].aspect = fromVideo ? videoAspect : slots[i].aspect;
        u.srcB[i].fromVideo = flag(fromVideo);
    }

    const std::array<int, 4>& sources = patternSources(s.pattern);
    for (size_t j = 0; j < 4; ++j) u.pat.patternSource[j] = f(sources[j]);

    u.line.tileCount = f(tileCount(s.tiles));
    u.line.gap = f(s.gap);
    u.line.patternLength = f(patternLength(s.pattern));
    u.line.startOffset = f(startOffset(s.pattern, s.startFrom));

    u.scale.scale = f(s.scale);
    u.scale.stretchX = f(s.scaleX);
    u.scale.stretchY = f(s.scaleY);
    u.scale.lockAspect = flag(s.lockAspect);

    u.move.direction = f(std::clamp(s.direction, 0, 3));
    u.move.moveOffset = f(moveOffset(state, s));
    u.move.linePos = f(s.linePos);
    u.move.spinAngle = f(state.spinAngle);

    u.rows.rowCount = f(rowCount(s.rows));
    u.rows.rowGap = f(s.rowGap);
    u.rows.alternate = flag(s.alternate);
    u.rows.removeBlack = flag(s.removeBlack);

    u.pop.popOn = flag(s.pop);
    u.pop.popScale = f(s.popScale);
    u.pop.popPosition = f(popPosition(state, s));

    u.vid.straightAlpha = flag(s.straightAlpha);
    u.vid.extentU = videoExtent.u;
    u.vid.extentV = videoExtent.v;

    u.reach = reach(s);
    u.fit = flag(s.fitDirection && s.eachSlice);
    return u;
}

}  // namespace tmz
