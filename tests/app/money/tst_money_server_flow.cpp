// The money tab end to end against the reference service on loopback: the
// tab load widens an empty month to the year, an expense entered in the
// form (saved once for a double click) shows in the list and the period
// card, an edit that clears the note clears it on the service, and a
// confirmed delete empties the list. The screens are saved as PNGs at 600
// and 1920 points wide on the way.

#include "money_fixture.h"

#include "controls/async_submit_button.h"
#include "controls/drop_down_box.h"
#include "controls/swipe_list_view.h"
#include "providers/auth_provider.h"
#include "screens/money/account_overview_page.h"
#include "screens/money/account_statement_screen.h"
#include "screens/money/time_range_selector.h"
#include "screens/money/transaction_stats_page.h"
#include "services/fire_and_forget.h"
#include "screens/money/transaction_form_page.h"
#include "screens/money/transaction_list_model.h"
#include "screens/money/transaction_screen.h"
#include "screens/money/transaction_summary_card.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#if __has_include("server_process.h")
#include "server_process.h"
// Set only when the header for starting the service can be found. It chooses between the real test
// body and the one that skips, while the slot itself is declared in both cases.
#define TALLYMERE_HAS_SERVER_PROCESS 1
#endif

using namespace Money;

namespace {
// Starts a flow without waiting for it, so that the test can go on to operate the page the flow
// opens. The text names the flow for startDetached().
void startDetachedForTest(QCoro::Task<void> task)
{
    startDetached(std::move(task), "money flow test");
}
} // namespace

// One long scenario instead of separate tests: each step works on what the step before left
// behind, from the account to the expense, its edit and its deletion. A step moved or removed
// changes the numbers expected further down.
class TestMoneyServerFlow : public QObject {
    Q_OBJECT

private slots:
    void expenseFromTheForm();
};

#ifdef TALLYMERE_HAS_SERVER_PROCESS

