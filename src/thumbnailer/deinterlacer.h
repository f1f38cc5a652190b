#pragma once

#include "thumbnailer/ffmpeg_raii.h"

namespace mtn {

// True when the frame holds two fields taken at different moments (broadcast and DVD material).
bool IsInterlaced(const AVFrame* frame);

// A progressive copy of one interlaced frame, made from that frame alone: wherever a line of the later
// field stands apart from both lines around it (the comb that motion leaves), it is rebuilt from the
// earlier field; where nothing moves the fields agree and both stay, so still parts keep the full
// height's detail. Null for pixel formats it does not handle (packed, paletted, float, hardware).
FramePtr Deinterlace(const AVFrame* frame);

} // namespace mtn
