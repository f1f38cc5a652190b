#pragma once

#include "thumbnailer/ffmpeg_raii.h"

#include <QImage>
#include <QSize>

namespace mtn {

// How a decoded picture is turned to be shown: a mirror image first (when the display matrix mirrors),
// then a number of quarter turns clockwise.
struct Orientation
{
    int quarterTurns = 0; // 0..3
    bool mirrored = false;
};

// Reads the display matrix of a stream (rotated phone clips carry one).
Orientation OrientationOf(const AVStream* stream);

// Scales decoded frames straight into cell-sized RGB images in their display orientation, converting
// with the stream's own colour matrix and range so that colours and levels come out as the source meant.
class FrameScaler
{
public:
    FrameScaler(QSize cell, Orientation orientation);

    // The frame as a cell-sized QImage (Format_RGB32); a null image when the frame cannot be converted.
    QImage Scale(const AVFrame* frame);

private:
    QSize m_cell;
    Orientation m_orientation;
    ScalerPtr m_sws;
};

} // namespace mtn
