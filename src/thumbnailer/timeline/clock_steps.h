#pragma once

#include "thumbnailer/timeline/timeline.h"

#include <vector>

namespace mtn {

class MediaSource;

// Where an MPEG stream's clock leaps forward, from its clock sampled at evenly spread bytes: a stretch
// whose clock runs ahead of its bytes by more than a few seconds is halved until the leap is found, or
// until it turns out to be a stretch of lower bitrate. False when the clock runs back somewhere (behind
// its bytes by as much, or below an earlier sample): only reading through can follow it.
bool FindClockSteps(MediaSource& source, int64_t frameTicks, std::vector<Timeline::Step>& steps);

} // namespace mtn
