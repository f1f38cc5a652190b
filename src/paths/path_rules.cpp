#include "paths/path_rules.h"

#include <QFile>

namespace paths {

QChar Separator(Style style)
{
    return style == Style::Backslash ? QLatin1Char('\\') : QLatin1Char('/');
}

QString FileNameOf(const QString& path, Style style)
{
    return path.mid(path.lastIndexOf(Separator(style)) + 1);
}

QString FolderOf(const QString& path, Style style)
{
    return path.left(path.lastIndexOf(Separator(style)) + 1);
}

QString StripExtension(const QString& path, Style style)
{
    const qsizetype nameStart = path.lastIndexOf(Separator(style)) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= nameStart) // no dot in the name, or the name starts with its only dot
        return path;
    return path.left(dot);
}

namespace {

// One pass, left to right: each pair of separators becomes one.
void AppendCollapsed(QString& out, QStringView text, QChar sep)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep)
            ++i;
    }
}

} // namespace

QString CollapseBackslashes(const QString& path, Style style)
{
    const QChar sep = Separator(style);
    QString out;
    out.reserve(path.size() + 1);
    QStringView rest(path);
    if (style == Style::Backslash && path.startsWith(sep)) {
        qsizetype run = 0;
        while (run < path.size() && path[run] == sep)
            ++run;
        out.append(sep).append(sep);
        rest = rest.mid(run);
    }
    AppendCollapsed(out, rest, sep);
    return out;
}

QString MadeSheetPath(const QString& videoPath, const QString& suffix, Style style)
{
    const QString stem = StripExtension(videoPath, style);
    const QString name = FileNameOf(stem, style);
    // A name the file system cannot hold loses the end of the video's name, never the suffix.
    qsizetype keep = name.size();
    while (keep > 0 && QFile::encodeName(name.left(keep) + suffix).size() > kLongestName) {
        --keep;
        if (keep > 0 && name.at(keep).isLowSurrogate())
            --keep;
    }
    return stem.left(stem.size() - name.size() + keep) + suffix;
}

QString TargetSheetPath(const QString& outputFolder, const QString& madePath, Style style)
{
    return CollapseBackslashes(outputFolder + Separator(style) + FileNameOf(madePath, style), style);
}

} // namespace paths
