#pragma once

#include "thumbnailer/video_probe.h"

#include <algorithm>
#include <vector>

namespace mtn {

// Candidates looked at per cell while they keep coming out blank.
inline constexpr int kMaxTries = 6;

// The cells divide the video's span into equal shares; each cell aims at the middle of its share, so
// neither the very first nor the very last frame is aimed at.
struct Plan
{
    const VideoFacts& facts;
    int cells;
    double threshold;
    std::vector<int> assigned; // per cell, its keyframe in facts.keyframes, -1 for none; empty: no index

    bool skipBlanks() const { return threshold <= 1.0; }
    // Rounded up here and down in cellOf, so that t >= shareStart(i) exactly when cellOf(t) >= i.
    int64_t shareStart(int cell) const
    {
        return facts.start + av_rescale_rnd(facts.end - facts.start, cell, cells, AV_ROUND_UP);
    }
    int64_t target(int cell) const
    {
        return shareStart(cell) + (shareStart(cell + 1) - shareStart(cell)) / 2;
    }
    int cellOf(int64_t t) const
    {
        if (t <= facts.start || facts.end <= facts.start)
            return 0;
        const int64_t cell = av_rescale_rnd(t - facts.start, cells, facts.end - facts.start, AV_ROUND_DOWN);
        return int(std::clamp<int64_t>(cell, 0, cells - 1));
    }
    int64_t frameTicks() const
    {
        const double fps = facts.frameRate > 0 ? facts.frameRate : 25.0;
        return std::max<int64_t>(1, int64_t(1.0 / fps / av_q2d(facts.timeBase)));
    }
};

// With an index, each cell gets the keyframe of its own share nearest its aim, or -1 when its share holds
// none (that cell is decoded forward from the keyframe before its share). A cell never takes a keyframe
// from another share, so cells stay evenly spread where keyframes bunch. Empty without an index.
std::vector<int> AssignKeyframes(const Plan& plan);

} // namespace mtn
