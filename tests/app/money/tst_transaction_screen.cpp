// The money tab over a local copy of 250 transactions with the service out
// of reach: the first page with the offline banner, the card summing every
// transaction of the period, the earliest date from the local copy, and the
// next pages asked for as the list nears its end.

#include "money_fixture.h"

#include "controls/offline_banner.h"
#include "controls/swipe_list_view.h"
#include "screens/money/time_range_selector.h"
#include "screens/money/transaction_list_model.h"
#include "screens/money/transaction_screen.h"
#include "screens/money/transaction_summary_card.h"
#include "services/local_database.h"

#include <QScrollBar>
#include <QtTest>

using namespace Money;

class TestTransactionScreen : public QObject {
    Q_OBJECT

private slots:
    void pagesAndPeriodOffline();
};

void TestTransactionScreen::pagesAndPeriodOffline()
{
    ScreenTest::ScreenFixture f(QStringLiteral("http://127.0.0.1:9"), ScreenTest::ScreenFixture::Account::Fixed,
                                {600, 800});
    f.signIn(QStringLiteral("tok"), QStringLiteral("u1"));
    Clock::setNowForTesting(QDateTime(QDate(2024, 12, 20), QTime(10, 0)));
    std::vector<Json> rows;
    for (int i = 0; i < 250; ++i) {
        rows.push_back(Json{{"id", QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
                            {"user_id", "u1"},
                            {"direction", i % 10 == 0 ? "income" : "expense"},
                            {"type", "daily"},
                            {"amount", 0.1},
                            {"date", QDate(2024, 12, 20).addDays(-i).toString(Qt::ISODate).toStdString()},
                            {"is_active", 1}});
    }
    rows.push_back(Json{{"id", "old"}, {"user_id", "u1"}, {"direction", "expense"}, {"type", "daily"},
                        {"amount", 5}, {"date", "2021-07-04"}, {"is_active", 1}});
    TestWait::await(f.db.cacheTransactions(std::move(rows)));

    auto *screen = f.push(new TransactionScreen(f.context), QStringLiteral("/home/money"));
    screen->setPeriod({QDate(2024, 1, 1), QDate(2024, 12, 31)});
    QTRY_COMPARE(screen->content(), TransactionScreen::Content::List);
    QTRY_VERIFY(!f.context.transactions().isLoading());
    QCOMPARE(screen->model()->rowCount(), 101); // a page and the "more" row
    QVERIFY(screen->offlineBanner()->isVisible());
    // All 250 of the year count, in cents: 25 × 0.1 in, 225 × 0.1 out.
    QCOMPARE(screen->summaryCard()->incomeText(), QStringLiteral("2.50"));
    QCOMPARE(screen->summaryCard()->expenseText(), QStringLiteral("22.50"));
    QTRY_COMPARE(screen->earliestDate(), std::optional(QDate(2021, 7, 4)));
    QVERIFY(saveShot(f.window.get(), QStringLiteral("tab_offline_600")));

    // Scrolling to the end asks for the next page, which joins the rows
    // below without moving the list back to the top.
    SwipeListView *list = screen->listView();
    for (const int expected : {200, 250}) {
        list->scrollToBottom();
        const int position = list->verticalScrollBar()->value();
        QVERIFY(position > 0);
        QTRY_COMPARE(screen->model()->rowCount(), expected + (expected < 250 ? 1 : 0));
        QCOMPARE(list->verticalScrollBar()->value(), position);
    }
    QCOMPARE(screen->model()->transactionAt(249)->id(), QStringLiteral("t249"));
    QVERIFY(!f.context.transactions().hasMoreTransactions());
}

QTEST_MAIN(TestTransactionScreen)
#include "tst_transaction_screen.moc"
