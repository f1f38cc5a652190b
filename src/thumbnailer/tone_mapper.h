#pragma once

#include "thumbnailer/ffmpeg_raii.h"

#include <QString>

#include <memory>

namespace mtn {

// The transfer of an HDR stream; None for SDR material.
enum class Hdr { None, Pq, Hlg };

Hdr HdrOfTransfer(AVColorTransferCharacteristic transfer);

// How the pictures of an HDR video are shown.
struct ToneMapping
{
    bool enabled = true;   // off: shown as stored, without mapping (the raw look)
    double statedPeak = 0; // nits the container states (content light level or mastering display); 0: none
};

// Maps HDR pictures (PQ or HLG, BT.2020 or other primaries) to SDR BT.709 through libavfilter: linear
// light, BT.709 primaries, the mobius operator with desaturation of highlights, BT.709 gamma. Mobius
// leaves everything up to its knee as it is and compresses only what lies above, so a picture that
// stays within SDR brightness keeps its colours. The filter graph is kept while the pictures' size and
// colour properties stay the same.
class ToneMapper
{
public:
    ToneMapper();
    ~ToneMapper();
    ToneMapper(const ToneMapper&) = delete;
    ToneMapper& operator=(const ToneMapper&) = delete;

    // The picture as full-range 8-bit planar RGB (AV_PIX_FMT_GBRP) of the same size; null when it
    // cannot be mapped.
    FramePtr Map(const AVFrame* frame, double statedPeak);

private:
    struct Graph;
    std::unique_ptr<Graph> m_graph;
    QString m_description; // of the graph in m_graph
};

} // namespace mtn
