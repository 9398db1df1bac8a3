// The UI error screen: a page that throws while it is built, or while it
// draws, is replaced by "UI Error:" and its description, and the rest of the
// program keeps working.

#include "controls/error_boundary.h"
#include "controls/modal_overlay.h"
#include "controls/page_stack.h"
#include "main.h"
#include "controls/ui_error_screen.h"
#include "utils/error_log.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

namespace {

// The event delivery of the host: what escapes a handler goes to the app.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    // Runs the delivery of an event inside a try block, so an exception that leaves a paint or
    // mouse handler stops here instead of unwinding on through Qt's event code.
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            // The handler receives the address of this local, which is valid only until the call
            // returns; keeping the exception longer takes a copy of the exception_ptr.
            const std::exception_ptr error = std::current_exception();
            tallymere_app_event_exception(receiver, &error);
            // False tells the sender that the event was not handled, and the event loop goes on
            // with the next one.
            return false;
        }
    }
};

// A page that fails in one of two ways, picked by the flag: false throws from the constructor,
// true builds normally and throws at the first paint.
class ThrowingPage : public QWidget {
public:
    explicit ThrowingPage(bool throwOnPaint)
        : m_throwOnPaint(throwOnPaint)
    {
        // Throwing from the constructor means new frees the memory and route() returns no pointer,
        // so the caller has an exception to deal with and no half-built page.
        if (!throwOnPaint)
            throw std::runtime_error("页面构建失败");
        setObjectName(QStringLiteral("throwingPage"));
    }

    // A plain QWidget without a layout has an invalid size hint, so this gives the page a real
    // preferred size.
    QSize sizeHint() const override { return {300, 200}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_throwOnPaint)
            throw std::logic_error("paint failed: bad geometry");
    }

private:
    bool m_throwOnPaint;
};

// Page builder handed to PageStack. "/broken" throws before returning, "/paint" returns a page
// that fails later, and other names give a working button labelled with the route. The widgets
// have no parent yet, so the caller has to take them over.
QWidget *route(const QString &name)
{
    if (name == QLatin1String("/broken"))
        return new ThrowingPage(false);
    if (name == QLatin1String("/paint"))
        return new ThrowingPage(true);
    auto *page = new QPushButton(name);
    page->setObjectName(QStringLiteral("okPage"));
    return page;
}

} // namespace

class TestUiErrorScreen : public QObject {
    Q_OBJECT

private slots:
    void init();
    void textFormat();
    void pageThatThrowsWhileBuilt();
    void pageThatThrowsWhileDrawn();
    void unknownRouteShowsTheErrorScreen();
    void dialogThatFails_data();
    void dialogThatFails();
};

void TestUiErrorScreen::init()
{
    // Qt Test runs init() before each test function and each data row, so log entries found later
    // come from the current case.
    ErrorLog::clearForTesting();
}

