#pragma once

#include <atomic>

#include "thumbnailer/cursor.h"
#include "thumbnailer/damage_tracker.h"
#include "thumbnailer/shot_maker.h"
#include "thumbnailer/video_decoder.h"

#include <vector>

namespace mtn {

// The last and surest way to fill cells: every frame decoded in order, as a player shows them, from
// the keyframe before the first open share (from the start of the file where the keyframes are not
// known), each taken by its own time. A cell takes the first frame of its share at or after its aim
// that is not blank, else the least blank of its share; a share that no packet falls in (a still
// stretch) shows the frame on screen then, the last one before it. A frame the decoder patched up around
// damage is taken only where the share has no whole one, as a player would show it; a cell stays empty
// only when packets of its share came and none of them decoded at all. Reads the file once at most.
class SequentialReader
{
public:
    SequentialReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads,
                     std::atomic<bool>* surprise = nullptr);

    // Fills the cells of `shots` that are still empty, but for those `skip` marks.
    void Run(std::vector<std::optional<Shot>>& shots, const std::vector<bool>& skip = {});

private:
    struct Cell
    {
        bool open = false;
        bool packets = false; // a packet of the share came
        int tries = 0;
        std::optional<Shot> best;
        FramePtr early; // the last frame before the aim, for when none follows in the share
        int64_t earlyTime = AV_NOPTS_VALUE;
        FramePtr damaged; // a frame the decoder patched up, for when the share has no whole one
        int64_t damagedTime = AV_NOPTS_VALUE;
    };

    void Take(const AVFrame* frame, int64_t time, const AVFrame* next);
    void TakeDamaged(const AVFrame* frame, int64_t time);
    void Close(int cell);
    bool Done() const;

    Cursor m_cursor;
    const Plan& m_plan;
    VideoDecoder m_decoder;
    ShotMaker m_shots;
    std::vector<Cell> m_cells;
    FramePtr m_last; // the last frame decoded, with its time
    int64_t m_lastTime = AV_NOPTS_VALUE;
    // A frame from before damage did not stand on screen through it.
    DamageTracker m_damage;
    int m_closed = 0; // cells before this one are closed
};

} // namespace mtn
