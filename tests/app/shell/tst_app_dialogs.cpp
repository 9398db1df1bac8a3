// The standard dialogs and the toast: showConfirm, showTextPrompt and
// showAppToast, driven as a user would.

#include "test_wait.h"

#include "controls/app_dialogs.h"
#include "controls/app_toast.h"
#include "controls/modal_overlay.h"
#include "controls/page_stack.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Runs a dialog task in the background and keeps its result.
template<typename T>
struct Pending {
    // The slot is shared with the coroutine in keep(), so either side may go first. An empty
    // optional means the dialog is still open. For a prompt T is itself an optional, which makes
    // two levels: the outer says the task finished, the inner whether there was text or a cancel.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
};

// Both arguments are taken by value, so the task and the slot live in this coroutine's frame while
// it is suspended.
template<typename T>
QCoro::Task<void> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into)
{
    into->emplace(co_await std::move(task));
}

// The dialog task runs eagerly up to its first suspension, so the overlay exists when this returns
// and a test can look for it at once. The handle goes into running, which must outlast the dialog.
template<typename T>
Pending<T> start(QCoro::Task<T> task, std::vector<QCoro::Task<void>> &running)
{
    Pending<T> pending;
    running.push_back(keep(std::move(task), pending.result));
    return pending;
}

// Returns the first overlay below the window, or null. A dismissed overlay may still be found
// until it is deleted, so a test that opens a second dialog waits for null or checks isFinished().
ModalOverlay *openOverlay(QWidget *window)
{
    return window->findChild<ModalOverlay *>();
}

} // namespace

class TestAppDialogs : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void confirmButtons_data();
    void confirmButtons();
    void confirmEscapeGivesFalse();
    void promptRefusesBlankText();
    void promptReturnAndCancel();
    void promptInitialText();
    void dialogsOpenOverTheStackPages();
    void toastKinds_data();
    void toastKinds();

private:
    // Fresh for each test and data row. The tests pass it as the dialogs' context and read
    // positions from its 800 by 600 size.
    std::unique_ptr<QWidget> m_window;
    std::vector<QCoro::Task<void>> m_running;
};

void TestAppDialogs::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window goes first and takes open overlays with it, then the events this leaves behind run
// while the task handles still exist. The handles are dropped last.
void TestAppDialogs::cleanup()
{
    m_window.reset();
    QCoreApplication::processEvents();
    m_running.clear();
}

// The first column is the object name of the button to click, not its label.
void TestAppDialogs::confirmButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("expected");
    QTest::newRow("删除") << QStringLiteral("confirmButton") << true;
    QTest::newRow("取消") << QStringLiteral("cancelButton") << false;
}

void TestAppDialogs::confirmButtons()
{
    QFETCH(QString, button);
    auto pending = start(showConfirm(m_window.get(), QStringLiteral("确定删除「张三」吗？"),
                                     QStringLiteral("删除联系人")),
                         m_running);
    ModalOverlay *overlay = openOverlay(m_window.get());
    QVERIFY(overlay);
    auto *confirm = overlay->findChild<QPushButton *>(QStringLiteral("confirmButton"));
    QVERIFY(confirm);
    // No labels were passed to showConfirm, so these two are its defaults.
    QCOMPARE(confirm->text(), QStringLiteral("删除"));
    QCOMPARE(overlay->findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(), QStringLiteral("取消"));

    QTest::mouseClick(overlay->findChild<QPushButton *>(button), Qt::LeftButton);
    QTRY_VERIFY(pending.done());
    QTEST(**pending.result, "expected");
    // The result can arrive before the overlay is deleted, hence a second wait.
    QTRY_VERIFY(!openOverlay(m_window.get()));
}

