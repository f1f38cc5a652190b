#pragma once

#include "thumbnailer/media/ffmpeg_raii.h"

namespace mtn {

// True when the frame holds two fields taken at different moments (broadcast and DVD material).
bool IsInterlaced(const AVFrame* frame);

// A progressive copy of an interlaced frame, made with the frame after it (at a video's end, the one
// before) by libavfilter's motion-adaptive deinterlacer (yadif, one frame out per frame in): the field of
// the frame's time stays whole; the other field's lines stay where the frames before and after agree that
// nothing moves there, and are interpolated from the kept field where something does. So still detail
// keeps the full height, 1-pixel lines and small text included, and moving edges lose their comb. Without
// a next frame of the same size and format, or without libavfilter, the frame alone decides
// (DeinterlaceAlone). Null for pixel formats neither handles.
FramePtr Deinterlace(const AVFrame* frame, const AVFrame* next);

// A progressive copy made from the frame alone, which cannot tell fine still detail from motion: wherever
// a line of the later field stands apart from both lines around it in the same direction (the comb that
// motion leaves, but also a 1-pixel line), it is rebuilt from the earlier field. Null for pixel formats it
// does not handle (packed, paletted, float, hardware).
FramePtr DeinterlaceAlone(const AVFrame* frame);

} // namespace mtn
