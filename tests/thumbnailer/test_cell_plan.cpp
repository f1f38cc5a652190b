#include "thumbnailer/picking/cell_plan.h"

#include <QTest>

using mtn::AssignKeyframes;
using mtn::Plan;
using mtn::VideoFacts;

namespace {

VideoFacts Facts(int64_t start, int64_t end, std::vector<int64_t> keyframes, bool indexed = true)
{
    auto timeline = std::make_shared<mtn::Timeline>();
    timeline->timeBase = {1, 10};
    timeline->start = start;
    timeline->end = end;
    if (indexed) {
        timeline->access = mtn::Timeline::Access::Index;
        for (int64_t t : keyframes)
            timeline->keys.push_back({t, -1});
    }
    VideoFacts facts;
    facts.timeline = timeline;
    return facts;
}

std::vector<int64_t> Every(int64_t step, int count)
{
    std::vector<int64_t> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(i * step);
    return keys;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<int64_t>)
Q_DECLARE_METATYPE(std::vector<int>)

class TestCellPlan : public QObject
{
    Q_OBJECT

private slots:
    void keyframesPerCell_data()
    {
        QTest::addColumn<std::vector<int64_t>>("keys");
        QTest::addColumn<int64_t>("end");
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<int>("cells");
        QTest::addColumn<std::vector<int>>("assigned");
        // Aims at 25, 75, ... 225; a tie between two keyframes goes to the earlier one.
        QTest::newRow("regular, nearest to each aim")
            << Every(10, 25) << int64_t(250) << true << 5 << std::vector<int>{2, 7, 12, 17, 22};
        // The very first frame is never the first cell's keyframe: that cell is read forward to its aim.
        QTest::newRow("exactly one each")
            << Every(50, 3) << int64_t(150) << true << 3 << std::vector<int>{-1, 1, 2};
        // Keyframes bunched at the start: a share without one gets none rather than a far one.
        QTest::newRow("bunched") << std::vector<int64_t>{0, 1, 2, 3, 4, 200} << int64_t(300) << true << 3
                                 << std::vector<int>{4, -1, 5};
        QTest::newRow("fewer keyframes than cells")
            << Every(10, 4) << int64_t(50) << true << 5 << std::vector<int>{-1, 1, 2, 3, -1};
        QTest::newRow("no index") << Every(10, 25) << int64_t(250) << false << 5 << std::vector<int>{};
    }
    void keyframesPerCell()
    {
        QFETCH(std::vector<int64_t>, keys);
        QFETCH(int64_t, end);
        QFETCH(bool, indexed);
        QFETCH(int, cells);
        const VideoFacts facts = Facts(0, end, keys, indexed);
        const Plan plan{facts, cells, 0.8, {}};
        const std::vector<int> assigned = AssignKeyframes(plan);
        QTEST(assigned, "assigned");
    }

    // Keyframes every second in one minute and every ten seconds elsewhere: no cell takes a keyframe
    // outside its own share, so that minute gets only its own cells.
    void clusteredKeyframesStayInTheirShares()
    {
        std::vector<int64_t> keys;
        for (int64_t t = 0; t < 6000; t += 100)
            keys.push_back(t);
        for (int64_t t = 1210; t < 1800; t += 10)
            keys.push_back(t);
        std::sort(keys.begin(), keys.end());
        const VideoFacts facts = Facts(0, 6000, keys);
        const Plan plan{facts, 100, 0.8, {}};
        const std::vector<int> assigned = AssignKeyframes(plan);
        QCOMPARE(int(assigned.size()), 100);
        int inCluster = 0;
        for (int cell = 0; cell < 100; ++cell) {
            if (assigned[size_t(cell)] < 0)
                continue;
            const int64_t key = keys[size_t(assigned[size_t(cell)])];
            QVERIFY2(key >= plan.shareStart(cell) && key < plan.shareStart(cell + 1),
                     qPrintable(QString::number(cell)));
            inCluster += key >= 1200 && key < 1800;
        }
        QCOMPARE(inCluster, 10);
    }

    // A time belongs to the cell whose share it falls in; shares meet without gap or overlap, also when
    // the span does not divide evenly and does not start at zero.
    void sharesAndCellsAgree()
    {
        for (const auto& [start, end, cells] :
             {std::tuple<int64_t, int64_t, int>{7, 1007, 7}, {0, 10, 3}, {-40, 41, 9}, {100, 101, 4}}) {
            const VideoFacts facts = Facts(start, end, {});
            const Plan plan{facts, cells, 0.8, {}};
            QCOMPARE(plan.shareStart(0), start);
            QCOMPARE(plan.shareStart(cells), end);
            for (int64_t t = start; t < end; ++t) {
                const int cell = plan.cellOf(t);
                QVERIFY2((t >= plan.shareStart(cell) && t < plan.shareStart(cell + 1)) ||
                             plan.shareStart(cell) == plan.shareStart(cell + 1),
                         qPrintable(QStringLiteral("t=%1 cell=%2").arg(t).arg(cell)));
                for (int i = 0; i < cells; ++i)
                    QCOMPARE(t >= plan.shareStart(i), cell >= i);
            }
            for (int i = 0; i < cells; ++i) {
                QVERIFY(plan.target(i) >= plan.shareStart(i));
                QVERIFY(plan.target(i) <= plan.shareStart(i + 1));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestCellPlan)
#include "test_cell_plan.moc"
