// The AI summary page against a scripted service: what each kind asks for
// (path, query, headers, no body) and the date line it shows, an answer
// without content, the failure texts (status with a cut body, 401 without
// touching the sign-in, the time limit), one request at a time, and nothing
// sent while signed out. The page is saved as PNGs empty, busy and with a
// review, 600 and 1920 points wide.

#include "scripted_http_server.h"
#include "screen_fixture.h"

#include "controls/app_toast.h"
#include "screens/money/ai_summary_screen.h"
#include "utils/api_error.h"
#include "utils/clock.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using ScreenTest::ScreenFixture;
using Reply = ScriptedHttpServer::Reply;

namespace {

// The expected date lines and query values below derive from this moment: the day 2024-03-05,
// month 3 and year 2024.
const QDateTime kMarch5(QDate(2024, 3, 5), QTime(9, 30));

QString toastText(QWidget *w)
{
    return AppToastHost::of(w)->current().text;
}

} // namespace

// A test starts its own loopback server, then a fixture aimed at it, then pushes the page. The
// server is declared first and so is destroyed last, after the page that talks to it. Replies
// arrive through the event loop, so checks that depend on one use the QTRY macros, while plain
// comparisons check what a click changes at once.
class TestAISummary : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so the page finds the fixed clock already in place
    // when it is built.
    void init() { Clock::setNowForTesting(kMarch5); }
    // Also runs after a failed check, so the fixed time cannot leak into the next test.
    void cleanup() { Clock::setNowForTesting(std::nullopt); }

    void eachKindAsksForItsPeriod_data();
    void eachKindAsksForItsPeriod();
    void answerWithoutContentInvitesAgain();
    void failuresAreShownAndClearTheContent_data();
    void failuresAreShownAndClearTheContent();
    void oneRequestAtATime();
    void signedOutSendsNothing();
    void lookAtIt();
};

// The index is the tab's position, and path and query together are the whole request. The daily
// kind sends no query.
void TestAISummary::eachKindAsksForItsPeriod_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("dateLine");
    QTest::newRow("日省") << 0 << "/ai/daily-summary" << "" << "今日：2024-03-05";
    // The month goes out without a leading zero, while the date line pads it: month=3 beside
    // 2024-03.
    QTest::newRow("月省 in March: month=3") << 1 << "/ai/monthly-analysis" << "month=3" << "月度：2024-03";
    QTest::newRow("年省") << 2 << "/ai/yearly-report" << "year=2024" << "年度：2024";
}

void TestAISummary::eachKindAsksForItsPeriod()
{
    QFETCH(int, index);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QString, dateLine);
    ScriptedHttpServer server;
    // The reply holds a line break and a tag so that the checks below can tell plain text from
    // rendered markup.
    server.on("POST", path, ScriptedHttpServer::json(200, {{"content", "今天过得很充实。\n<b>不是标记</b>"}}));
    ScreenFixture f(server.baseUrl(), ScreenFixture::Account::Fixed, {900, 760});
    // The token given here has to turn up in the Authorization header checked further down.
    f.signIn(QStringLiteral("tok-ai"), QStringLiteral("u1"));
    auto *screen = f.push(new AISummaryScreen(f.context));
    QCOMPARE(screen->shown(), AISummaryScreen::Shown::Empty);
    QVERIFY(server.requests().isEmpty()); // nothing on opening

    // A tab click selects the kind and sends the request as well. The first row clicks the tab
    // that is already selected, and that still asks.
    screen->tabButton(index)->click();
    QTRY_COMPARE(screen->shown(), AISummaryScreen::Shown::Content);
    QCOMPARE(screen->selectedIndex(), index);
    QVERIFY(screen->tabButton(index)->isChecked());
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("aiDateLine"))->text(), dateLine);
    QCOMPARE(screen->contentLabel()->text(), QStringLiteral("今天过得很充实。\n<b>不是标记</b>"));
    // Plain text keeps the <b> in the reply visible as typed; with automatic detection the label
    // could treat it as markup.
    QCOMPARE(screen->contentLabel()->textFormat(), Qt::PlainText);
    QVERIFY(screen->contentLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(screen->regenerateButton()->isVisibleTo(screen));

    // Filtering by path and then checking the size shows that one click led to one request for
    // this kind.
    const QList<ScriptedHttpServer::Request> sent = server.requestsFor("POST", path);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().query, query);
    QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-ai"));
    QCOMPARE(sent.first().header("content-type"), QByteArray("application/json"));
    // The period travels in the path and query, so the body stays empty although the content type
    // is JSON.
    QVERIFY(sent.first().body.isEmpty());

    // "重新生成" asks again for the same kind.
    screen->regenerateButton()->click();
    // The count is awaited first: it shows that a second request really went out, before the page
    // is checked for content again.
    QTRY_COMPARE(server.requestsFor("POST", path).size(), 2);
    QTRY_COMPARE(screen->shown(), AISummaryScreen::Shown::Content);
}

