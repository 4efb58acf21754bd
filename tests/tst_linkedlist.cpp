/*
 * Checks a store of two long columns kept in chunks of 1000 rows. Rows that were not written read
 * -1, negative rows are refused, and chunks are added when a higher row is set. Each test starts
 * from a fresh list.
 */
#include "capturestdout.h"
#include "output/linkedlist.h"

#include <QtTest>

class TestLinkedList : public QObject
{
    Q_OBJECT

private slots:
    void unwrittenRowsReadMinusOne();
    void rowsAcrossTheChunkBoundary();
    void chunksGrowOnDemandAndGoTogether();
};

void TestLinkedList::unwrittenRowsReadMinusOne()
{
    LinkedList list;
    for (long id : {0L, 999L, 1000L, 4321L, -1L, -5000L}) {
        QCOMPARE(list.GetCol1(id), -1L);
        QCOMPARE(list.GetCol2(id), -1L);
    }
    QVERIFY(!list.Set(-1, 7, 8));
    QCOMPARE(list.GetCol1(-1), -1L);
}

void TestLinkedList::rowsAcrossTheChunkBoundary()
{
    LinkedList list;
    QVERIFY(list.Set(999, 1, 2));
    QVERIFY(list.Set(1000, 3, 4));
    QVERIFY(list.Set(0, 5, 6));
    QCOMPARE(list.GetCol1(999), 1L);
    QCOMPARE(list.GetCol2(999), 2L);
    QCOMPARE(list.GetCol1(1000), 3L);
    QCOMPARE(list.GetCol2(1000), 4L);
    QCOMPARE(list.GetCol1(0), 5L);
    QCOMPARE(list.GetCol1(1), -1L);
    QCOMPARE(list.GetCol1(1001), -1L);
    QCOMPARE(list.GetCol1(1999), -1L);
    QCOMPARE(list.GetCol1(2000), -1L);

    // Clearing a chunk clears its own rows only.
    list.ClearData();
    // Rows 0 and 999 share the first chunk, which is the one the list object itself clears; row
    // 1000 begins the next.
    QCOMPARE(list.GetCol1(999), -1L);
    QCOMPARE(list.GetCol1(0), -1L);
    QCOMPARE(list.GetCol2(1000), 4L);
}

void TestLinkedList::chunksGrowOnDemandAndGoTogether()
{
    LinkedList list;
    const QByteArray trace = captureStdout([&] { QVERIFY(list.Set(2500, 9, 10)); });
    // Row 2500 falls in the third chunk (2500 / 1000 = 2). The first is there from the start, so
    // two are linked on.
    QCOMPARE(trace.count("Creating new link()... "), 2);
    QCOMPARE(list.GetCol2(2500), 10L);

    // Chunks already there are not announced again.
    QCOMPARE(captureStdout([&] { list.Set(1500, 1, 1); }), QByteArray());

    list.DeleteMyLinks();
    QCOMPARE(list.GetCol2(1500), -1L);
    QCOMPARE(list.GetCol2(2500), -1L);
}

QTEST_GUILESS_MAIN(TestLinkedList)
#include "tst_linkedlist.moc"
