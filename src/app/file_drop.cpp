#include "app/file_drop.h"

#include "app/handler_locations.h"
#include "filelist/folder_scanner.h"
#include "paths/file_ops.h"
#include "paths/native_name.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// The list only refers to dropped files, so it takes them as a copy or a link, never as a move: a source
// told that its files were moved may delete them.
bool ChooseHarmlessAction(QDropEvent& event)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event.possibleActions() & action) {
            event.setDropAction(action);
            event.accept();
            return true;
        }
    }
    event.ignore();
    return false;
}

// A name whose bytes are not valid in the file system's encoding reaches us with U+FFFD in their place:
// that path names another file or none. Such names are left out, as a scan leaves them out; a name that
// really holds U+FFFD is sent as those very bytes and names an existing file.
bool NameSurvived(const QUrl& url, const QString& path)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return true;
    const QByteArray sent = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return paths::BytesOfName(url.path(QUrl::FullyDecoded)) == sent && paths::PathExists(path);
}

} // namespace

FileDrop::FileDrop(FolderScanner& scanner, std::function<bool()> additionsAllowed)
    : m_scanner(scanner), m_additionsAllowed(std::move(additionsAllowed))
{
}

QStringList FileDrop::FilePaths(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        const QString path = url.toLocalFile();
        if (NameSurvived(url, path))
            paths << path;
    }
    return paths;
}

bool FileDrop::Accepts(const QMimeData* data) const
{
    return (!m_additionsAllowed || m_additionsAllowed()) && !FilePaths(data).isEmpty();
}

void FileDrop::DragOver(QDragMoveEvent& event) const
{
    if (Accepts(event.mimeData()))
        ChooseHarmlessAction(event);
    else
        event.ignore();
}

void FileDrop::Drop(QDropEvent& event)
{
    if (!Accepts(event.mimeData()) || !ChooseHarmlessAction(event))
        return;
    AddPaths(FilePaths(event.mimeData()));
}

void FileDrop::AddPaths(const QStringList& paths)
{
    if (paths.isEmpty() || (m_additionsAllowed && !m_additionsAllowed()))
        return;
    ScanRequest request;
    for (const QString& path : paths)
        request.items.append({path, paths::FolderExists(path)});
    request.pattern = QStringLiteral("*.*");
    request.location = handler_location::kListDrop;
    request.line = 102;
    m_scanner.Start(std::move(request));
}
