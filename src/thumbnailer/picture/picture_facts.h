#pragma once

namespace mtn {

// How a decoded picture is turned to be shown: a mirror image first (when the display matrix mirrors),
// then a number of quarter turns clockwise.
struct Orientation
{
    int quarterTurns = 0; // 0..3
    bool mirrored = false;
};

// The transfer of an HDR stream; None for SDR material.
enum class Hdr { None, Pq, Hlg };

} // namespace mtn
