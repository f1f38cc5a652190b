/*
 * Turns a decoded frame into a Shot and keeps the best candidate for a cell. TakeFrame moves the
 * frame's references into a new frame, which leaves the source frame empty for reuse.
 */
#include "thumbnailer/shot_maker.h"

#include "thumbnailer/blank_test.h"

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
    // A negative time in seconds becomes 0.
    shot.seconds = std::max(0.0, m_plan.facts.SecondsOf(time));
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
    // A non-blank shot always replaces the kept one. A blank shot does so only when nothing is
    // kept or when its flat share is smaller. Only a non-blank shot returns true.
    if (!blank || !best || shot->flatShare < best->flatShare)
        best = std::move(shot);
    return !blank;
}

} // namespace mtn
