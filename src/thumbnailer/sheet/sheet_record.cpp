/*
 * Writes a sheet's record as text inside a JPEG comment segment and reads it back from a sheet
 * file. RecordOf gathers the video's absolute path, size, modification time and picture options.
 * RecordText lays these out as lines after a fixed first line, and Segment wraps that text with a
 * marker and a two-byte big-endian length. WithRecord splices the segment in after the
 * start-of-image marker and any APP0 header. ReadRecord walks at most 16 segments from the start
 * of the file and passes each comment body to ParseRecord until one parses.
 */
#include "thumbnailer/sheet/sheet_record.h"

#include "paths/file_ops.h"
#include "thumbnailer/media/media_error.h"

#include <QFile>
#include <QLocale>

#include <filesystem>
#include <system_error>

namespace mtn {

namespace {

// The comment's first line: a sheet of ours, in this layout of the record.
constexpr char kMagic[] = "tarnwick-mtn sheet record 1\n";
// Characters left as they are when the path is percent-encoded; newline, '=' and '%' are encoded,
// so no path can break the line layout.
constexpr char kSafeInPath[] = "/ .,_-+~()[]";

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kApp0 = 0xE0;
constexpr unsigned char kComment = 0xFE;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr int kLongestSegment = 0xFFFF - 2; // a segment's length counts its own two bytes

QByteArray RecordText(const SheetRecord& record)
{
    return QByteArray(kMagic) + "video=" + record.video.toPercentEncoding(kSafeInPath) +
           "\nsize=" + QByteArray::number(qlonglong(record.size)) +
           "\nmodified=" + QByteArray::number(qlonglong(record.modifiedNs)) +
           "\noptions=" + record.options.toUtf8() + "\n";
}

std::optional<SheetRecord> ParseRecord(const QByteArray& text)
{
    if (!text.startsWith(kMagic))
        return std::nullopt;
    SheetRecord record;
    int fields = 0;
    // Subtracting one drops the terminating NUL that sizeof counts. The empty piece after the
    // final newline has no '=' and is skipped.
    for (const QByteArray& line : text.mid(qsizetype(sizeof kMagic) - 1).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        bool ok = true;
        if (key == "video")
            record.video = QByteArray::fromPercentEncoding(value);
        else if (key == "size")
            record.size = value.toLongLong(&ok);
        else if (key == "modified")
            record.modifiedNs = value.toLongLong(&ok);
        else if (key == "options")
            record.options = QString::fromUtf8(value);
        else
            continue; // a later mtn may record more
        // A size or time that is not a whole number rejects the whole record.
        if (!ok)
            return std::nullopt;
        ++fields;
    }
    // Exactly four recognised lines are needed, and the path must not be empty.
    if (fields != 4 || record.video.isEmpty())
        return std::nullopt;
    return record;
}

QByteArray Segment(unsigned char marker, const QByteArray& body)
{
    // The length counts its own two bytes, so a 100-byte body is written as FF FE 00 66 (102).
    // WithRecord keeps bodies within kLongestSegment, so the length fits in 16 bits.
    const int length = int(body.size()) + 2;
    QByteArray out;
    out.append(char(kMarker)).append(char(marker)).append(char(length >> 8)).append(char(length & 0xFF));
    return out + body;
}

bool ReadExactly(QFile& file, char* into, qint64 count)
{
    // A short read, at end of file or on error, counts as failure.
    return file.read(into, count) == count;
}

} // namespace

QString PictureOptions(const Options& options)
{
    // QLocale::c writes the threshold with a point in any locale, so equal options always give
    // equal text: 0.8 becomes "0.8".
    QString text = QStringLiteral("-c %1 -r %2 -b %3 -w %4 -j %5")
                       .arg(options.columns)
                       .arg(options.rows)
                       .arg(QLocale::c().toString(options.blankThreshold, 'g', 6))
                       .arg(options.width)
                       .arg(options.quality);
    if (!options.timeStamps)
        text += QStringLiteral(" -t");
    if (!options.toneMap)
        text += QStringLiteral(" --no-tonemap");
    return text;
}

SheetRecord RecordOf(const QString& video, const Options& options)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(paths::ToFsPath(video), error);
    const paths::FileIdentity identity = paths::IdentityOf(video);
    if (error || !identity.exists)
        throw MediaError("no such file");
    SheetRecord record;
    // The path is normalised lexically, so "a/./b.mkv" and "a/b.mkv" give the same record.
    record.video = QByteArray::fromStdString(absolute.lexically_normal().string());
    record.size = identity.size;
    record.modifiedNs = identity.modifiedNs;
    record.options = PictureOptions(options);
    return record;
}

QByteArray WithRecord(const QByteArray& jpeg, const SheetRecord& record)
{
    const QByteArray text = RecordText(record);
    if (text.size() > kLongestSegment || jpeg.size() < 4 || uchar(jpeg[0]) != kMarker ||
        uchar(jpeg[1]) != kStartOfImage)
        throw MediaError("cannot encode the sheet: the record does not fit");
    // A JFIF header must come first after the start of the image; the comment follows it.
    qsizetype at = 2;
    // The APP0 length counts its own two bytes, so adding the four bytes before it gives the
    // offset just past it: a length of 16 puts the comment at 20.
    if (jpeg.size() >= 6 && uchar(jpeg[2]) == kMarker && uchar(jpeg[3]) == kApp0)
        at = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    if (at > jpeg.size())
        throw MediaError("cannot encode the sheet: the encoder wrote no valid header");
    // Without an APP0 header, the comment goes directly after FF D8.
    return jpeg.left(at) + Segment(kComment, text) + jpeg.mid(at);
}

std::optional<SheetRecord> ReadRecord(const QString& path)
{
    QFile file;
    if (!paths::OpenRegularFile(file, path))
        return std::nullopt;
    // Holds the two start-of-image bytes first, then each segment's four-byte header.
    unsigned char head[4];
    if (!ReadExactly(file, reinterpret_cast<char*>(head), 2) || head[0] != kMarker ||
        head[1] != kStartOfImage)
        return std::nullopt;
    // The record sits among the first segments: a few are looked at, none is read but the comments.
    for (int segments = 0; segments < 16; ++segments) {
        // Reaching the start of scan ends the walk, so image data is never read. A byte other than
        // FF where a marker belongs also ends it.
        if (!ReadExactly(file, reinterpret_cast<char*>(head), 4) || head[0] != kMarker ||
            head[1] == kStartOfScan)
            return std::nullopt;
        // A big-endian length below 2 cannot even cover its own length bytes.
        const int length = (head[2] << 8) | head[3];
        if (length < 2)
            return std::nullopt;
        if (head[1] != kComment) {
            // Skips the body, which is the length minus the two length bytes already read.
            if (!file.seek(file.pos() + length - 2))
                return std::nullopt;
            continue;
        }
        const QByteArray body = file.read(length - 2);
        if (body.size() != length - 2)
            return std::nullopt;
        // A comment that does not parse, such as one from another program, lets the walk go on.
        if (auto record = ParseRecord(body))
            return record;
    }
    return std::nullopt;
}

} // namespace mtn