// A 200 reply without "content" is not treated as a failure: no toast appears, and the page
// returns to its invitation, worded for the selected kind.
void TestAISummary::answerWithoutContentInvitesAgain()
{
    ScriptedHttpServer server;
    server.on("POST", QStringLiteral("/ai/monthly-analysis"), ScriptedHttpServer::json(200, {{"kind", "monthly"}}));
    ScreenFixture f(server.baseUrl(), ScreenFixture::Account::Fixed, {900, 760});
    f.signIn();
    auto *screen = f.push(new AISummaryScreen(f.context));
    screen->tabButton(1)->click();
    // Waiting for the request first matters because the page is also Empty when it opens. The
    // checks below then describe the state after the answer.
    QTRY_COMPARE(server.requests().size(), 1);
    QTRY_VERIFY(!screen->isBusy());
    QCOMPARE(screen->shown(), AISummaryScreen::Shown::Empty);
    QCOMPARE(screen->emptyLabel()->text(), QStringLiteral("点击下方按钮生成月省"));
    QVERIFY(screen->generateButton()->isVisibleTo(screen));
    QVERIFY(!screen->regenerateButton()->isVisibleTo(screen));
    QVERIFY(toastText(screen).isEmpty());
}

void TestAISummary::failuresAreShownAndClearTheContent_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("expected"); // %1: the request address
    // Two different letters make the cut visible: of 300 characters the first 200 remain, which is
    // 150 a and 50 b, followed by an ellipsis.
    const QByteArray longBody = QByteArray(150, 'a') + QByteArray(150, 'b');
    QTest::newRow("500: status, address and the body cut to 200")
        << 500 << longBody << 0
        << QStringLiteral("获取 AI 总结失败：AI 服务返回错误 (500) @ %1: ") + QString(150, QLatin1Char('a'))
               + QString(50, QLatin1Char('b')) + QStringLiteral("…");
    QTest::newRow("503 with a short body") << 503 << QByteArray("busy") << 0
                                           << QStringLiteral("获取 AI 总结失败：AI 服务返回错误 (503) @ %1: busy");
    // This text carries neither the status nor the address, unlike the 500 and 503 rows.
    QTest::newRow("401: its own text") << 401 << QByteArray("{}") << 0
                                       << QStringLiteral("获取 AI 总结失败：登录已过期，请重新登录");
    // The status is fine but the body does not parse, so the general format error follows the
    // usual prefix.
    QTest::newRow("200 that is not JSON") << 200 << QByteArray("<html>") << 0
                                          << QStringLiteral("获取 AI 总结失败：") + AppError::kFormat;
    // The reply comes after 1500 ms, well past the 300 ms limit set in the test, so the valid
    // content in it must not be shown.
    QTest::newRow("time limit") << 200 << QByteArray("{\"content\":\"late\"}") << 1500
                                << AISummaryScreen::kTimedOut;
}

void TestAISummary::failuresAreShownAndClearTheContent()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(QString, expected);
    ScriptedHttpServer server;
    // A first review is shown, then the failing request clears it.
    server.queue("POST", QStringLiteral("/ai/daily-summary"),
                 {ScriptedHttpServer::json(200, {{"content", "旧的总结"}}),
                  ScriptedHttpServer::raw(status, body, "application/json", delayMs)});
    ScreenFixture f(server.baseUrl(), ScreenFixture::Account::Fixed, {900, 760});
    f.signIn();
    auto *screen = f.push(new AISummaryScreen(f.context));
    // Set before the first request. The short limit keeps the timeout row quick, and the other
    // replies have no delay and fit within it.
    screen->service().setTimeLimit(std::chrono::milliseconds(300));
    screen->generateButton()->click();
    // The old review has to be on screen first, or the later check that it is gone would prove
    // nothing.
    QTRY_COMPARE(screen->content(), QStringLiteral("旧的总结"));

    screen->regenerateButton()->click();
    // Checked without waiting: the click itself makes the page busy and clears the old text,
    // before any reply arrives.
    QCOMPARE(screen->shown(), AISummaryScreen::Shown::Busy);
    QVERIFY(screen->content().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isBusy(), 5000);
    QCOMPARE(screen->shown(), AISummaryScreen::Shown::Empty);
    // arg() fills in the request address where the row has %1. Rows without the marker keep their
    // text, and Qt merely logs a warning.
    QCOMPARE(toastText(screen), expected.arg(server.baseUrl() + QStringLiteral("/ai/daily-summary")));
    QVERIFY(screen->generateButton()->isEnabled());
    // A refusal here leaves the sign-in alone.
    QCOMPARE(f.account.rejections(), 0);
    // Even after the 401 row the token is still there: the page reports the refusal without
    // signing the user out.
    QVERIFY(f.account.token().has_value());
}

