#pragma once

#include "thumbnailer/probe/video_probe.h"

#include <QSize>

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
    std::vector<int> assigned; // per cell, its keyframe in the timeline's, -1 for none; empty: none known

    const Timeline& timeline() const { return *facts.timeline; }
    const std::vector<Timeline::Keyframe>& keys() const { return facts.timeline->keys; }
    bool skipBlanks() const { return threshold <= 1.0; }
    // A frame this flat gives way to others of its share.
    bool Blank(double flatShare) const { return skipBlanks() && flatShare >= threshold; }
    // Rounded up here and down in cellOf, so that t >= shareStart(i) exactly when cellOf(t) >= i.
    int64_t shareStart(int cell) const
    {
        const Timeline& tl = timeline();
        return tl.start + av_rescale_rnd(tl.end - tl.start, cell, cells, AV_ROUND_UP);
    }
    int64_t target(int cell) const
    {
        return shareStart(cell) + (shareStart(cell + 1) - shareStart(cell)) / 2;
    }
    int cellOf(int64_t t) const
    {
        const Timeline& tl = timeline();
        if (t <= tl.start || tl.end <= tl.start)
            return 0;
        const int64_t cell = av_rescale_rnd(t - tl.start, cells, tl.end - tl.start, AV_ROUND_DOWN);
        return int(std::clamp<int64_t>(cell, 0, cells - 1));
    }
    int64_t frameTicks() const { return timeline().frameTicks; }
    // The first cell's share opens with the video's very first frame, often a title or black: the first
    // cell shows it only where no other frame can stand in.
    bool IsVeryFirst(int cell, int64_t t) const { return cell == 0 && t <= timeline().start; }
    // Where the cell looks first from `t` on: past the very first frame for the first cell.
    int64_t PastVeryFirst(int cell, int64_t t) const
    {
        return cell == 0 ? std::max(t, timeline().start + 1) : t;
    }
    // See the free function of that name.
    bool DataLost(int64_t bytes, int64_t ticks) const
    {
        return mtn::DataLost(timeline(), facts.fileSize, bytes, ticks);
    }
};

// Whether a picture shrunk to the cell is shrunk to a third of its size or less, which leaves no trace of
// its deblocking: that filter can be skipped for frames no later frame builds on.
inline bool DeblockingUnseen(const AVCodecParameters* par, QSize cell)
{
    return par->width >= 3 * std::max(cell.width(), cell.height()) &&
           par->height >= 3 * std::min(cell.width(), cell.height());
}

// Where the keyframes are known, each cell gets the keyframe of its own share nearest its aim, or -1 when
// its share holds none (that cell is decoded forward from the keyframe before its aim). A cell never takes
// a keyframe from another share, so cells stay evenly spread where keyframes bunch, and the first cell
// never takes the very first frame. Empty where the keyframes are not known beforehand.
std::vector<int> AssignKeyframes(const Plan& plan);

} // namespace mtn
