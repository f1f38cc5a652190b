#pragma once

#include "thumbnailer/picking/frame_picker.h"
#include "thumbnailer/probe/video_probe.h"
#include "thumbnailer/sheet/options.h"
#include "thumbnailer/sheet/sheet_layout.h"
#include "thumbnailer/sheet/sheet_record.h"

#include <QString>

#include <vector>

namespace mtn {

// Everything a sheet needs, gathered without drawing anything (so it may run before the GUI is up).
struct GrabbedVideo
{
    QString video;
    SheetRecord record; // of the video as it was when reading began
    VideoFacts facts;
    SheetLayout layout; // rows reduced to what the shots fill
    std::vector<Shot> shots;
    int emptyCells = 0; // shots without a frame: the sheet is incomplete
};

// Checks the paths, probes the video and picks its frames. Throws MediaError with the reason when the
// video gets no sheet; nothing is written.
GrabbedVideo GrabVideo(const QString& video, const Options& options);

// Draws and writes the sheet; returns its name. Throws MediaError.
QString DrawAndWrite(const GrabbedVideo& grabbed, const Options& options);

} // namespace mtn
