#pragma once

#include "thumbnailer/media/ffmpeg_raii.h"
#include "thumbnailer/picture/picture_facts.h"
#include "thumbnailer/picture/tone_mapper.h"

#include <QImage>
#include <QSize>

namespace mtn {

// Reads the display matrix of a stream (rotated phone clips carry one).
Orientation OrientationOf(const AVStream* stream);

// A colour tag as a stream or frame states it, where a value FFmpeg has no name for (a damaged or fuzzed
// file's) reads as unspecified. Taken by reference: loading such a value as the enum is undefined.
AVColorTransferCharacteristic KnownTransfer(const AVColorTransferCharacteristic& tag);
AVColorPrimaries KnownPrimaries(const AVColorPrimaries& tag);
AVColorSpace KnownMatrix(const AVColorSpace& tag);

// Scales decoded frames straight into cell-sized RGB images in their display orientation, converting
// with the stream's own colour matrix and range so that colours and levels come out as the source meant.
// An interlaced frame is made progressive first, at full size, since scaling would blend its fields.
// An HDR frame is scaled down in its own encoding and then tone mapped at cell size: the mapping works
// on a few thousand pixels instead of millions, and shrinking PQ or HLG values is no coarser than the
// gamma-encoded shrinking of SDR frames.
class FrameScaler
{
public:
    FrameScaler(QSize cell, Orientation orientation, ToneMapping toneMapping = {});

    // The frame as a cell-sized QImage (Format_RGB32); a null image when the frame cannot be converted.
    // `next`, the frame after it where the reader has it, lets an interlaced frame keep its still detail.
    QImage Scale(const AVFrame* frame, const AVFrame* next = nullptr);

private:
    QImage ScaleSdr(const AVFrame* frame, QSize target);
    QImage ScaleHdr(const AVFrame* frame, QSize target);

    QSize m_cell;
    Orientation m_orientation;
    ToneMapping m_toneMapping;
    ScalerPtr m_sws;
    ScalerPtr m_hdrSws;
    ToneMapper m_toneMapper;
};

} // namespace mtn
