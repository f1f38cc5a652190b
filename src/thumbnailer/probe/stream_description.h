#pragma once

#include "thumbnailer/picture/frame_scaler.h"

#include <QSize>
#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

// What the band says about a file's streams, read from the demuxer's stream parameters. Each fact is
// said the same way whatever the container, and as ffprobe says it for the same file.
namespace mtn {

// The codec's name ("h264", "aac"). Profiles are left out: some containers state them and others do not.
QString CodecText(const AVCodecParameters* par);

// "mp3, 22050 Hz, mono" for the audio stream of the video's program (the first one where the file has no
// programs); empty without one. The channels are those the first decoded samples have. path is the file
// the format was opened from.
QString AudioText(const QString& path, AVFormatContext* format, const AVStream* video);

// The stream's frame rate, 0 when it states none that is plausible.
double FrameRateOf(const AVStream* st);

// The picture as shown: sample aspect ratio and rotation applied, however extreme the shape.
QSize DisplaySize(AVFormatContext* format, AVStream* st, Orientation orientation);

// The coded picture, turned like the display.
QSize StoredSize(const AVStream* st, Orientation orientation);

// The brightest light the stream states in its container (content light level first, then the
// mastering display); 0 when it states none.
double StatedPeak(const AVStream* st);

// How long the file lasts, as ffprobe's format section says: its longest stream, by the header, where the
// header's span of the video (videoStatedEnd, in the video's time base, AV_NOPTS_VALUE when none) agrees
// with the video's real end (videoEnd). A header that overstates the video (a cut-off file) is trusted
// for nothing, and the video's real span (videoSeconds) stands for the file.
double FileDuration(const AVFormatContext* format, const AVStream* video, int64_t videoStatedEnd,
                    int64_t videoEnd, double videoSeconds);

} // namespace mtn
