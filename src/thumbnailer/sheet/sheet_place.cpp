/*
 * Decides the name a video's sheet is written under. SheetPathFor builds numbered candidate names
 * inside the folder that SheetFolderFor picks. FindPlace walks those names from a given number and
 * asks Examine whether each is free or already holds this video's sheet, judged by the record read
 * from it. VideoOfCallAt keeps any name that is one of the call's videos out of reach, and
 * UpToDateSheet uses FindPlace to tell whether a current sheet already exists.
 */
#include "thumbnailer/sheet/sheet_place.h"

#include "paths/file_ops.h"
#include "paths/native_name.h"
#include "paths/path_rules.h"
#include "thumbnailer/media/media_error.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace mtn {

namespace {

namespace fs = std::filesystem;

fs::path Absolute(const QString& path)
{
    std::error_code ignored;
    // The "." and ".." parts are resolved as text, without following links, so that the video's
    // folder and the tree's root are compared as spelled.
    return fs::absolute(paths::ToFsPath(path), ignored).lexically_normal();
}

// The name as a place for the sheet: free, or holding this video's own sheet; none when it is taken.
// A sheet of this video may still be one of the call's videos, given to be read, which no sheet replaces.
std::optional<SheetPlace> Examine(const QString& path, int variant, const QString& video,
                                  const Options& options, const SheetRecord& record)
{
    SheetPlace place{path, variant};
    switch (paths::KindOf(path)) {
    case paths::PathKind::Missing:
        return place;
    case paths::PathKind::File:
        // A file counts as this video's sheet only when its stored record names this video; an
        // unreadable record, or one naming another video, leaves the name taken.
        if (const auto found = ReadRecord(path); found && found->video == record.video) {
            place.ours = true;
            place.upToDate = *found == record;
            // An up-to-date sheet is not written again, so only a sheet to be replaced is looked at more.
            if (place.upToDate || VideoOfCallAt(path, video, options).isEmpty())
                return place;
        }
        return std::nullopt;
    case paths::PathKind::Folder:
    case paths::PathKind::Other:
        break;
    }
    return std::nullopt;
}

} // namespace

QString VideoOfCallAt(const QString& path, const QString& video, const Options& options)
{
    // An equal name matches at once; otherwise paths::SameFile decides.
    auto at = [&](const QString& name) { return path == name || paths::SameFile(path, name); };
    if (at(video))
        return video;
    for (const QString& other : options.files) {
        if (at(other))
            return other;
    }
    return {};
}

QString SheetFolderFor(const QString& video, const Options& options)
{
    if (options.treeRoot.isEmpty())
        return options.outputFolder;
    const fs::path root = Absolute(options.treeRoot);
    const fs::path below = Absolute(video).parent_path().lexically_relative(root);
    // An empty result, or one starting with "..", means the video lies outside the root: with root
    // /media and video /home/v.mp4 the relative folder is "../home".
    if (below.empty() || *below.begin() == "..")
        throw MediaError("not below the tree's root " + paths::ShownName(options.treeRoot).toStdString());
    // A video directly in the root gets -O's folder itself.
    if (below == ".")
        return options.outputFolder;
    return paths::NameFromBytes(
        QByteArray::fromStdString((paths::ToFsPath(options.outputFolder) / below).string()));
}

QString SheetPathFor(const QString& video, const Options& options, int variant)
{
    const QString suffix =
        variant == 1 ? options.suffix : QStringLiteral(" (%1)").arg(variant) + options.suffix;
    const QString made = paths::MadeSheetPath(video, suffix);
    const QString folder = SheetFolderFor(video, options);
    return folder.isEmpty() ? made : paths::TargetSheetPath(folder, made);
}

SheetPlace FindPlace(const QString& video, const Options& options, const SheetRecord& record, int from)
{
    // Numbers run from `from` up to and including kMostNames, so a search from 1 tries 1000 names.
    for (int variant = from; variant <= kMostNames; ++variant) {
        if (auto place = Examine(SheetPathFor(video, options, variant), variant, video, options, record))
            return *place;
    }
    throw MediaError(
        "no free name for the sheet: " + paths::ShownName(SheetPathFor(video, options)).toStdString() +
        " and the next " + std::to_string(kMostNames - 1) + " are taken by other files");
}

QString UpToDateSheet(const QString& video, const Options& options)
{
    // Any MediaError, such as a video outside the tree's root or every name taken, counts as no
    // up-to-date sheet.
    try {
        if (paths::KindOf(video) != paths::PathKind::File)
            return {};
        const SheetPlace place = FindPlace(video, options, RecordOf(video, options));
        return place.upToDate ? place.path : QString();
    } catch (const MediaError&) {
        return {};
    }
}

} // namespace mtn
