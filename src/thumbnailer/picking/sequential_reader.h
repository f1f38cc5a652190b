#pragma once

#include <atomic>

#include "thumbnailer/media/video_decoder.h"
#include "thumbnailer/picking/cell_progress.h"
#include "thumbnailer/picking/damage_tracker.h"
#include "thumbnailer/picking/shot_maker.h"
#include "thumbnailer/timeline/cursor.h"

#include <vector>

namespace mtn {

// The last and surest way to fill cells: every frame decoded in order, as a player shows them, from the
// keyframe before an open share (from the start of the file where no keyframe can be reached), each
// taken by its own time; between open shares far apart it moves on to the keyframe before the next. A
// cell takes the first frame of its share that is not blank, else the least blank: every frame of the
// share is looked at, so a picture shown for a moment in a blank stretch is found. A share that no packet
// falls in (a still stretch) shows the frame on screen then, the last one before it. A frame the decoder
// patched up around damage is taken only where the share has no whole one, as a player would show it; a cell
// stays empty only when packets of its share came and none of them decoded at all. Reads the file once at
// most.
class SequentialReader
{
public:
    SequentialReader(MediaSource& source, const Plan& plan, const ShotLook& look, int threads,
                     std::atomic<bool>* surprise = nullptr, CellProgress* progress = nullptr);

    // Fills the cells of `shots` that are still empty, and those whose frame is blank, but for those
    // `skip` marks. Each is settled as its search ends, with a frame or without.
    void Run(std::vector<std::optional<Shot>>& shots, const std::vector<bool>& skip = {});

private:
    struct Cell
    {
        bool open = false;
        bool packets = false; // a packet of the share came
        std::optional<Shot> best;
        FramePtr damaged; // a frame the decoder patched up, for when the share has no whole one
        int64_t damagedTime = AV_NOPTS_VALUE;
    };

    bool StartBefore(int cell);
    int64_t StartFor(int cell) const;
    bool JumpsAhead(int cell) const;
    int NextOpen() const;
    bool Done() const { return NextOpen() < 0; }
    // Decodes a packet (nullptr: the end) and takes the frames that come out.
    void Decode(const AVPacket* packet);
    void Receive(AVFrame* frame);
    void Take(const AVFrame* frame, int64_t time, const AVFrame* next);
    void TakeDamaged(const AVFrame* frame, int64_t time);
    void Close(int cell);

    Cursor m_cursor;
    const Plan& m_plan;
    VideoDecoder m_decoder;
    ShotMaker m_shots;
    CellProgress* m_progress;
    std::vector<Cell> m_cells;
    PacketPtr m_packet;
    bool m_pending = false; // m_packet was read where reading starts and is still to be decoded
    FramePtr m_frame;
    FramePtr m_held; // an interlaced frame waits for the frame after it, which its deinterlacing needs
    int64_t m_heldTime = AV_NOPTS_VALUE;
    int64_t m_previous = AV_NOPTS_VALUE; // the time of the frame given out before
    FramePtr m_last;                     // the last frame decoded, with its time
    int64_t m_lastTime = AV_NOPTS_VALUE;
    int m_closed = 0;     // cells before this one are closed
    int m_jumpedFor = -1; // the cell reading last moved on to
    // A frame from before damage did not stand on screen through it.
    DamageTracker m_damage;
};

} // namespace mtn
