#pragma once

#include <QStringList>

#include <functional>

class FolderScanner;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// Files and folders dropped on the list from a file browser: files are added as they are, each folder's
// whole tree with every file in it, all in the drop's order. Only lists of local files are taken.
class FileDrop
{
public:
    // additionsAllowed: false while nothing may be added to the list (a generation run); may be empty.
    explicit FileDrop(FolderScanner& scanner, std::function<bool()> additionsAllowed = {});

    // Drag enter and drag move over the list: accepted for a list of files, refused (no-drop) otherwise.
    void DragOver(QDragMoveEvent& event) const;

    // The drop itself.
    void Drop(QDropEvent& event);

    // Adds dropped paths, in order: a folder's tree with every file, anything else unchanged.
    void AddPaths(const QStringList& paths);

    // The local paths of a file list, in its order; empty when data is not a list of files. Names whose
    // bytes are not valid in the file system's encoding are left out: no path reaches them.
    static QStringList FilePaths(const QMimeData* data);

private:
    bool Accepts(const QMimeData* data) const;

    FolderScanner& m_scanner;
    std::function<bool()> m_additionsAllowed;
};