void TestAppDialogs::confirmEscapeGivesFalse()
{
    auto pending = start(showConfirm(m_window.get(), QStringLiteral("确定删除「早餐」吗？"),
                                     QStringLiteral("删除记录")),
                         m_running);
    ModalOverlay *overlay = openOverlay(m_window.get());
    QVERIFY(overlay);
    QWidget *focused = QApplication::focusWidget();
    // Escape is sent to the focused widget, so the dialog must have taken the focus by itself.
    QVERIFY(focused && overlay->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
    QTRY_VERIFY(pending.done());
    QCOMPARE(**pending.result, false);

    // A click beside the dialog (on the scrim) gives false too.
    auto second = start(showConfirm(m_window.get(), QStringLiteral("确定删除吗？"), QStringLiteral("删除任务")),
                        m_running);
    // The first dialog's overlay may still be among the children. This waits until the first one
    // found is a live one, and the loop below then picks the unfinished overlay from whatever is
    // there.
    QTRY_VERIFY(openOverlay(m_window.get()) && !openOverlay(m_window.get())->isFinished());
    ModalOverlay *again = nullptr;
    for (ModalOverlay *o : m_window->findChildren<ModalOverlay *>()) {
        if (!o->isFinished())
            again = o;
    }
    QVERIFY(again);
    // The point (5, 5) is in the overlay's own corner, away from the dialog.
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(second.done());
    QCOMPARE(**second.result, false);
}

void TestAppDialogs::promptRefusesBlankText()
{
    auto pending = start(showTextPrompt(m_window.get(), QStringLiteral("创建"), QStringLiteral("类型名称，如：投资"),
                                        QStringLiteral("新增账户类型")),
                         m_running);
    ModalOverlay *overlay = openOverlay(m_window.get());
    QVERIFY(overlay);
    auto *field = overlay->findChild<QLineEdit *>(QStringLiteral("promptField"));
    QVERIFY(field);
    // The user can type at once, without clicking the field.
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->placeholderText(), QStringLiteral("类型名称，如：投资"));
    auto *confirm = overlay->findChild<QPushButton *>(QStringLiteral("confirmButton"));
    QCOMPARE(confirm->text(), QStringLiteral("创建"));

    // Empty, then only blanks: the prompt stays open.
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Three blanks are in the field from here on. Both ways to confirm, button and Return, must
    // refuse them.
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_Return);
    // Gives a wrongly accepted result time to arrive; without it the next check could pass too
    // early.
    TestWait::settle();
    QVERIFY(!pending.done());
    QVERIFY(!overlay->isFinished());

    // The field now holds three blanks, 投资 and one more blank. The expected result is 投资, so the
    // text is trimmed at both ends.
    field->insert(QStringLiteral("投资 ")); // typed text (keyClicks takes ASCII only)
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY(pending.done());
    QCOMPARE(**pending.result, std::optional<QString>(QStringLiteral("投资")));
}

