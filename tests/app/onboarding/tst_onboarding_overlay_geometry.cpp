// Where the spotlight, bubble and arrow go for targets high, low and at the
// edges of narrow and wide overlays, and what is dimmed.

#include "screens/onboarding/onboarding_geometry.h"

#include <QtTest>

using namespace OnboardingGeometry;

Q_DECLARE_METATYPE(std::optional<QRectF>)
Q_DECLARE_METATYPE(std::optional<qreal>)

class TestOnboardingOverlayGeometry : public QObject {
    Q_OBJECT

private slots:
    void bubblePlacement_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<std::optional<QRectF>>("hole");
        QTest::addColumn<QRectF>("bubble");
        QTest::addColumn<bool>("above");
        QTest::addColumn<std::optional<qreal>>("tip");
        const qreal h = 150; // bubble height
        const std::optional<QRectF> none;
        const std::optional<qreal> noTip;
        QTest::newRow("no target: bottom centre") << QSizeF(800, 600) << none
                                                  << QRectF(250, 600 - h - 12, 300, h) << false << noTip;
        QTest::newRow("600 wide is narrow") << QSizeF(600, 600) << none << QRectF(170, 600 - h - 12, 260, h)
                                            << false << noTip;
        QTest::newRow("target high: below it")
                << QSizeF(800, 600) << std::optional<QRectF>(QRectF(300, 50, 40, 40))
                << QRectF(170, 96, 300, h) << false << std::optional<qreal>(150);
        QTest::newRow("target low: above it, arrow down")
                << QSizeF(800, 600) << std::optional<QRectF>(QRectF(600, 500, 60, 40))
                << QRectF(480, 500 - 6 - h, 300, h) << true << std::optional<qreal>(150);
        QTest::newRow("equal room above and below: above")
                << QSizeF(800, 600) << std::optional<QRectF>(QRectF(400, 280, 20, 40))
                << QRectF(260, 280 - 6 - h, 300, h) << true << std::optional<qreal>(150);
        QTest::newRow("left edge: bubble at 12, tip 18 in")
                << QSizeF(800, 600) << std::optional<QRectF>(QRectF(0, 300, 10, 20))
                << QRectF(12, 300 - 6 - h, 300, h) << true << std::optional<qreal>(18);
        QTest::newRow("right edge of a narrow window")
                << QSizeF(500, 600) << std::optional<QRectF>(QRectF(490, 100, 10, 20))
                << QRectF(228, 126, 260, h) << false << std::optional<qreal>(242);
        QTest::newRow("window smaller than the bubble: pinned at 12")
                << QSizeF(200, 100) << std::optional<QRectF>(QRectF(50, 10, 20, 20))
                << QRectF(12, 12, 260, h) << false << std::optional<qreal>(48);
    }
    void bubblePlacement()
    {
        QFETCH(QSizeF, size);
        QFETCH(std::optional<QRectF>, hole);
        QFETCH(QRectF, bubble);
        QFETCH(bool, above);
        QFETCH(std::optional<qreal>, tip);
        const Layout l = layout(size, hole, 150);
        QCOMPARE(l.bubble, bubble);
        QCOMPARE(l.above, above);
        QCOMPARE(l.arrowTipX.has_value(), tip.has_value());
        if (tip)
            QCOMPARE(*l.arrowTipX, *tip);
    }

    void arrowJoinsCardAndTarget()
    {
        // Bubble below the target: the arrow sits on the card's top edge and
        // points up; 1 into the card.
        Layout below = layout(QSizeF(800, 600), QRectF(300, 50, 40, 40), 150);
        QPolygonF a = arrow(below);
        QCOMPARE(a.size(), 3);
        QCOMPARE(a[1], QPointF(below.bubble.left() + 150, below.bubble.top() + 1 - kArrowHeight));
        QCOMPARE(a[0], QPointF(below.bubble.left() + 150 - 9, below.bubble.top() + 1));
        QCOMPARE(a[2].x() - a[0].x(), 18.0);
        // Above the target: under the card, pointing down.
        Layout aboveL = layout(QSizeF(800, 600), QRectF(600, 500, 60, 40), 150);
        a = arrow(aboveL);
        QCOMPARE(a[1].y(), aboveL.bubble.bottom() - 1 + kArrowHeight);
        QVERIFY(a[1].y() > a[0].y());
        // No hole, no arrow.
        QVERIFY(arrow(layout(QSizeF(800, 600), std::nullopt, 150)).isEmpty());
    }

    void dimmedArea()
    {
        const QSizeF size(800, 600);
        // A step without a target dims nothing.
        QVERIFY(OnboardingGeometry::dimmedArea(size, std::nullopt, false).isEmpty());
        // A target not on screen dims everything.
        const QPainterPath all = OnboardingGeometry::dimmedArea(size, std::nullopt, true);
        QVERIFY(all.contains(QPointF(400, 300)) && all.contains(QPointF(1, 1)));
        // A hole leaves the target and 8 around it clear, corners rounded.
        const QRectF hole(100, 100, 40, 40);
        const QPainterPath spot = OnboardingGeometry::dimmedArea(size, hole, true);
        QVERIFY(!spot.contains(hole.center()));
        QVERIFY(!spot.contains(QPointF(93, 120)));   // 7 left of the target
        QVERIFY(spot.contains(QPointF(90, 120)));    // 10 left
        QVERIFY(spot.contains(QPointF(93, 93)));     // the rounded corner
        QVERIFY(spot.contains(QPointF(700, 500)));
    }
};

QTEST_MAIN(TestOnboardingOverlayGeometry)
#include "tst_onboarding_overlay_geometry.moc"
