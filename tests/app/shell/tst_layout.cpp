// The width rules of UiConfig and the main screen's layout breakpoints.

#include "shown_main_screen.h"

#include "config/ui_config.h"
#include "controls/bottom_tab_bar.h"
#include "controls/constrained_content.h"
#include "controls/navigation_rail.h"
#include "controls/page_width.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// Checks the width arithmetic of UiConfig, ConstrainedContent and PageWidth against tables of
// numbers, then the main screen's reaction to width, mouse and keys in a shown window. Qt Test
// pairs each slot whose name ends in _data with the slot named without that ending and runs the
// latter once per row. The class has no fields: a test that needs a window builds its own, so the
// tests can run in any order. Several checks follow a resize or a key press directly, without
// waiting, and so also require the change to be made within that call.
class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void uiConfigRules_data();
    void uiConfigRules();
    void constrainContent_data();
    void constrainContent();
    void constrainedContentWidget();
    void mainScreenLayout_data();
    void mainScreenLayout();
    void resizingSwitchesLayoutAndKeepsTab();
    void pageWidthRule_data();
    void pageWidthRule();
    void pageWidthFollowsTheWindow();
    void destinationsByKeyboard_data();
    void destinationsByKeyboard();
    void tabsBuildWhenFirstShown();
};

void TestLayout::uiConfigRules_data()
{
    // The cells of a row must follow the order of these columns and match their types exactly,
    // which is why the widths are written 399.0 and not 399.
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("buttonHeight");
    QTest::addColumn<int>("cardMargin");

    // The rows stand in pairs on both sides of each step. 500 and 800 already belong to the upper
    // band (button height 44 to 48, card margin 6 to 8 and 8 to 12), while 600, 1024 and 1440
    // still belong to the lower one (padding 16 to 24 and 24 to 32, limit 720 to 960 and 960 to
    // 1100).
    QTest::newRow("399") << 399.0 << 1.0 << 16 << 720 << 44 << 6;
    QTest::newRow("499") << 499.0 << 1.0 << 16 << 720 << 44 << 6;
    QTest::newRow("500") << 500.0 << 1.0 << 16 << 720 << 48 << 8;
    QTest::newRow("600") << 600.0 << 1.0 << 16 << 720 << 48 << 8;
    QTest::newRow("601") << 601.0 << 1.0 << 24 << 720 << 48 << 8;
    QTest::newRow("799") << 799.0 << 1.0 << 24 << 720 << 48 << 8;
    QTest::newRow("800") << 800.0 << 1.0 << 24 << 720 << 48 << 12;
    QTest::newRow("1024") << 1024.0 << 1.0 << 24 << 720 << 48 << 12;
    QTest::newRow("1025") << 1025.0 << 1.08 << 32 << 960 << 48 << 12;
    QTest::newRow("1440") << 1440.0 << 1.08 << 32 << 960 << 48 << 12;
    QTest::newRow("1441") << 1441.0 << 1.08 << 32 << 1100 << 48 << 12;
}

void TestLayout::uiConfigRules()
{
    QFETCH(double, width);
    const UiConfig ui(width);
    // QTEST compares with the cell of the named column in the current row, so these names must
    // match those given to addColumn.
    QTEST(ui.fontScale(), "fontScale");
    QTEST(ui.getPadding(), "padding");
    QTEST(ui.contentLimit(), "limit");
    QTEST(ui.getButtonHeight(), "buttonHeight");
    QTEST(ui.getCardMargin(), "cardMargin");
}

void TestLayout::constrainContent_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<QRect>("expected");
    // Not wider than the limit: unchanged.
    QTest::newRow("700") << 700.0 << QRect(0, 0, 700, 300);
    QTest::newRow("720") << 720.0 << QRect(0, 0, 720, 300);
    // Wider: centred and limited.
    QTest::newRow("1000") << 1000.0 << QRect(140, 0, 720, 300);
    // The limit itself grows with the width: at 1200 it is 960, leaving (1200 - 960) / 2 = 120 on
    // each side; at 1600 it is 1100, leaving 250.
    QTest::newRow("1200") << 1200.0 << QRect(120, 0, 960, 300);
    QTest::newRow("1600") << 1600.0 << QRect(250, 0, 1100, 300);
}