void TestAppDialogs::promptReturnAndCancel()
{
    auto viaReturn = start(showTextPrompt(m_window.get(), QStringLiteral("创建"), QString(), QStringLiteral("命名")),
                           m_running);
    auto *field = openOverlay(m_window.get())->findChild<QLineEdit *>(QStringLiteral("promptField"));
    field->insert(QStringLiteral("  储蓄  "));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(viaReturn.done());
    QCOMPARE(**viaReturn.result, std::optional<QString>(QStringLiteral("储蓄")));
    // The old overlay has to be gone before the loop opens the next prompt, or openOverlay could
    // return the old one and the field in it.
    QTRY_VERIFY(!openOverlay(m_window.get()));

    // First the cancel button, then Escape. Text is typed in both rounds to show that it is
    // discarded.
    for (const bool escape : {false, true}) {
        auto cancelled = start(showTextPrompt(m_window.get(), QStringLiteral("创建"), QString(), QStringLiteral("命名")),
                               m_running);
        ModalOverlay *overlay = openOverlay(m_window.get());
        auto *input = overlay->findChild<QLineEdit *>(QStringLiteral("promptField"));
        input->insert(QStringLiteral("不要了"));
        if (escape)
            QTest::keyClick(input, Qt::Key_Escape);
        else
            QTest::mouseClick(overlay->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(cancelled.done());
        // The task has finished, so the outer optional is set; it is the inner one that is empty.
        // That is how a cancel differs from an open prompt.
        QCOMPARE(**cancelled.result, std::nullopt);
        QTRY_VERIFY(!openOverlay(m_window.get()));
    }
}

// The initial text counts as input: Return without an edit gives it back unchanged.
void TestAppDialogs::promptInitialText()
{
    auto pending = start(showTextPrompt(m_window.get(), QStringLiteral("保存"), QString(), QStringLiteral("重命名"),
                                        QStringLiteral("旧名字")),
                         m_running);
    auto *field = openOverlay(m_window.get())->findChild<QLineEdit *>(QStringLiteral("promptField"));
    QCOMPARE(field->text(), QStringLiteral("旧名字"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(pending.done());
    QCOMPARE(**pending.result, std::optional<QString>(QStringLiteral("旧名字")));
}

void TestAppDialogs::dialogsOpenOverTheStackPages()
{
    auto *stack = new PageStack({}, m_window.get());
    stack->setGeometry(m_window->rect());
    // The page is itself a button, so a click that got through the scrim would be counted.
    auto *page = new QPushButton(QStringLiteral("页面"));
    stack->push(page, QStringLiteral("/page"));
    stack->show();
    int pageClicks = 0;
    connect(page, &QPushButton::clicked, this, [&] { ++pageClicks; });

    auto pending = start(showConfirm(page, QStringLiteral("确定？"), QStringLiteral("删除")), m_running);
    ModalOverlay *overlay = stack->findChild<ModalOverlay *>();
    QVERIFY(overlay);
    // Although the page was passed as context, the overlay's parent is the stack, which lets it
    // cover pages pushed later.
    QCOMPARE(overlay->parentWidget(), stack);
    // The page under the scrim cannot be clicked; the click dismisses.
    QTest::mouseClick(m_window->childAt(page->mapTo(m_window.get(), page->rect().center())), Qt::LeftButton);
    QCOMPARE(pageClicks, 0);
    QTRY_VERIFY(pending.done());
    QCOMPARE(**pending.result, false);
    // A page pushed later stays under an open dialog.
    auto second = start(showConfirm(page, QStringLiteral("确定？"), QStringLiteral("删除")), m_running);
    stack->push(new QWidget, QStringLiteral("/later"));
    ModalOverlay *open = nullptr;
    // The first dialog's overlay may not be deleted yet, so the finished ones are passed over.
    for (ModalOverlay *o : stack->findChildren<ModalOverlay *>()) {
        if (!o->isFinished())
            open = o;
    }
    QVERIFY(open);
    QCOMPARE(m_window->childAt(m_window->rect().center())->window(), m_window.get());
    // The widget in the corner is the overlay or something inside it, not the page pushed after
    // it.
    QVERIFY(open == m_window->childAt(QPoint(5, 5)) || open->isAncestorOf(m_window->childAt(QPoint(5, 5))));
    open->dismiss();
    QTRY_VERIFY(second.done());
}

void TestAppDialogs::toastKinds_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QColor>("background");
    QTest::newRow("info") << false << false << QStringLiteral("info") << QColor(0x32, 0x32, 0x32);
    QTest::newRow("error") << true << false << QStringLiteral("error") << QColor(0xE5, 0x39, 0x35);
    QTest::newRow("success") << false << true << QStringLiteral("check_circle") << QColor(0x6E, 0xCB, 0x62);
    // With both flags set the success look is used, icon and colour alike.
    QTest::newRow("success wins") << true << true << QStringLiteral("check_circle") << QColor(0x6E, 0xCB, 0x62);
}

void TestAppDialogs::toastKinds()
{
    QFETCH(bool, error);
    QFETCH(bool, success);
    showAppToast(m_window.get(), QStringLiteral("消息"), {.error = error, .success = success});
    AppToastHost *host = AppToastHost::of(m_window.get());
    QVERIFY(host->isVisible());
    QCOMPARE(host->current().text, QStringLiteral("消息"));
    QTEST(host->current().icon, "icon");
    QTEST(host->current().background, "background");
    // This duration sets the limit of the last wait: 3000 ms leaves one second to spare.
    QCOMPARE(host->current().durationMs, 2000);
    // Near the bottom, 16 points above it, centred.
    QCOMPARE(host->geometry().bottom(), m_window->height() - 16 - 1);
    // For the 600 high window the bottom checked above is 600 - 16 - 1 = 583, as QRect::bottom()
    // is the last row inside. The centre should be 400; one point of slack covers the rounding of
    // an even width, where 300 to 499 gives 399.
    QVERIFY(qAbs(host->geometry().center().x() - m_window->width() / 2) <= 1);
    // Gone after its 2 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!host->isShowing(), 3000);
}

QTEST_MAIN(TestAppDialogs)
#include "tst_app_dialogs.moc"