void TestAISummary::oneRequestAtATime()
{
    ScriptedHttpServer server;
    // The 400 ms delay keeps the first request in flight while the selection changes below.
    server.on("POST", QStringLiteral("/ai/daily-summary"),
              ScriptedHttpServer::json(200, {{"content", "第一份"}}, 400));
    ScreenFixture f(server.baseUrl(), ScreenFixture::Account::Fixed, {900, 760});
    f.signIn();
    auto *screen = f.push(new AISummaryScreen(f.context));
    screen->generateButton()->click();
    QVERIFY(screen->isBusy());
    // Choosing another kind would normally send a request, but while one is running it must not.
    // Going back to 0 makes the pending answer belong to the selected kind again.
    screen->select(2);
    screen->select(0);
    QCOMPARE(screen->selectedIndex(), 0);
    QTRY_COMPARE(screen->content(), QStringLiteral("第一份"));
    // Counted after the answer has arrived, so a request started by either select() call would
    // have had time to show up.
    QCOMPARE(server.requests().size(), 1);
}

void TestAISummary::signedOutSendsNothing()
{
    ScriptedHttpServer server;
    ScreenFixture f(server.baseUrl(), ScreenFixture::Account::Fixed, {900, 760});
    // There is no signIn() before this, which is the one difference in setup from the other tests.
    auto *screen = f.push(new AISummaryScreen(f.context));
    screen->tabButton(1)->click();
    // The tab still changes while signed out; it is the request that is held back, so the page
    // does not become busy.
    QCOMPARE(screen->selectedIndex(), 1);
    QVERIFY(!screen->isBusy());
    QCOMPARE(screen->shown(), AISummaryScreen::Shown::Empty);
    // Gives pending events a turn, so that a request merely queued by the click could still reach
    // the server before the check.
    QTest::qWait(0);
    QVERIFY(server.requests().isEmpty());
}

// The images are meant for a person to look at. The test itself checks that saving them succeeds,
// not what they show.
void TestAISummary::lookAtIt()
{
    ScriptedHttpServer server;
    const QString review = QStringLiteral(
        "【月度概览】本月共完成任务 18 项，记账 42 笔，支出 3,260.50 元，收入 8,000.00 元。\n\n"
        "【消费结构】餐饮占支出的 38%，交通 12%，其余分散在购物与娱乐。与上月相比，外卖支出下降明显。\n\n"
        "【人际往来】与 5 位联系人有往来，其中与张三的互动最多。\n\n【建议】保持规律作息，周末安排一次户外活动。");
    // The 300 ms delay leaves time to save the busy picture before the review replaces it.
    server.on("POST", QStringLiteral("/ai/monthly-analysis"),
              ScriptedHttpServer::json(200, {{"content", review.toStdString()}}, 300));
    ScreenFixture f(server.baseUrl(), ScreenFixture::Account::Fixed, {600, 900});
    f.signIn();
    auto *screen = f.push(new AISummaryScreen(f.context));
    QVERIFY(ScreenTest::saveShot(f.window.get(), QStringLiteral("ai"), QStringLiteral("ai_empty_600")));
    screen->tabButton(1)->click();
    // Taken straight after the click with no wait for the reply, since waiting would let the page
    // leave the busy state.
    QVERIFY(ScreenTest::saveShot(f.window.get(), QStringLiteral("ai"), QStringLiteral("ai_busy_600")));
    QTRY_COMPARE(screen->shown(), AISummaryScreen::Shown::Content);
    QVERIFY(ScreenTest::saveShot(f.window.get(), QStringLiteral("ai"), QStringLiteral("ai_content_600")));
    f.window->resize(1920, 1000);
    // The stack is given the window's new rectangle by hand, so the page is laid out at the full
    // width before the last picture.
    f.stack->setGeometry(f.window->rect());
    QVERIFY(ScreenTest::saveShot(f.window.get(), QStringLiteral("ai"), QStringLiteral("ai_content_1920")));
}

QTEST_MAIN(TestAISummary)
#include "tst_ai_summary.moc"
