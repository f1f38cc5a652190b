#pragma once

#include "thumbnailer/picking/cell_progress.h"
#include "thumbnailer/picking/shot_maker.h"

#include <vector>

namespace mtn {

struct PickRequest
{
    int cells = 1;
    QSize cellSize;
    double blankThreshold = 0.8;      // above 1: no blank skipping
    int workers = 0;                  // frame readers in parallel; 0 picks by the number of cores
    bool toneMap = true;              // HDR pictures mapped to SDR; off: shown as stored
    int64_t readThroughBytes = 0;     // an MPEG stream this small is read in one pass (see TimelineReading)
    int64_t groupBytes = 0;           // the packets of one group a pass holds at most (Options::groupBytes)
    CellProgress* progress = nullptr; // told of each cell settled; null: nobody follows
};

// Picks one frame for each of `cells` equal shares of the video, scaled to the cell size. A share too
// short to hold a frame (a short video) gets no shot, so no frame is shown twice; a share that could
// hold one but gave none gets an empty shot (no image) stamped with its aim, keeping the grid in place.
// A blank frame gives way to others of its share, on from the aim first, then from the share's start;
// when a few tries each way find none, the least blank one stays. Cells are read by seeking or in one
// pass, whichever costs less (see PassIsCheaper and SeekBudget). Shots come back in time order. Throws
// MediaError when the video cannot be decoded at all; the progress, if any, is finished just before
// the shots are returned.
std::vector<Shot> PickFrames(const QString& path, ProbedVideo& probed, const PickRequest& request,
                             const ReadGuard& guard);

} // namespace mtn
