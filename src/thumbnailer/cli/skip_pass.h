#pragma once

#include <QByteArray>
#include <QString>

namespace mtn {

// The call of mtn with --skip-existing, in a program on Qt Core alone that loads neither FFmpeg nor Qt's
// GUI part, so that a second pass over a library, where every sheet is up to date, costs little more
// than reading each sheet's record. Passes over the up-to-date videos and hands the rest of the call, as
// it was given, to the sheet maker by exec. Returns only when there is nothing to make or the maker cannot
// be started.
int RunSkipPass(int argc, char** argv);

// With --verbose, the one line on stdout for each video: "made: FILE: SHEET", "skipped: FILE: SHEET" or
// "failed: FILE", names as the bytes given.
QByteArray VerboseLine(const char* what, const QString& file, const QString& sheet = {});

} // namespace mtn
