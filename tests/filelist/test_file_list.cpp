/*
 * Tests FileList, a single-column item model of paths with 1-based row numbers. Text at row 0 or
 * past the last row reads as empty, and writes or removals there are ignored. Appending a whole
 * list must raise one rowsInserted, however many paths it holds.
 */
#include "filelist/file_list.h"

#include <QSignalSpy>
#include <QTest>

class TestFileList : public QObject
{
    Q_OBJECT

private slots:
    // Duplicates are kept, matching is case-sensitive, and the header reads " Video File(s)" with
    // a leading space.
    void operations()
    {
        FileList list;
        list.append(QStringLiteral("/v/a.avi"));
        list.append(
            QStringList{QStringLiteral("/v/b.mkv"), QStringLiteral("/v/a.avi"), QStringLiteral("/v/c.mp4")});
        QCOMPARE(list.count(), 4);
        QCOMPARE(list.text(1), QStringLiteral("/v/a.avi"));
        QCOMPARE(list.text(3), QStringLiteral("/v/a.avi")); // duplicates allowed
        QCOMPARE(list.text(0), QString());
        QCOMPARE(list.text(5), QString());

        list.removeAt(2);
        QCOMPARE(list.paths(), (QStringList{"/v/a.avi", "/v/a.avi", "/v/c.mp4"}));
        list.setText(3, QStringLiteral("/v/d.wmv"));
        QCOMPARE(list.text(3), QStringLiteral("/v/d.wmv"));
        QVERIFY(list.contains(QStringLiteral("/v/d.wmv")));
        QVERIFY(!list.contains(QStringLiteral("/V/D.WMV")));

        list.removeAt(9); // out of range: nothing happens
        list.setText(0, QStringLiteral("x"));
        QCOMPARE(list.count(), 3);
        list.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" Video File(s)"));
    }

    // 100000 paths give exactly one rowsInserted signal, and row 100000 is the last path,
    // clip99999.
    void manyPathsAreOneInsertion()
    {
        FileList list;
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QStringList paths;
        for (int i = 0; i < 100000; ++i)
            paths << QStringLiteral("/videos/clip%1.mp4").arg(i);
        list.append(paths);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(list.count(), 100000);
        QCOMPARE(list.text(100000), QStringLiteral("/videos/clip99999.mp4"));
    }
};

QTEST_APPLESS_MAIN(TestFileList)
#include "test_file_list.moc"
