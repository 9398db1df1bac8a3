// The main window comes back where, how large and on which tab the user
// left it; the preferences keep their other keys.

#include "test_platform.h"
#include "../context_fixture.h"

#include "controls/navigation_rail.h"
#include "controls/window_state.h"
#include "screens/main_screen.h"
#include "services/detached_tasks.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QtTest>

// Lets QList<QRect> travel as a column type through QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(QList<QRect>)

class TestWindowState : public QObject {
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void geometryComesBack();
    void closingSavesAndKeepsOtherPreferences();
    void unusableSavedStateIsIgnored_data();
    void unusableSavedStateIsIgnored();
    void lastTabComesBack_data();
    void lastTabComesBack();
};

// In rows with placed set to false only the size of "result" is compared, so the 0, 0 position in
// them carries no meaning.
void TestWindowState::placement_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QRect>("result");

    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    // The second screen starts where the first ends and covers x from 1920 to 3199.
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QTest::newRow("on the screen") << QRect(100, 80, 1024, 768) << one << true << QRect(100, 80, 1024, 768);
    // The window spans x 2000 to 3023 and y 50 to 817, all of it inside the second screen, so it
    // is kept unchanged.
    QTest::newRow("on the second screen") << QRect(2000, 50, 1024, 768) << two << true
                                          << QRect(2000, 50, 1024, 768);
    // With one screen left, nothing of a window starting at x 2000 is visible; the position is
    // dropped but the size survives.
    QTest::newRow("second screen unplugged") << QRect(2000, 50, 1024, 768) << one << false
                                             << QRect(0, 0, 1024, 768);
    // Only 1920 - 1900 = 20 pixels would show, too few to accept. The next row leaves 1920 - 1800
    // = 120 and is accepted, so the limit lies between the two.
    QTest::newRow("mostly off the right edge") << QRect(1900, 100, 1024, 768) << one << false
                                               << QRect(0, 0, 1024, 768);
    QTest::newRow("a strip still grabbable") << QRect(1800, 100, 1024, 768) << one << true
                                             << QRect(1800, 100, 1024, 768);
    // The bottom edge would be at -800 + 768 = -32, above the screen.
    QTest::newRow("above the top") << QRect(100, -800, 1024, 768) << one << false << QRect(0, 0, 1024, 768);
    // The size is cut to the first screen, 1920 by 1080, and the window does not count as placed
    // although it starts on a visible corner.
    QTest::newRow("larger than any screen") << QRect(0, 0, 2560, 1440) << two << false
                                            << QRect(0, 0, 1920, 1080);
    // A default QRect has size 0 by 0, so without a screen the saved size is not passed on either.
    QTest::newRow("no screens") << QRect(0, 0, 800, 600) << QList<QRect>{} << false << QRect();
}

void TestWindowState::placement()
{
    QFETCH(QRect, saved);
    QFETCH(QList<QRect>, screens);
    QFETCH(bool, placed);
    QFETCH(QRect, result);
    const WindowState::Placement p = WindowState::place(saved, screens);
    QCOMPARE(p.placed, placed);
    // The position means something only for a placed window; the other branch compares sizes
    // alone.
    if (placed)
        QCOMPARE(p.rect, result);
    else
        QCOMPARE(p.rect.size(), result.size());
}

void TestWindowState::geometryComesBack()
{
    TestPlatform platform;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Offset from the screen's own origin, as the available area need not start at 0, 0 when a
    // panel takes up an edge.
    const QRect where(screen.x() + 40, screen.y() + 30, screen.width() / 2, screen.height() / 2);
    {
        // Lives in its own block, so the window that saved is gone before another one restores
        // from the same preferences.
        QMainWindow window;
        window.setGeometry(where);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowState::save(&window, &platform.preferences);
    }
    QMainWindow again;
    // A size unlike the saved one, so the comparison below can succeed only if restore() changed
    // it.
    again.resize(320, 480);
    QVERIFY(WindowState::restore(&again, &platform.preferences));
    QCOMPARE(again.geometry(), where);
    QVERIFY(!again.windowState().testFlag(Qt::WindowMaximized));

    // Maximised: the flag comes back, and the normal size under it.
    platform.preferences.setBool(QString::fromLatin1(WindowState::kMaximized), true);
    QMainWindow maximised;
    QVERIFY(WindowState::restore(&maximised, &platform.preferences));
    QVERIFY(maximised.windowState().testFlag(Qt::WindowMaximized));
}