void TestLayout::constrainContent()
{
    QFETCH(double, width);
    QFETCH(QRect, expected);
    // The one width both selects the limit and forms the rectangle; the height of 300 has to come
    // back unchanged.
    QCOMPARE(UiConfig(width).constrainContent(QRect(0, 0, int(width), 300)), expected);
}

void TestLayout::constrainedContentWidget()
{
    QWidget window;
    auto *content = new QLabel(QStringLiteral("内容"));
    auto *box = new ConstrainedContent(content, &window);
    window.resize(1200, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // No layout manages the box, so resizing the window does not resize it and the test sets its
    // geometry by hand each time. The label must have moved when setGeometry returns.
    box->setGeometry(window.rect());
    QCOMPARE(content->geometry(), QRect(120, 0, 960, 400));
    window.resize(700, 400);
    box->setGeometry(window.rect());
    QCOMPARE(content->geometry(), QRect(0, 0, 700, 400));
}

void TestLayout::mainScreenLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<int>("labelPixels");

    // 768 is the narrowest desktop width and 767 the widest with a tab bar. The label size drops
    // from 13 to 12 between 500 and 499; on desktop rows that column is not compared.
    QTest::newRow("1024") << 1024 << true << 13;
    QTest::newRow("768") << 768 << true << 13;
    QTest::newRow("767") << 767 << false << 13;
    QTest::newRow("500") << 500 << false << 13;
    QTest::newRow("499") << 499 << false << 12;
    QTest::newRow("360") << 360 << false << 12;
}

void TestLayout::mainScreenLayout()
{
    QFETCH(int, width);
    QFETCH(bool, desktop);
    ShownMainScreen shown({width, 700});
    QVERIFY(shown.exposed());
    MainScreen &screen = shown.screen;

    QCOMPARE(screen.isDesktopLayout(), desktop);
    QCOMPARE(screen.rail()->isVisible(), desktop);
    QCOMPARE(screen.tabBar()->isVisible(), !desktop);
    QWidget *tab = screen.tabScreen(0);
    QVERIFY(tab && tab->isVisible());
    if (desktop) {
        // The rail, a 1-point divider, then the tab's screen.
        const QPoint topLeft = tab->mapTo(&screen, QPoint(0, 0));
        // The x position is taken in the screen's coordinates, since the tab may sit inside other
        // widgets whose own offsets count too.
        QCOMPARE(topLeft.x(), NavigationRail::kWidth + 1);
        QCOMPARE(tab->width(), width - NavigationRail::kWidth - 1);
    } else {
        // QRect::bottom() is top + height - 1, so a bar flush with the lower edge of the 700 high
        // screen ends at 699.
        QCOMPARE(screen.tabBar()->geometry().bottom(), screen.height() - 1);
        QCOMPARE(screen.tabBar()->width(), width);
        QTEST(screen.tabBar()->labelFont().pixelSize(), "labelPixels");
        QCOMPARE(screen.tabBar()->labelFont().weight(), QFont::Medium);
    }
}

void TestLayout::resizingSwitchesLayoutAndKeepsTab()
{
    ShownMainScreen shown({1024, 700});
    QVERIFY(shown.exposed());
    MainScreen &screen = shown.screen;

    // Clicking "记账" on the rail selects it.
    QTest::mouseClick(screen.rail(), Qt::LeftButton, {}, screen.rail()->itemRect(2).center());
    QCOMPARE(screen.selectedTab(), 2);

    // 600 is below the 768 breakpoint, so the rail gives way to the tab bar, which must take over
    // the index chosen on the rail. Growing to 900 further down checks the same handover in the
    // other direction.
    screen.resize(600, 700);
    QVERIFY(!screen.isDesktopLayout());
    QVERIFY(screen.tabBar()->isVisible());
    QCOMPARE(screen.tabBar()->selectedIndex(), 2);
    QVERIFY(screen.tabScreen(2)->isVisible());

    // "我" on the tab bar.
    QTest::mouseClick(screen.tabBar(), Qt::LeftButton, {}, screen.tabBar()->itemRect(3).center());
    QCOMPARE(screen.selectedTab(), 3);
    QVERIFY(screen.tabScreen(3)->isVisible());
    QVERIFY(!screen.tabScreen(2)->isVisible());
    // Ties index 3 to an actual screen, so reordering the tabs is noticed even if the indices
    // still agree with each other.
    QCOMPARE(screen.tabScreen(3)->objectName(), QStringLiteral("profileScreen"));

    screen.resize(900, 700);
    QVERIFY(screen.isDesktopLayout());
    QCOMPARE(screen.rail()->selectedIndex(), 3);
}

