#include "thumbnailer/picking/keys_met.h"

#include <QTest>

using mtn::KeysMet;

namespace {

struct Read
{
    int64_t from, to;
};

// Keyframes at the times given, 100 bytes a time unit apart, and the stretches read.
std::unique_ptr<KeysMet> Met(std::initializer_list<int64_t> keys, std::initializer_list<Read> read)
{
    auto met = std::make_unique<KeysMet>(1);
    for (int64_t t : keys)
        met->Add(t, 100 * t);
    for (const Read& r : read)
        met->Cover(r.from, r.to);
    return met;
}

} // namespace

class TestKeysMet : public QObject
{
    Q_OBJECT

private slots:
    void spacingIsTrustedOnlyWhenAStretchReadRulesOutAFiner()
    {
        // Every 20 units, met only every 40 by searches that read a little before each.
        auto sparse = Met({40, 80, 120}, {{35, 40}, {75, 80}, {115, 120}});
        QVERIFY(!sparse->Predicts(125, 150).has_value());
        // Every 100, with a stretch of 70 read without one: no keyframe lies halfway between.
        auto spaced = Met({0, 100, 200}, {{0, 70}});
        QCOMPARE(spaced->Predicts(210, 290), std::optional<bool>(false));
        QCOMPARE(spaced->Predicts(290, 310), std::optional<bool>(true));
        QCOMPARE(spaced->PredictedAtOrBefore(250), std::optional<int64_t>(200));
        QCOMPARE(spaced->PredictedAtOrAfter(250), std::optional<int64_t>(300));
        // A keyframe off the spacing (a scene cut) leaves the spacing unknown.
        auto cut = Met({0, 100, 230}, {{0, 70}});
        QVERIFY(!cut->Predicts(110, 190).has_value());
    }

    void aStretchReadTellsForCertain()
    {
        // Two reads that meet count as one.
        auto met = Met({10, 60}, {{0, 30}, {30, 55}});
        QCOMPARE(met->Predicts(20, 50), std::optional<bool>(false));
        QCOMPARE(met->Predicts(5, 15), std::optional<bool>(true));
        QVERIFY(!met->Predicts(50, 70).has_value());
        // The keyframe before a time, where the stretch from it on was read.
        QCOMPARE(met->LastAtOrBefore(40)->time, int64_t(10));
        QVERIFY(!met->LastAtOrBefore(70).has_value());
    }

    void placeLiesShortlyBeforeTheFrame()
    {
        auto met = Met({0, 100}, {});
        QCOMPARE(met->PlaceOf(50), std::optional<int64_t>(4500));
        QCOMPARE(met->PlaceOf(100), std::optional<int64_t>(9000));
        QCOMPARE(met->PlaceOf(200), std::optional<int64_t>(18000));
    }
};

QTEST_APPLESS_MAIN(TestKeysMet)
#include "test_keys_met.moc"