void TestWindowState::closingSavesAndKeepsOtherPreferences()
{
    TestPlatform platform;
    InMemoryPreferences &prefs = platform.preferences;
    // Two keys unrelated to the window, read back at the end to show that saving leaves other
    // entries in place.
    prefs.setBool(QStringLiteral("notify_task"), false);
    prefs.setStringList(QStringLiteral("relation_types"), {QStringLiteral("同事")});

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Offsets 10 and 20 with 100 and 80 taken off the size keep the rectangle inside the available
    // area.
    const QRect where(screen.x() + 10, screen.y() + 20, screen.width() - 100, screen.height() - 80);
    auto *window = new QMainWindow;
    WindowState::keep(window, &prefs); // nothing saved yet: the window is left alone
    window->setGeometry(where);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Moving and showing the window has written nothing; the values appear only once it closes.
    QVERIFY(!prefs.containsKey(QString::fromLatin1(WindowState::kWidth)));
    window->close();
    delete window;

    // Comparing with an optional tells a missing key apart from a stored value, which matters for
    // false and 0.
    QCOMPARE(prefs.getInt(QString::fromLatin1(WindowState::kX)), std::optional<qint64>(where.x()));
    QCOMPARE(prefs.getInt(QString::fromLatin1(WindowState::kY)), std::optional<qint64>(where.y()));
    QCOMPARE(prefs.getInt(QString::fromLatin1(WindowState::kWidth)), std::optional<qint64>(where.width()));
    QCOMPARE(prefs.getInt(QString::fromLatin1(WindowState::kHeight)), std::optional<qint64>(where.height()));
    QCOMPARE(prefs.getBool(QString::fromLatin1(WindowState::kMaximized)), std::optional<bool>(false));
    QCOMPARE(prefs.getBool(QStringLiteral("notify_task")), std::optional<bool>(false));
    QCOMPARE(prefs.getStringList(QStringLiteral("relation_types")),
             std::optional<QStringList>(QStringList{QStringLiteral("同事")}));

    QMainWindow next;
    // Now that the values exist, keep() alone also restores them, with no separate call to
    // restore().
    WindowState::keep(&next, &prefs);
    QCOMPARE(next.geometry(), where);
}

void TestWindowState::unusableSavedStateIsIgnored_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<qint64>("value");

    // A negative value tells the test to remove the key instead of storing a number.
    QTest::newRow("width missing") << QString::fromLatin1(WindowState::kWidth) << false << qint64(-1);
    QTest::newRow("zero height") << QString::fromLatin1(WindowState::kHeight) << false << qint64(0);
    QTest::newRow("absurd x") << QString::fromLatin1(WindowState::kX) << false << qint64(5000000);
    // "asText" takes precedence, so the 0 in this row is not used.
    QTest::newRow("text in place of a number") << QString::fromLatin1(WindowState::kY) << true << qint64(0);
}

void TestWindowState::unusableSavedStateIsIgnored()
{
    QFETCH(QString, key);
    QFETCH(bool, asText);
    QFETCH(qint64, value);
    TestPlatform platform;
    InMemoryPreferences &prefs = platform.preferences;
    // Starts from four plausible values and then spoils one, so each row tests a single bad key.
    prefs.setInt(QString::fromLatin1(WindowState::kX), 10);
    prefs.setInt(QString::fromLatin1(WindowState::kY), 10);
    prefs.setInt(QString::fromLatin1(WindowState::kWidth), 400);
    prefs.setInt(QString::fromLatin1(WindowState::kHeight), 300);
    // The text case comes first because its value of 0 would otherwise be stored as a number. Zero
    // is not below zero, so the "zero height" row really stores 0.
    if (asText)
        prefs.setString(key, QStringLiteral("wide"));
    else if (value < 0)
        prefs.remove(key);
    else
        prefs.setInt(key, value);

    QMainWindow window;
    // Differs from the saved 400 by 300, so an unchanged size shows that the usable half of a bad
    // state was not applied.
    window.resize(640, 480);
    QVERIFY(!WindowState::restore(&window, &prefs));
    QCOMPARE(window.size(), QSize(640, 480));
}

void TestWindowState::lastTabComesBack_data()
{
    QTest::addColumn<qint64>("stored"); // -1: nothing stored
    QTest::addColumn<int>("opens");

    QTest::newRow("first run") << qint64(-1) << 0;
    QTest::newRow("money") << qint64(2) << 2;
    QTest::newRow("me") << qint64(3) << 3;
    // A stored index past the last tab opens the first one, just as if nothing were stored.
    QTest::newRow("out of range") << qint64(7) << 0;
}

void TestWindowState::lastTabComesBack()
{
    QFETCH(qint64, stored);
    QFETCH(int, opens);
    TestPlatform platform;
    // The first run is imitated by leaving the key out, not by writing -1.
    if (stored >= 0)
        platform.preferences.setInt(QString::fromLatin1(WindowState::kLastTab), stored);
    ContextFixture fixture;
    {
        // Destroyed at the end of the block, before the second screen is built, so the tab has to
        // come back from what was stored.
        MainScreen screen(fixture.context);
        screen.resize(1024, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(screen.selectedTab(), opens);
        QCOMPARE(screen.rail()->selectedIndex(), opens);
        // The next tab, wrapping after the last one, so the choice differs from what the screen
        // opened with: 0 leads to 1. The check that follows expects the value in the preferences
        // at once, without closing the screen.
        const int other = (opens + 1) % MainScreen::kTabCount;
        screen.selectTab(other);
        QCOMPARE(platform.preferences.getInt(QString::fromLatin1(WindowState::kLastTab)),
                 std::optional<qint64>(other));
    }
    MainScreen next(fixture.context);
    QCOMPARE(next.selectedTab(), (opens + 1) % MainScreen::kTabCount);
    // The tab reloads end before the context goes.
    QTRY_COMPARE(detachedRunning(), 0);
}

QTEST_MAIN(TestWindowState)
#include "tst_window_state.moc"
