#include "thumbnailer/picking/shot_maker.h"

#include "thumbnailer/picture/blank_test.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace mtn {

FramePtr TakeFrame(AVFrame* from)
{
    FramePtr frame = NewFrame();
    av_frame_move_ref(frame.get(), from);
    return frame;
}

std::optional<Shot> ShotMaker::Make(int cell, const AVFrame* frame, int64_t time, const AVFrame* next)
{
    Shot shot;
    shot.image = m_scaler.Scale(frame, next);
    if (shot.image.isNull())
        return std::nullopt;
    shot.cell = cell;
    shot.time = time;
    // A frame from before the share is the picture on screen through it (a still stretch): its stamp
    // tells when the cell looks.
    const int64_t shown = time < m_plan.shareStart(cell) ? m_plan.target(cell) : time;
    shot.seconds = std::max(0.0, m_plan.facts.SecondsOf(shown));
    shot.flatShare = FlatShare(shot.image);
    if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format)))
        shot.bitDepth = desc->comp[0].depth;
    return shot;
}

bool ShotMaker::Settle(std::optional<Shot> shot, std::optional<Shot>& best) const
{
    if (!shot)
        return false;
    const bool blank = Blank(*shot);
    if (!blank || !best || shot->flatShare < best->flatShare)
        best = std::move(shot);
    return !blank;
}

} // namespace mtn
