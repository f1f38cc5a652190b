#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The ordered list of videos a run works through: one path string per entry, known by its 1-based
// position, duplicates allowed, nothing saved between starts. It is the only copy of the list; the
// window's list view shows it.
class FileList : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return static_cast<int>(m_paths.size()); }
    // The text of the entry at position 1..count.
    QString text(int position) const;
    const QStringList& paths() const { return m_paths; }

    void append(const QString& path);
    // Appends many entries as one insertion, so large scans cost one view update.
    void append(const QStringList& paths);
    void removeAt(int position);
    void clear();
    void setText(int position, const QString& path);
    // True when an entry's text equals path exactly (case significant).
    bool contains(const QString& path) const;

    // The model's index of a 1-based position, and back.
    QModelIndex indexOf(int position) const { return index(position - 1, 0); }
    static int positionOf(const QModelIndex& index) { return index.isValid() ? index.row() + 1 : 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static inline const QString kHeader = QStringLiteral(" Video File(s)");

private:
    bool ValidPosition(int position) const { return position >= 1 && position <= count(); }

    QStringList m_paths;
};