void TestMoneyServerFlow::expenseFromTheForm()
{
    ServerProcess server;
    // The service must be running before the fixture is made, since the fixture takes its address.
    // Being declared first, the server also outlives the fixture and everything in it that talks
    // to the service.
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    Fixture f(server.baseUrl());
    AuthProvider &auth = f.context.auth();
    TestWait::await(auth.login(QStringLiteral("money_user"), QStringLiteral("secret123")));
    QVERIFY(auth.isLoggedIn());
    // Fixes today at 15 March 2024, so that the current year, and with it the widened period
    // checked below, is the same on every run.
    Clock::setNowForTesting(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));

    // The opening balance of 100.00 is what the account total further down starts from.
    const Json account = TestWait::await(f.ctx.transactions().createAccount(QStringLiteral("cash"), QStringLiteral("钱包"),
                                                             std::nullopt, 100.0));
    const QString accountId = jStr(account["id"]);
    QVERIFY(!accountId.isEmpty());

    // An empty month widens to the whole year, once.
    auto *screen = f.push(new TransactionScreen(f.ctx), QStringLiteral("/home/money"));
    QTRY_COMPARE(screen->content(), TransactionScreen::Content::Empty);
    // Polled, because the widening to the year follows the first load and may not be done when the
    // screen first reports that it is empty.
    QTRY_COMPARE(screen->selector()->dropDown()->currentText(), QStringLiteral("本年"));
    QCOMPARE(screen->period().start, QDate(2024, 1, 1));
    QCOMPARE(screen->period().end, QDate(2024, 12, 31));
    QVERIFY(saveShot(f.window.get(), QStringLiteral("tab_empty_900")));

    // A new expense, saved with a double click.
    QMetaObject::invokeMethod(screen->addButton(), "click");
    TransactionFormPage *form = nullptr;
    // The cast gives null until the form is the current page, and the assignment inside the macro
    // keeps the pointer of the try that succeeded.
    QTRY_VERIFY((form = qobject_cast<TransactionFormPage *>(f.stack->currentPage())));
    QTRY_VERIFY(!form->state().categoryId.isEmpty()); // the default category after the reference data
    form->amountField()->setText(QStringLiteral("12.5"));
    // QLineEdit::setText() does not emit textEdited, which Qt reserves for typing by the user, so
    // the test emits it to stand for the typed amount.
    emit form->amountField()->textEdited(QStringLiteral("12.5"));
    form->setAccount(accountId);
    form->noteField()->setPlainText(QStringLiteral("午饭"));
    f.resize({600, 900});
    QVERIFY(saveShot(f.window.get(), QStringLiteral("form_expense_600")));
    f.resize({900, 760});
    // The two clicks follow each other without a return to the event loop in this test, so the
    // second comes before the test has waited for the first save to finish.
    form->saveButton()->click();
    form->saveButton()->click();
    QTRY_VERIFY(qobject_cast<TransactionScreen *>(f.stack->currentPage()));
    QTRY_COMPARE(screen->content(), TransactionScreen::Content::List);
    QCOMPARE(screen->model()->rowCount(), 1);
    // The list shows an expense with a minus sign, while the card gives the expense sum without
    // one and puts the sign on the balance.
    QCOMPARE(screen->model()->index(0).data(TransactionListModel::AmountRole).toString(), QStringLiteral("-12.50"));
    QCOMPARE(screen->summaryCard()->expenseText(), QStringLiteral("12.50"));
    QCOMPARE(screen->summaryCard()->balanceText(), QStringLiteral("-12.50"));
    QVERIFY(screen->summaryCard()->balanceNegative());

    // Asks for up to 100 records, so a second one made by the double click would be returned and
    // counted.
    const QList<Transaction> stored = TestWait::await(f.ctx.transactionService().getTransactions(auth.userId(), std::nullopt, {}, {}, 100));
    QCOMPARE(stored.size(), 1); // one POST for the double click
    QCOMPARE(stored.first().description(), QStringLiteral("午饭"));

    f.resize({600, 800});
    QVERIFY(saveShot(f.window.get(), QStringLiteral("tab_600")));
    f.resize({1920, 1000});
    QVERIFY(saveShot(f.window.get(), QStringLiteral("tab_1920")));
    screen->listView()->revealActions(0);
    QVERIFY(saveShot(f.window.get(), QStringLiteral("tab_swiped_1920")));
    // Closes the swiped row again, so the later steps start from a list in its normal state.
    screen->listView()->hideActions();
    f.resize({900, 760});

    // The pages the tab leads to, looked at narrow and wide.
    screen->openStats();
    TransactionStatsPage *stats = nullptr;
    QTRY_VERIFY((stats = qobject_cast<TransactionStatsPage *>(f.stack->currentPage())));
    // The figures are read only after loading has ended; before that they need not include the
    // expense.
    QTRY_VERIFY(!stats->isLoading());
    QCOMPARE(stats->figure(QStringLiteral("支出")), QStringLiteral("12.50"));
    // The argument false selects the expense groups; the one expense makes one group.
    QCOMPARE(int(stats->groups(false).size()), 1);
    for (const int width : {600, 1920}) {
        f.resize({width, 1000});
        QVERIFY(saveShot(f.window.get(), QStringLiteral("stats_%1").arg(width)));
    }
    // Back to the tab first, because the accounts page is opened from there.
    f.stack->pop();
    screen->openAccounts();
    AccountOverviewPage *overview = nullptr;
    QTRY_VERIFY((overview = qobject_cast<AccountOverviewPage *>(f.stack->currentPage())));
    QTRY_COMPARE(overview->content(), AccountOverviewPage::Content::List);
    // 100.00 at the start less the expense of 12.50.
    QCOMPARE(overview->totalLabel()->text(), QStringLiteral("¥87.50"));
    for (const int width : {600, 1920}) {
        f.resize({width, 900});
        QVERIFY(saveShot(f.window.get(), QStringLiteral("accounts_%1").arg(width)));
    }
    // openStatement() returns a task. It is started detached, since the test has to work with the
    // statement page while that flow may still be running.
    startDetachedForTest(overview->openStatement(overview->accounts().first()));
    AccountStatementScreen *statement = nullptr;
    QTRY_VERIFY((statement = qobject_cast<AccountStatementScreen *>(f.stack->currentPage())));
    QTRY_COMPARE(statement->content(), AccountStatementScreen::Content::Rows);
    for (const int width : {600, 1920}) {
        f.resize({width, 900});
        QVERIFY(saveShot(f.window.get(), QStringLiteral("statement_%1").arg(width)));
    }
    statement->searchField()->setText(QStringLiteral("没有这个"));
    // Compared at once without polling: the search filters the rows already loaded, within the
    // call to setText().
    QCOMPARE(statement->content(), AccountStatementScreen::Content::NoRows);
    QCOMPARE(statement->noRowsLabel()->text(), QStringLiteral("无匹配记录"));
    // Two pages lie above the tab, the statement and the overview, so it takes two pops to reach
    // the list again.
    f.stack->pop();
    f.stack->pop();
    f.resize({900, 760});

    // Editing: the cleared note is cleared on the service too.
    emit screen->listView()->rowActivated(0);
    // The pointer still holds the first form until this assignment; the fields below must be read
    // from the newly opened page.
    QTRY_VERIFY((form = qobject_cast<TransactionFormPage *>(f.stack->currentPage())));
    QVERIFY(form->isEditing());
    QCOMPARE(form->noteField()->toPlainText(), QStringLiteral("午饭"));
    form->noteField()->clear();
    form->saveButton()->click();
    // The form gives way to the list once the save is done, so the request that follows reads the
    // edited record.
    QTRY_VERIFY(qobject_cast<TransactionScreen *>(f.stack->currentPage()));
    const QList<Transaction> edited = TestWait::await(f.ctx.transactionService().getTransactions(auth.userId(), std::nullopt, {}, {}, 100));
    // Still one record: the edit changed the existing one and did not add another.
    QCOMPARE(edited.size(), 1);
    // A null and an empty QString compare equal, so this accepts a note that is missing as well as
    // one that is blank.
    QCOMPARE(edited.first().description(), QString());

    // Deleting asks first, then the list is empty.
    emit screen->listView()->actionTriggered(0, 1);
    // Action 1 of row 0 is the delete action. It opens a question, and nothing is removed until
    // the confirm button is clicked.
    ModalOverlay *confirm = nullptr;
    QTRY_VERIFY((confirm = openOverlay(f.window.get())));
    const auto *message = confirm->findChild<QLabel *>(QStringLiteral("dialogMessage"));
    QVERIFY(message);
    // Only the beginning is compared, which shows that the question calls the record an expense;
    // on failure the whole text is printed.
    QVERIFY2(message->text().startsWith(QStringLiteral("确定删除这笔支出「")), qPrintable(message->text()));
    confirm->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    QTRY_COMPARE(screen->content(), TransactionScreen::Content::Empty);
    // The macro evaluates its expression on every try, so the service is asked again each time
    // until the record is gone or the time is up.
    QTRY_COMPARE(TestWait::await(f.ctx.transactionService().getTransactions(auth.userId(), std::nullopt, {}, {}, 100)).size(), 0);
}

#else

// Same slot for a build without the service: the run reports it as skipped, which keeps it apart
// from a pass.
void TestMoneyServerFlow::expenseFromTheForm()
{
    QSKIP("tallymere-server is not built");
}

#endif

// The screens are widgets, so this needs the main function that creates a full application.
QTEST_MAIN(TestMoneyServerFlow)
#include "tst_money_server_flow.moc"
