#pragma once

#include <QByteArray>
#include <QString>

namespace mtn {

// The file name of the sheet maker, which lives beside mtn.
inline constexpr char kMakerName[] = "mtn-maker";

// mtn as it is started: a small program that loads neither FFmpeg nor Qt's GUI part, so that a second
// pass over a library, where --skip-existing finds every sheet up to date, costs no more than reading
// each sheet's record. It passes over the up-to-date videos and hands the rest of the call, as it was
// given, to the sheet maker (the same process, by exec); every call without --skip-existing goes there
// at once. Returns only when there is nothing to make or the maker cannot be started.
int RunFront(int argc, char** argv);

// With --verbose, the one line on stdout for each video: "made: FILE: SHEET", "skipped: FILE: SHEET" or
// "failed: FILE", names as the bytes given.
QByteArray VerboseLine(const char* what, const QString& file, const QString& sheet = {});

} // namespace mtn
