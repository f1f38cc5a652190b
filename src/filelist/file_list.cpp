/*
 * Keeps the list's paths in one QStringList and wraps every change in the model's begin/end or
 * dataChanged calls, so views stay in step. Positions are 1-based and rows 0-based, so each access
 * subtracts one; a position outside 1..count gives an empty string or changes nothing.
 */
#include "filelist/file_list.h"

QString FileList::text(int position) const
{
    return ValidPosition(position) ? m_paths.at(position - 1) : QString();
}

void FileList::append(const QString& path)
{
    append(QStringList{path});
}

void FileList::append(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Example: with 3 entries and 2 appended, rows 3 to 4 are announced; the empty check keeps the
    // last row from falling below the first.
    beginInsertRows({}, count(), count() + static_cast<int>(paths.size()) - 1);
    m_paths.append(paths);
    endInsertRows();
}

void FileList::removeAt(int position)
{
    if (!ValidPosition(position))
        return;
    beginRemoveRows({}, position - 1, position - 1);
    m_paths.removeAt(position - 1);
    endRemoveRows();
}

void FileList::clear()
{
    // Clearing an empty list sends no reset.
    if (m_paths.isEmpty())
        return;
    beginResetModel();
    m_paths.clear();
    endResetModel();
}

void FileList::setText(int position, const QString& path)
{
    if (!ValidPosition(position))
        return;
    m_paths[position - 1] = path;
    const QModelIndex changed = indexOf(position);
    // Only the one row is announced.
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

bool FileList::contains(const QString& path) const
{
    return m_paths.contains(path, Qt::CaseSensitive);
}

int FileList::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant FileList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    // The whole path also as the entry's tooltip: the column may cut it.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return m_paths.at(index.row());
    return {};
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return kHeader;
    return {};
}
