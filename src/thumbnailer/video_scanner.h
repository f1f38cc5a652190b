#pragma once

#include "thumbnailer/shot_maker.h"

#include <vector>

namespace mtn {

// One pass over the whole video, decoding every frame: cheaper than seeking for short videos and the
// only way for videos whose keyframes are too far apart.
class VideoScanner
{
public:
    VideoScanner(MediaSource& source, const Plan& plan, const ShotLook& look, int threads);

    // One entry per planned cell; a share that holds no frame gets none.
    std::vector<std::optional<Shot>> Run();

private:
    struct CellState
    {
        int64_t next = 0; // the time of the next candidate
        int tries = 0;
        bool done = false;
        std::optional<Shot> chosen;
        FramePtr early; // the latest frame of the share before its aim
        int64_t earlyTime = 0;
    };

    struct Held
    {
        int cell = 0;
        FramePtr frame;
        int64_t time = 0;
        FramePtr before; // the frame decoded before it, when interlaced too
    };

    void Drain();
    void Consider(int64_t t);
    void Settle(int cell, std::optional<Shot> shot);
    void SettleHeld(const AVFrame* next);
    void Finalize(int cell);

    MediaSource& m_source;
    const Plan& m_plan;
    VideoDecoder m_decoder;
    ShotMaker m_shots;
    std::vector<CellState> m_cells;
    int m_finalized = 0;
    int64_t m_previous = AV_NOPTS_VALUE;
    std::optional<Held> m_held; // an interlaced candidate waiting for the frame after it
    FramePtr m_before;          // the interlaced frame decoded last
    PacketPtr m_packet;
    FramePtr m_frame;
};

} // namespace mtn
