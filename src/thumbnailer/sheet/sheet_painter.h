#pragma once

#include "thumbnailer/picking/frame_picker.h"
#include "thumbnailer/probe/video_probe.h"
#include "thumbnailer/sheet/sheet_layout.h"

#include <QImage>
#include <QStringList>

#include <vector>

namespace mtn {

// "1.5 GiB (1,610,612,736 bytes)"
QString SizeText(qint64 bytes);
// H:MM:SS, whole seconds
QString ClockText(double seconds);
// "8,123 kb/s"
QString BitRateText(qint64 bitsPerSecond);

// "29.97 fps"
QString FrameRateText(double fps);
// "h264, 1920x1080, 10-bit HDR (HLG), 25 fps": display size (after the stored size when the pixels
// are not square: "720x576 → 1024x576"), bit depth above 8 only, the HDR transfer
QString VideoText(const VideoFacts& facts);

// "0:10:00 (video 0:00:02)": the file's duration, and the video's own span where it reads differently.
QString DurationText(const VideoFacts& facts);

// The three lines of the band: the file name; size, duration and average bitrate; audio and video.
QStringList BandLines(const VideoFacts& facts);

// Loads the fonts and renders the glyphs a sheet commonly needs, so that drawing later goes quickly; meant
// to run while the frames are being read.
void PrepareFonts();

// Draws the sheet: the band in the top 50 rows, then the shots cell by cell in time order, each with the
// time of its frame unless timeStamps is off. Needs a QGuiApplication for the fonts.
QImage DrawSheet(const SheetLayout& layout, const VideoFacts& facts, const std::vector<Shot>& shots,
                 bool timeStamps);

} // namespace mtn
