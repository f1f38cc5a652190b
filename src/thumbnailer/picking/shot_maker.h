#pragma once

#include "thumbnailer/picking/cell_plan.h"
#include "thumbnailer/picture/frame_scaler.h"

#include <QImage>

#include <optional>

namespace mtn {

// One frame chosen for the sheet, already scaled to its cell.
struct Shot
{
    int cell = 0;         // index among the planned cells, in time order
    QImage image;         // cell-sized, in display orientation; null: no frame could be had for the cell
    int64_t time = 0;     // presentation time in the video stream's time base
    double seconds = 0;   // the same, from the start of the video
    double flatShare = 1; // see FlatShare
    int bitDepth = 8;     // of the decoded picture
};

// How the shots of one sheet look.
struct ShotLook
{
    QSize cell;
    bool toneMap = true; // HDR pictures mapped to SDR; off: shown as stored
};

// Moves the decoded picture out of a frame the decoder will reuse.
FramePtr TakeFrame(AVFrame* from);

// Turns decoded frames into shots of one cell size and judges them blank or not.
class ShotMaker
{
public:
    ShotMaker(const Plan& plan, const ShotLook& look)
        : m_plan(plan), m_scaler(look.cell, plan.facts.orientation, {look.toneMap, plan.facts.hdrPeak})
    {
    }

    // No shot when the frame cannot be scaled. `next` is the frame after it, which an interlaced frame
    // needs to keep its still detail; null where the reader has none.
    std::optional<Shot> Make(int cell, const AVFrame* frame, int64_t time, const AVFrame* next = nullptr);
    bool Blank(const Shot& shot) const { return m_plan.Blank(shot.flatShare); }

    // Keeps in `best` the first non-blank candidate, or else the least blank one so far. True when the
    // candidate is not blank and the search is over.
    bool Settle(std::optional<Shot> shot, std::optional<Shot>& best) const;

private:
    const Plan& m_plan;
    FrameScaler m_scaler;
};

} // namespace mtn
