#pragma once

#include "thumbnailer/media/media_source.h"
#include "thumbnailer/picture/picture_facts.h"
#include "thumbnailer/timeline/timeline.h"

#include <QSize>
#include <QString>

#include <memory>
#include <vector>

namespace mtn {

// What the sheet tells about a video, and what frame picking needs to know about it.
struct VideoFacts
{
    QString fileName;
    qint64 fileSize = 0;
    double duration = 0;     // seconds the video really lasts
    double fileDuration = 0; // seconds the file lasts: its longest stream, as ffprobe states it
    qint64 bitRate = 0;      // bits per second over the file's duration
    QString audio;           // "aac, 48000 Hz, stereo"; empty without an audio stream
    QString videoCodec;      // "h264"
    QSize storedSize;        // the coded picture, turned like the display
    QSize displaySize;       // sample aspect ratio and rotation applied, however extreme the shape
    int bitDepth = 0;        // of the pictures, when known
    Hdr hdr = Hdr::None;     // from the stream's transfer characteristic
    double hdrPeak = 0;      // nits the container states (content light level or mastering display); 0: none
    Orientation orientation;

    double frameRate = 0;
    double estimatedFrames = 0;
    // The span, keyframes and clock jumps: what every reader of the file asks.
    std::shared_ptr<const Timeline> timeline = std::make_shared<const Timeline>();

    double SecondsOf(int64_t ts) const { return double(ts - timeline->start) * av_q2d(timeline->timeBase); }
};

struct ProbedVideo
{
    std::unique_ptr<MediaSource> source; // open, ready to be used by the first frame reader
    VideoFacts facts;
};

// Opens the file, reads its details and its timeline (see ReadTimeline).
// Throws MediaError with the reason the file gets no sheet.
ProbedVideo ProbeVideo(const QString& path, const ReadGuard& guard, const TimelineReading& reading);

// Reads the timeline again through every packet, and what follows from it: a reader met a clock step
// that sampling the clock missed.
void ReadTimelineThrough(ProbedVideo& probed, const ReadGuard& guard);

} // namespace mtn