void TestLayout::pageWidthRule_data()
{
    QTest::addColumn<double>("window");
    QTest::addColumn<int>("host");
    QTest::addColumn<bool>("padded");
    // A page's own limit; the rows with 0 have none and are held by the window's limit alone.
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("side");
    // Up to the limit only the padding; beyond it the content is held to
    // the limit and centred.
    QTest::newRow("600: padding 16") << 600.0 << 600 << true << 0 << 16;
    QTest::newRow("720: not wider than the limit") << 720.0 << 720 << true << 0 << 24;
    // The window width selects padding and limit, while the margin is cut from the narrower host:
    // 935 - 48 - 720 leaves 167, half of it is 83 in integer division, and with the padding of 24
    // the side is 107.
    QTest::newRow("1024: limit 720") << 1024.0 << 935 << true << 0 << 24 + (935 - 48 - 720) / 2;
    QTest::newRow("1920: limit 1100") << 1920.0 << 1831 << true << 0 << 32 + (1831 - 64 - 1100) / 2;
    // 900 - 64 = 836 is already under the limit of 1100, so there is nothing left to share out and
    // the side stays at the padding of 32.
    QTest::newRow("1920 narrow host: never below the padding") << 1920.0 << 900 << true << 0 << 32;
    QTest::newRow("list, 600: edge to edge") << 600.0 << 600 << false << 0 << 0;
    QTest::newRow("list, 1920: limit only") << 1920.0 << 1831 << false << 0 << (1831 - 1100) / 2;
    // A page limit holds at every width, below the window's limit too.
    QTest::newRow("page 720, 600: padding only") << 600.0 << 600 << true << 720 << 16;
    // 700 - 48 - 500 leaves 152, so the side is 24 + 76 = 100, although the window's limit of 720
    // would have left just the padding.
    QTest::newRow("page 500, 700: below the window's limit") << 700.0 << 700 << true << 500 << 24 + (700 - 48 - 500) / 2;
    QTest::newRow("page 720, 1920: the smaller limit") << 1920.0 << 1831 << true << 720 << 32 + (1831 - 64 - 720) / 2;
    QTest::newRow("page 2000, 1920: the window's limit") << 1920.0 << 1831 << true << 2000 << 32 + (1831 - 64 - 1100) / 2;
}

void TestLayout::pageWidthRule()
{
    QFETCH(double, window);
    QFETCH(int, host);
    QFETCH(bool, padded);
    QFETCH(int, limit);
    QTEST(PageWidth::sideMargin(window, host, padded, limit), "side");
}

void TestLayout::pageWidthFollowsTheWindow()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    column->addWidget(field);
    // Only top and bottom are given here; left and right come from the width rule, which makes
    // them 16 at a window width of 600.
    PageWidth::apply(&window, column, {.top = 16, .bottom = 24});
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(column->contentsMargins(), QMargins(16, 16, 16, 24));
    QCOMPARE(field->width(), 600 - 32);
    QCOMPARE(window.font().pixelSize(), 14);
    // Maximised on a wide screen the field stays at the content limit.
    window.resize(1920, 1000);
    // Padding does not narrow the field further once the limit applies: 32 + (1920 - 64 - 1100) /
    // 2 is 410, the same as (1920 - 1100) / 2.
    QCOMPARE(column->contentsMargins().left(), (1920 - 1100) / 2);
    // New margins invalidate the layout, which places the field again when a posted event is
    // handled; hence the wait here but not for the margins.
    QTRY_COMPARE(field->width(), 1100);
    QCOMPARE(field->mapTo(&window, QPoint(0, 0)).x(), (1920 - 1100) / 2);
    QCOMPARE(window.font().pixelSize(), 15); // 14 × 1.08
}

