#pragma once

#include "paths/sheet_format.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace mtn {

// Everything one run of mtn was asked to do.
struct Options
{
    int columns = 4;
    int rows = 4;
    double blankThreshold = 0.80; // above 1: blank frames are kept
    bool timeStamps = true;
    QString suffix = paths::kSheetSuffix;
    QString outputFolder;      // empty: beside the video
    QString treeRoot;          // with outputFolder: sheets at the videos' places below this folder
    bool skipExisting = false; // videos whose sheet is up to date are passed over
    bool verbose = false;      // one line per video on stdout: made, skipped or failed
    int width = 1024;
    int quality = 90;
    int workers = 0; // frame readers in parallel; 0: one per core, at most two. Set by tests only
    // An MPEG stream up to this size is read through for its timeline, a larger one sampled (no option:
    // tests lower it to reach the sampling).
    int64_t readThroughBytes = int64_t(32) << 20;
    // The packets of one group of pictures held at most in one pass: the rest of a longer group is left
    // to the reader that decodes in order (no option: tests lower it to reach that reader).
    int64_t groupBytes = int64_t(64) << 20;
    bool toneMap = true;   // HDR pictures mapped to SDR; off: shown as stored
    bool progress = false; // 'progress DONE TOTAL' lines on stdout as the cells of each sheet settle
    QStringList files;

    bool skipBlanks() const { return blankThreshold <= 1.0; }
};

} // namespace mtn
