#pragma once

#include "thumbnailer/media/ffmpeg_raii.h"
#include "thumbnailer/picture/filter_graph.h"
#include "thumbnailer/picture/picture_facts.h"

#include <QString>

#include <memory>

namespace mtn {

Hdr HdrOfTransfer(AVColorTransferCharacteristic transfer);

// The peak in nits that HDR light level data states: the content light level's MaxCLL, else the
// mastering display's maximum; 0 when neither says. Either block may be missing (null).
double PeakOf(const uint8_t* lightLevel, size_t lightSize, const uint8_t* display, size_t displaySize);

// How the pictures of an HDR video are shown.
struct ToneMapping
{
    bool enabled = true;   // off: shown as stored, without mapping (the raw look)
    double statedPeak = 0; // nits the container states (content light level or mastering display); 0: none
};

// Maps HDR pictures (PQ or HLG, BT.2020 or other primaries) to SDR BT.709 through libavfilter the way
// broadcast down-mapping does: linear light with HDR reference white (203 nits) as SDR white, BT.709
// primaries, then on the brightest component of each pixel (so hue and saturation stay) the identity up
// to 90 % of reference white and a Moebius shoulder from there that brings the picture's peak to SDR
// white; highlights above twice reference white are desaturated towards white; BT.709 gamma last. A
// picture whose stated peak is at or below reference white keeps all its colours. The filter graph is
// kept while the pictures' size and colour properties stay the same.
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
    std::unique_ptr<FilterGraph> m_graph;
    QString m_description; // of the graph in m_graph
};

} // namespace mtn