void TestLayout::destinationsByKeyboard_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("rail") << 1024;
    QTest::newRow("tab bar") << 600;
}

void TestLayout::destinationsByKeyboard()
{
    QFETCH(int, width);
    ShownMainScreen shown({width, 700});
    QVERIFY(shown.exposed());
    MainScreen &screen = shown.screen;
    const bool rail = screen.isDesktopLayout();
    // The two arms are pointers to different classes, so one is cast to QWidget * to give the
    // expression a common type.
    QWidget *bar = rail ? static_cast<QWidget *>(screen.rail()) : screen.tabBar();
    const auto focusIndex = [&] { return rail ? screen.rail()->focusIndex() : screen.tabBar()->focusIndex(); };
    const Qt::Key next = rail ? Qt::Key_Down : Qt::Key_Right;
    const Qt::Key back = rail ? Qt::Key_Up : Qt::Key_Left;
    QVERIFY(bar->focusPolicy() & Qt::TabFocus);
    // A widget gains keyboard focus only in an active window, so this must come before setFocus.
    QVERIFY(shown.activate());
    bar->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    // The mark starts on the selected tab; the arrows move it, wrapping.
    QCOMPARE(focusIndex(), 0);
    QTest::keyClick(bar, next);
    QTest::keyClick(bar, next);
    QCOMPARE(focusIndex(), 2);
    QCOMPARE(screen.selectedTab(), 0); // moving is not choosing
    QTest::keyClick(bar, Qt::Key_Return);
    QCOMPARE(screen.selectedTab(), 2);
    // End puts the mark on the last item, so one step forward wraps to 0 and one step back from
    // there wraps to 3.
    QTest::keyClick(bar, Qt::Key_End);
    QTest::keyClick(bar, next);
    QCOMPARE(focusIndex(), 0);
    QTest::keyClick(bar, back);
    QCOMPARE(focusIndex(), 3);
    QTest::keyClick(bar, Qt::Key_Space);
    QCOMPARE(screen.selectedTab(), 3);
    // The mark is drawn: the focused bar differs from the unfocused one.
    const QImage focused = bar->grab().toImage();
    // The focused picture was taken before this. Tab 3 stays selected for both pictures, so losing
    // focus is what has to make them differ.
    bar->clearFocus();
    QCOMPARE(focusIndex(), -1);
    QVERIFY(bar->grab().toImage() != focused);
}

void TestLayout::tabsBuildWhenFirstShown()
{
    ShownMainScreen shown({1024, 700});
    QVERIFY(shown.exposed());
    MainScreen &screen = shown.screen;
    QVERIFY(shown.activate());
    // Only the tab on screen is built at start.
    QVERIFY(screen.isTabBuilt(0));
    // isTabBuilt asks without building, whereas tabScreen builds the tab it is asked for; calling
    // tabScreen before this loop would spoil the check.
    for (int i = 1; i < MainScreen::kTabCount; ++i)
        QVERIFY2(!screen.isTabBuilt(i), qPrintable(QString::number(i)));

    // Ctrl+3 chooses "记账" from anywhere on the screen, which builds it.
    QSignalSpy changed(&screen, &MainScreen::tabChanged);
    QTest::keyClick(screen.rail(), Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(screen.selectedTab(), 2);
    QCOMPARE(changed.count(), 1);
    QVERIFY(screen.isTabBuilt(2));
    QVERIFY(screen.tabScreen(2)->isVisible());
    QVERIFY(!screen.isTabBuilt(1));
    // Asking for a tab's screen builds it (hidden) and keeps it.
    QWidget *people = screen.tabScreen(1);
    QVERIFY(people && screen.isTabBuilt(1) && !people->isVisible());
    // Sent to the content of the current tab this time, not to the rail, to show that the shortcut
    // does not depend on which of them gets the key.
    QTest::keyClick(screen.tabScreen(2), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(screen.selectedTab(), 1);
    // The same pointer shows that the screen built hidden is reused and not built a second time.
    QCOMPARE(screen.tabScreen(1), people);
    QVERIFY(people->isVisible());
}

// Supplies a main() with a QApplication, which widgets need. The moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