void TestUiErrorScreen::textFormat()
{
    // The blank line after the description stays even without a stack text; with one, "#0 main"
    // follows directly after it.
    QCOMPARE(UiErrorScreen::textFor(QStringLiteral("boom")), QStringLiteral("UI Error:\nboom\n\n"));
    QCOMPARE(UiErrorScreen::textFor(QStringLiteral("boom"), QStringLiteral("#0 main")),
             QStringLiteral("UI Error:\nboom\n\n#0 main"));
    UiErrorScreen screen(QStringLiteral("boom"));
    auto *label = screen.findChild<QLabel *>(QStringLiteral("uiErrorText"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("UI Error:\nboom\n\n"));
    QCOMPARE(label->alignment(), Qt::AlignTop | Qt::AlignLeft);
    // pixelSize() is -1 for a font sized in points, so this pins the unit as well as the number.
    QCOMPARE(label->font().pixelSize(), 12);
}

void TestUiErrorScreen::pageThatThrowsWhileBuilt()
{
    QWidget window;
    window.resize(600, 400);
    // The window owns the stack, which goes when the window leaves scope; there is no layout, so
    // the geometry is set by hand.
    auto *stack = new PageStack(&route, &window);
    stack->setGeometry(window.rect());
    window.show();
    stack->pushNamed(QStringLiteral("/home"));
    // This is a direct call, not an event, so GuardedApplication::notify does not stand between
    // the throw and the test: pushNamed itself has to contain it.
    stack->pushNamed(QStringLiteral("/broken"));

    auto *error = qobject_cast<UiErrorScreen *>(stack->currentPage());
    QVERIFY(error);
    QCOMPARE(error->text(), QStringLiteral("UI Error:\n页面构建失败\n\n"));
    QVERIFY(error->isVisible());
    // The failed page keeps its route name, so pop() below removes it like an ordinary page.
    QCOMPARE(stack->currentRoute(), QStringLiteral("/broken"));
    QVERIFY(!ErrorLog::logs().isEmpty());

    // The rest keeps working: back to the page below, and on to another.
    QVERIFY(stack->pop());
    auto *home = qobject_cast<QPushButton *>(stack->currentPage());
    QVERIFY(home);
    QCOMPARE(home->text(), QStringLiteral("/home"));
    QVERIFY(home->isVisible());
    // A counted click shows that the page really receives events again, which visibility alone
    // would not prove.
    QSignalSpy clicked(home, &QPushButton::clicked);
    QTest::mouseClick(home, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    stack->pushNamed(QStringLiteral("/next"));
    QCOMPARE(stack->routes(), (QStringList{QStringLiteral("/home"), QStringLiteral("/next")}));
}

void TestUiErrorScreen::pageThatThrowsWhileDrawn()
{
    QWidget window;
    window.resize(600, 400);
    auto *stack = new PageStack(&route, &window);
    stack->setGeometry(window.rect());
    window.show();
    // repaint() does nothing on a hidden widget, so the window must be on screen before the paint
    // failure can be provoked.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    stack->pushNamed(QStringLiteral("/home"));
    stack->pushNamed(QStringLiteral("/paint"));
    QVERIFY(stack->currentPage()->objectName() == QStringLiteral("throwingPage"));

    // Drawing throws; the page is swapped for the error screen.
    stack->currentPage()->repaint();
    // Retries while the event loop runs, so a swap made after repaint() has returned is seen too.
    // The page is then fetched again, as the earlier one may be gone.
    QTRY_VERIFY(qobject_cast<UiErrorScreen *>(stack->currentPage()));
    auto *error = qobject_cast<UiErrorScreen *>(stack->currentPage());
    QCOMPARE(error->text(), QStringLiteral("UI Error:\npaint failed: bad geometry\n\n"));
    QTRY_VERIFY(error->isVisible());
    QVERIFY(ErrorLog::logs().join(QLatin1Char('\n')).contains(QStringLiteral("[platform]")));

    // Drawing the error screen works, and the page below still works.
    QVERIFY(!window.grab().isNull());
    QVERIFY(stack->pop());
    auto *home = qobject_cast<QPushButton *>(stack->currentPage());
    QVERIFY(home && home->isVisible());
    QSignalSpy clicked(home, &QPushButton::clicked);
    QTest::mouseClick(home, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void TestUiErrorScreen::unknownRouteShowsTheErrorScreen()
{
    // This builder returns null for each name. The stack has no window and is not shown, so only
    // the type and text of the page are checked.
    PageStack stack([](const QString &) -> QWidget * { return nullptr; });
    stack.pushNamed(QStringLiteral("/nowhere"));
    auto *error = qobject_cast<UiErrorScreen *>(stack.currentPage());
    QVERIFY(error);
    QVERIFY(error->text().startsWith(QStringLiteral("UI Error:\n")));
    QVERIFY(error->text().contains(QStringLiteral("/nowhere")));
}

void TestUiErrorScreen::dialogThatFails_data()
{
    QTest::addColumn<bool>("whileDrawn");
    QTest::addColumn<QString>("expected");
    QTest::newRow("built") << false << QStringLiteral("UI Error:\n页面构建失败\n\n");
    QTest::newRow("drawn") << true << QStringLiteral("UI Error:\npaint failed: bad geometry\n\n");
}

void TestUiErrorScreen::dialogThatFails()
{
    // A dialog or sheet that fails shows the error view in its place; the
    // page under it goes on, and the overlay can be left even when it was
    // opened as one that cannot be dismissed.
    QFETCH(bool, whileDrawn);
    QFETCH(QString, expected);
    QWidget window;
    window.resize(600, 400);
    auto *stack = new PageStack(&route, &window);
    stack->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    stack->pushNamed(QStringLiteral("/home"));
    ModalOverlay *overlay = ModalOverlay::open(
        stack->currentPage(), [whileDrawn] { return new ThrowingPage(whileDrawn); }, ModalOverlay::Placement::Dialog);
    overlay->setDismissible(false);
    if (whileDrawn) {
        // Building succeeded in this row and no event has been processed since, so the overlay
        // must still count as working until the forced repaint.
        QVERIFY(!overlay->failed());
        overlay->content()->repaint();
    }
    QTRY_VERIFY(overlay->failed());
    auto *error = qobject_cast<UiErrorScreen *>(overlay->content());
    QVERIFY(error);
    QCOMPARE(error->text(), expected);
    QTRY_VERIFY(error->isVisible());
    // The error view needs room to be read: at least 200 by 150, where the page it replaces asked
    // for 300 by 200.
    QVERIFY(error->width() >= 200 && error->height() >= 150);
    QVERIFY(!window.grab().isNull());
    QCOMPARE(qobject_cast<QPushButton *>(stack->currentPage())->objectName(), QStringLiteral("okPage"));

    QTest::keyClick(overlay, Qt::Key_Escape);
    QVERIFY(overlay->isFinished());
}

int main(int argc, char **argv)
{
    // Created by hand because QTEST_MAIN would make a plain QApplication, and the exception thrown
    // while painting would then have no handler in notify().
    GuardedApplication app(argc, argv);
    TestUiErrorScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_error_screen.moc"
