// SPDX-License-Identifier: MIT
// Anchoring: registered controls move and grow by their percentages of the
// parent's change in size, measured from the rectangles at registration.

#include "widgets/anchor_layout.h"

#include <QtTest>

using namespace velmora;

// Checks the percentage arithmetic alone through anchorShare, then whole layouts through
// CAnchorLayout on real widgets. The layout tests set the geometry first, register with Init and
// AddControl, and then call Resize with the parent's new size, passed as numbers while the parent
// itself keeps its size.
class TestAnchorLayout : public QObject {
    Q_OBJECT
private slots:
    void shareTruncatesTowardZero_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("share");
        QTest::newRow("50% of 15") << 15 << 50 << 7;
        // -15 * 50 / 100 is -7.5, which becomes -7; rounding down would give -8.
        QTest::newRow("50% of -15") << -15 << 50 << -7;
        QTest::newRow("100% of -40") << -40 << 100 << -40;
        QTest::newRow("33% of 10") << 10 << 33 << 3;
        QTest::newRow("0%") << 123 << 0 << 0;
    }
    void shareTruncatesTowardZero() {
        QFETCH(int, change);
        QFETCH(int, percent);
        QFETCH(int, share);
        QCOMPARE(anchorShare(change, percent), share);
    }

    void followsGrowthAndShrinkingFromTheStart() {
        QWidget parent;
        parent.resize(400, 300);
        // Declared after parent, so they are destroyed before it and it never deletes these stack
        // objects as its children.
        QWidget toolbar(&parent), grid(&parent), other(&parent), half(&parent);
        toolbar.setGeometry(0, 0, 400, 60);
        grid.setGeometry(0, 100, 400, 200);
        other.setGeometry(10, 70, 50, 20);
        half.setGeometry(100, 70, 30, 20);
        CAnchorLayout layout;
        QVERIFY(!layout.Resize(500, 350)); // before Init: nothing happens
        QCOMPARE(grid.geometry(), QRect(0, 100, 400, 200));

        layout.Init(&parent);
        // The percentages are for left, top, width and height in that order; here only the width
        // follows the parent.
        layout.AddControl(&toolbar, 0, 0, 100, 0);
        layout.AddControl(&grid, 0, 0, 100, 100);
        layout.AddControl(&half, 50, 50, 0, 0);

        QVERIFY(layout.Resize(500, 350));
        QCOMPARE(toolbar.geometry(), QRect(0, 0, 500, 60));
        QCOMPARE(grid.geometry(), QRect(0, 100, 500, 250));
        // Never registered, so it stays where it was.
        QCOMPARE(other.geometry(), QRect(10, 70, 50, 20));
        // Half of the growth of 100 by 50 moves it by 50 and 25; its size stays.
        QCOMPARE(half.geometry(), QRect(150, 95, 30, 20));

        // Smaller than at the start, by an odd amount: the shares truncate
        // toward zero and start again from the registered rectangles.
        QVERIFY(layout.Resize(385, 285));
        QCOMPARE(toolbar.geometry(), QRect(0, 0, 385, 60));
        QCOMPARE(grid.geometry(), QRect(0, 100, 385, 185));
        // The change from the start is -15 both ways and half of it truncates to -7, giving 93 and
        // 63.
        QCOMPARE(half.geometry(), QRect(93, 63, 30, 20));
        QVERIFY(layout.Resize(400, 300));
        QCOMPARE(half.geometry(), QRect(100, 70, 30, 20));
    }

    void skipsDestroyedControlsAndParents() {
        auto* parent = new QWidget;
        parent->resize(200, 100);
        auto* gone = new QWidget(parent);
        auto* kept = new QWidget(parent);
        kept->setGeometry(0, 0, 20, 20);
        CAnchorLayout layout;
        layout.Init(parent);
        layout.AddControl(gone, 0, 0, 100, 100);
        layout.AddControl(kept, 0, 0, 100, 100);
        // The layout still has this control registered, so the next Resize has to pass over it and
        // still grow kept by 10.
        delete gone;
        QVERIFY(layout.Resize(210, 110));
        QCOMPARE(kept->geometry(), QRect(0, 0, 30, 30));
        // Deletes kept too, as its child; Resize then reports false, as it does before Init.
        delete parent;
        QVERIFY(!layout.Resize(300, 300));
    }
};

QTEST_MAIN(TestAnchorLayout)
#include "test_anchor_layout.moc"
