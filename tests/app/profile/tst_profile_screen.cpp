// The "我" tab against a scripted service: what it loads and shows, the
// seams of the guide centre and the version check, feedback, the devices
// sheet, signing out and both roads of account deletion, with the exact
// requests each sends.

#include "profile_fixture.h"

#include "controls/app_toast.h"
#include "controls/async_submit_button.h"
#include "controls/avatar_view.h"
#include "controls/debug_code_note.h"
#include "controls/sms_code_button.h"
#include "controls/sms_countdown.h"
#include "screens/profile/devices_sheet.h"
#include "screens/profile/feedback_sheet.h"
#include "screens/profile/phone_verification_dialog.h"
#include "screens/profile/profile_menu_row.h"
#include "screens/profile/profile_screen.h"
#include "utils/network_errors.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Profile;
using Reply = ScriptedHttpServer::Reply;
// Lets Reply serve as a test data column for addColumn() and QFETCH. The macro has to stand at
// global scope, which is why it comes before the unnamed namespace and spells out the full type.
Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

namespace {

// A single-colour picture is enough here, since the tests ask whether an image arrived and not
// what it shows.
QByteArray pngBytes(QColor color = Qt::darkCyan)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each entry stands for one case in devicesSheet(): dev-1 is this computer, dev-2 has a null name
// and just a creation time, and dev-3 has markup in its name and no time. The tests rely on this
// order and on the count of three.
Json devices()
{
    return Json::array({{{"id", "dev-1"}, {"device_type", "linux"}, {"device_name", "Studio - Linux 6.1"},
                         {"last_login_at", "2024-05-01T08:30:00.123456Z"}},
                        {{"id", "dev-2"}, {"device_type", "ios"}, {"device_name", nullptr},
                         {"created_at", "2024-04-01T00:00:00Z"}},
                        {{"id", "dev-3"}, {"device_type", "android"}, {"device_name", "<i>小米</i>"}}});
}

// Gives the text of the current toast. Tests that expect no toast compare it with an empty string.
QString toastText(QWidget *window)
{
    return AppToastHost::of(window)->current().text;
}

} // namespace

// init() and cleanup() give every row its own server and fixture, so scripted answers, recorded
// requests and seams do not leak from one row into the next. Most checks come in pairs: what the
// server received, and what the screen shows afterwards.
class TestProfileScreen : public QObject {
    Q_OBJECT

    ScriptedHttpServer *m_server = nullptr;
    Fixture *m_f = nullptr;

    // Signs in as `user` through a scripted login (this computer is dev-1).
    void signIn(const Json &user)
    {
        // The token comes back in the "Bearer tok-p" checks further down, and the device id is
        // what marks the first entry of devices() as this computer.
        m_server->queue("POST", QStringLiteral("/auth/login"),
                        {ScriptedHttpServer::json(200, {{"token", "tok-p"}, {"user", user}, {"device", {{"id", "dev-1"}}}})});
        TestWait::await(m_f->auth->login(QStringLiteral("alice"), QStringLiteral("secret-pw")));
        // On failure this leaves signIn() alone; the calling test goes on, with the failure
        // already recorded.
        QVERIFY(m_f->auth->isLoggedIn());
        m_server->on("GET", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, user));
        // Forgets the traffic of the login, so that the request counts in waitLoaded() and in the
        // tests start from zero.
        m_server->clearRequests();
    }

    // Returns right after the push, before the answers are in. Tests that depend on loaded data
    // call waitLoaded() next.
    ProfileScreen *showScreen()
    {
        auto *screen = m_f->push(new ProfileScreen(m_f->context), QStringLiteral("/home/profile"));
        return screen;
    }

    // Waits in two steps, and the order matters. The counts show that the requests have gone out,
    // so the zero that follows means the loading flows have ended and not that they have yet to
    // start. Relies on signIn() having cleared the requests.
    void waitLoaded()
    {
        // The device list must be asked for exactly once, while the profile may be read more
        // often.
        QTRY_VERIFY(m_server->count("GET", QStringLiteral("/auth/devices")) == 1
                    && m_server->count("GET", QStringLiteral("/auth/me")) >= 1);
        // ... and the screen has taken the answers in.
        QTRY_COMPARE(detachedRunning(), 0);
    }

private slots:
    // Runs before every row. The device answer is a default, which a test can replace before it
    // shows the screen.
    void init()
    {
        m_server = new ScriptedHttpServer;
        m_f = new Fixture(m_server->baseUrl());
        m_server->on("GET", QStringLiteral("/auth/devices"), ScriptedHttpServer::json(200, devices()));
    }

    // The fixture goes first, while the server it talks to still exists. The pointers may dangle
    // afterwards because init() sets both again before the next row.
    void cleanup()
    {
        delete m_f;
        delete m_server;
    }

    void loadsCardDevicesAndMenu()
    {
        Json user = Profile::user();
        user["avatar"] = "/avatars/a.png";
        m_server->on("GET", QStringLiteral("/avatars/a.png"), ScriptedHttpServer::raw(200, pngBytes(), "image/png"));
        signIn(user);
        ProfileScreen *screen = showScreen();
        waitLoaded();

        // waitLoaded() has already seen one such request, so first() does not meet an empty list.
        const auto devicesRequest = m_server->requestsFor("GET", QStringLiteral("/auth/devices")).first();
        // Just the parameter name is compared, not the value after it.
        QVERIFY(devicesRequest.query.startsWith(QStringLiteral("_t=")));
        QCOMPARE(devicesRequest.header("authorization"), QByteArray("Bearer tok-p"));
        QCOMPARE(screen->devices().size(), 3);
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("爱丽丝"));
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("profileBio"))->toolTip(), QStringLiteral("喜欢记账"));
        // The picture is not part of what waitLoaded() counts, so it gets a wait of its own. The
        // count after it shows that one fetch was enough.
        QTRY_VERIFY(screen->avatar()->hasImage());
        QCOMPARE(m_server->count("GET", QStringLiteral("/avatars/a.png")), 1);

        QStringList titles;
        // findChildren() follows the object tree, so comparing whole lists pins the order and the
        // number of rows as well as their titles.
        for (ProfileMenuRow *row : screen->findChildren<ProfileMenuRow *>())
            titles << row->text();
        QCOMPARE(titles, (QStringList{"编辑资料", "修改密码", "操作引导", "意见反馈", "登录设备", "隐私政策", "版本", "注销账户"}));
        QCOMPARE(screen->menuRow("登录设备")->subtitle(), QStringLiteral("3 台设备"));
        QCOMPARE(screen->menuRow("版本")->subtitle(), QStringLiteral("v%1（点击检查更新）").arg(TALLYMERE_VERSION));
        QCOMPARE(screen->menuRow("操作引导")->subtitle(), QStringLiteral("主流程上手 · 分模块重看"));
    }

    void unsetProfileAndFailedLoads()
    {
        // No nickname, bio or user name; the devices and the picture fail.
        Json user = {{"id", "u-9"}, {"username", ""}, {"avatar_url", "/avatars/missing.png"}};
        // Replaces the answer set in init(); it has to happen before the screen is shown and asks
        // for the list.
        m_server->on("GET", QStringLiteral("/auth/devices"), ScriptedHttpServer::json(500, {{"detail", "x"}}));
        signIn(user);
        ProfileScreen *screen = showScreen();
        QSignalSpy loaded(screen->avatar(), &AvatarView::loaded);
        waitLoaded();
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("未设置"));
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("profileBio"))->toolTip(), QStringLiteral("未设置"));
        QCOMPARE(screen->menuRow("登录设备")->subtitle(), QStringLiteral("暂无设备"));
        // The signal comes for a failed load too. Without this wait the next check would also pass
        // while the fetch was still under way.
        QTRY_VERIFY(!loaded.isEmpty());
        QVERIFY(!screen->avatar()->hasImage());
        QCOMPARE(screen->avatar()->letter(), QStringLiteral("U"));
        // This user carries "avatar_url" where the test above uses "avatar", so both keys are
        // covered. No answer is scripted for this path.
        QCOMPARE(screen->avatar()->url().path(), QStringLiteral("/avatars/missing.png"));
    }

    // Checks the entries first without their seams, when they are disabled and a tooltip is set,
    // and then with one seam filled in.
    void seamsUnsetDisableTheirEntries()
    {
        signIn(Profile::user());
        ProfileScreen *screen = showScreen();
        for (const char *title : {"操作引导", "版本"}) {
            QVERIFY(!screen->menuRow(title)->isEnabled());
            QVERIFY(!screen->menuRow(title)->toolTip().isEmpty());
        }
        int opened = 0;
        // The lambda refers to a local variable, so the seam must not be called once this test has
        // returned.
        m_f->context.profileSeams().openGuideCentre = [&opened](QWidget *) { ++opened; };
        // The screen was first shown without the seam. Showing it again makes it look at the seams
        // once more and enable the entry.
        screen->hide();
        screen->show();
        QVERIFY(screen->menuRow("操作引导")->isEnabled());
        screen->menuRow("操作引导")->click();
        QCOMPARE(opened, 1);
    }

    // The outcome number is turned into a seam result in the test below. A row expects either a
    // toast or the dialog, so the two dialog rows have an empty toast.
    void versionCheckOutcomes_data()
    {
        QTest::addColumn<int>("outcome"); // 0 none, 1 up to date, 2 update, 3 forced, 4 time-out
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("no result") << 0 << "检查更新失败，请稍后重试" << false;
        QTest::newRow("up to date") << 1 << QStringLiteral("已是最新版本 v%1").arg(TALLYMERE_VERSION) << false;
        QTest::newRow("update") << 2 << "" << true;
        QTest::newRow("forced") << 3 << "" << true;
        QTest::newRow("time-out") << 4 << "检查更新失败：请求超时，请检查网络后重试" << false;
    }

    void versionCheckOutcomes()
    {
        QFETCH(int, outcome);
        QFETCH(QString, toast);
        QFETCH(bool, dialog);
        signIn(Profile::user());
        int dialogs = 0;
        // This lambda is a coroutine, so the exception for outcome 4 does not leave the call
        // itself; it surfaces where the screen awaits the returned task.
        m_f->context.profileSeams().checkForUpdate = [outcome]() -> QCoro::Task<std::optional<ProfileSeams::UpdateCheck>> {
            if (outcome == 4)
                throw TimeoutError("version check");
            if (outcome == 0)
                co_return std::nullopt;
            // Outcome 1 gives false and false, which reads as up to date. Outcome 3 gives false
            // and true, so the second flag alone must be enough to bring up the dialog.
            co_return ProfileSeams::UpdateCheck{outcome == 2, outcome == 3, UpdateInfo{}};
        };
        m_f->context.profileSeams().showUpdateDialog = [&dialogs](QWidget *, const ProfileSeams::UpdateCheck &) { ++dialogs; };
        // The seams are filled in before the screen is made, so the entry is enabled from the
        // start and needs no second show.
        ProfileScreen *screen = showScreen();
        QVERIFY(screen->menuRow("版本")->isEnabled());
        // Awaiting the check directly instead of clicking the row means that its result is settled
        // when the comparisons below run.
        TestWait::await(screen->checkForUpdate());
        QCOMPARE(dialogs, dialog ? 1 : 0);
        QCOMPARE(toastText(m_f->window.get()), toast);
    }

    // Covers input that is stopped before sending, one success and three refusals. The 500 row has
    // the kind of body a success would carry, which shows that the status decides and not the
    // body.
    void feedback_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("closed");
        QTest::newRow("blank") << "   \n " << ScriptedHttpServer::json(200, {}) << 0 << "请填写反馈内容" << false;
        QTest::newRow("accepted") << " 闪退了 " << ScriptedHttpServer::json(201, {{"id", 1}}) << 1
                                  << "反馈已提交，感谢您的支持！" << true;
        QTest::newRow("refused with detail") << "闪退了" << ScriptedHttpServer::json(400, {{"detail", "内容过长"}}) << 1
                                             << "反馈提交失败：内容过长" << false;
        QTest::newRow("refused, success-looking body") << "闪退了" << ScriptedHttpServer::json(500, {{"id", 1}}) << 1
                                                       << "反馈提交失败：服务暂时不可用，请稍后重试" << false;
        QTest::newRow("expired sign-in") << "闪退了" << ScriptedHttpServer::json(401, {}) << 1
                                         << "反馈提交失败：登录状态已失效，请重新登录" << false;
    }

    void feedback()
    {
        QFETCH(QString, content);
        QFETCH(Reply, reply);
        QFETCH(int, requests);
        QFETCH(QString, toast);
        QFETCH(bool, closed);
        signIn(Profile::user());
        // Scripted for the blank row as well, so a count of zero there means that the sheet held
        // the request back.
        m_server->on("POST", QStringLiteral("/feedback"), reply);
        ProfileScreen *screen = showScreen();
        screen->menuRow("意见反馈")->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        auto *sheet = qobject_cast<FeedbackSheet *>(openOverlay(m_f->window.get())->content());
        QVERIFY(sheet);
        QCOMPARE(sheet->category(), QStringLiteral("suggestion"));
        // The sheet starts on "suggestion"; choosing another category shows that the choice
        // reaches the request body.
        sheet->findChild<QPushButton *>(QStringLiteral("category_bug"))->click();
        sheet->contentEdit()->setPlainText(content);
        sheet->contactEdit()->setText(QStringLiteral(" a@b.c "));
        TestWait::await(sheet->submit());
        QCOMPARE(m_server->count("POST", QStringLiteral("/feedback")), requests);
        // The blank row sends nothing, so there is no first request to look at.
        if (requests) {
            const auto request = m_server->requestsFor("POST", QStringLiteral("/feedback")).first();
            QCOMPARE(request.body, QByteArray(R"({"content":"闪退了","category":"bug","subject":"","contact":"a@b.c"})"));
            QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-p"));
        }
        QCOMPARE(toastText(m_f->window.get()), toast);
        QCOMPARE(openOverlay(m_f->window.get()) == nullptr, closed);
        // The sheet pointer is used just when the overlay is still open. The text is compared
        // untrimmed, so a refusal must leave the input exactly as it was typed.
        if (!closed)
            QCOMPARE(sheet->contentEdit()->toPlainText(), content); // the text stays
    }

    void devicesSheet_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("removed");
        QTest::newRow("deactivated") << ScriptedHttpServer::json(200, {{"id", "dev-2"}, {"is_active", false}}) << true;
        QTest::newRow("refused") << ScriptedHttpServer::json(404, {{"detail", "设备不存在"}}) << false;
    }

    // Checks the rows first, then cancels one deactivation and confirms a second one. Both go
    // through the same button, so cancelling must leave the sheet and its rows usable.
    void devicesSheet()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, removed);
        signIn(Profile::user());
        m_server->on("POST", QStringLiteral("/auth/devices/dev-2/deactivate"), reply);
        ProfileScreen *screen = showScreen();
        waitLoaded();
        screen->menuRow("登录设备")->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        auto *sheet = qobject_cast<DevicesSheet *>(openOverlay(m_f->window.get())->content());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("登录设备（3）"));
        // The rows come in the order of devices(), so rows[1] is dev-2, the device whose
        // deactivation is scripted.
        const QList<QWidget *> rows = sheet->findChildren<QWidget *>(QStringLiteral("deviceRow"));
        QCOMPARE(rows.size(), 3);
        // This computer: the badge, no button; the others: a button each.
        QVERIFY(rows[0]->findChild<QLabel *>(QStringLiteral("currentBadge")));
        QVERIFY(!rows[0]->findChild<QPushButton *>(QStringLiteral("deactivateButton")));
        // The name is null, so the title falls back to one made from the device type.
        QCOMPARE(rows[1]->findChild<QLabel *>(QStringLiteral("deviceTitle"))->text(), QStringLiteral("iOS"));
        // The expected texts are eight hours ahead of the UTC values: 00:00 becomes 08:00, and
        // 08:30:00.123456 becomes 16:30 without its seconds.
        QCOMPARE(rows[1]->findChild<QLabel *>(QStringLiteral("deviceTime"))->text(), QStringLiteral("创建于 2024-04-01 08:00"));
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("deviceTime"))->text(), QStringLiteral("最后登录 2024-05-01 16:30"));
        auto *markup = rows[2]->findChild<QLabel *>(QStringLiteral("deviceTitle"));
        // Plain text makes the label show the "<i>" in the name as characters instead of applying
        // it as formatting.
        QCOMPARE(markup->textFormat(), Qt::PlainText);
        QCOMPARE(rows[2]->findChild<QLabel *>(QStringLiteral("deviceTime"))->text(), QStringLiteral("尚未登录"));

        // Cancelling the confirmation sends nothing: the deactivation flow
        // ends without a request.
        const int running = detachedRunning();
        rows[1]->findChild<QPushButton *>(QStringLiteral("deactivateButton"))->click();
        // The sheet counts as an open overlay too, so the wait is for content other than the
        // sheet.
        QTRY_VERIFY(openOverlay(m_f->window.get())->content() != sheet);
        QVERIFY(detachedRunning() > running); // the flow waits for the answer
        QVERIFY(clickInOverlay(m_f->window.get(), QStringLiteral("cancelButton")));
        // Waiting for the flow to end comes first; a count of zero taken earlier would say nothing
        // about a request still to come.
        QTRY_COMPARE(detachedRunning(), running);
        QCOMPARE(m_server->count("POST", QStringLiteral("/auth/devices/dev-2/deactivate")), 0);

        rows[1]->findChild<QPushButton *>(QStringLiteral("deactivateButton"))->click();
        ModalOverlay *confirm = nullptr;
        // The macro evaluates the condition again on each try, so `confirm` ends up holding the
        // overlay that passed. The null check comes first because && stops there.
        QTRY_VERIFY((confirm = openOverlay(m_f->window.get())) && confirm->content() != sheet);
        QCOMPARE(confirm->content()->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("确定要注销 \"iOS\" 吗？注销后该设备将无法同步数据。"));
        QVERIFY(clickInOverlay(m_f->window.get(), QStringLiteral("confirmButton")));
        QTRY_COMPARE(m_server->count("POST", QStringLiteral("/auth/devices/dev-2/deactivate")), 1);
        QCOMPARE(m_server->requestsFor("POST", QStringLiteral("/auth/devices/dev-2/deactivate")).first().header("authorization"),
                 QByteArray("Bearer tok-p"));
        if (removed) {
            // The scripted list still has three devices, so the two seen here come from removing
            // the entry locally; a reload would bring back three.
            QTRY_COMPARE(screen->devices().size(), 2);
            // Compared without a wait, so the toast has to be up no later than the shorter list.
            QCOMPARE(toastText(m_f->window.get()), QStringLiteral("已注销设备：iOS"));
            QTRY_VERIFY(!openOverlay(m_f->window.get()));
            QCOMPARE(screen->menuRow("登录设备")->subtitle(), QStringLiteral("2 台设备"));
        } else {
            // The message is a fixed one: the "设备不存在" from the reply does not appear in it. The
            // list and the sheet stay as they were, and the button becomes usable for another try.
            QTRY_COMPARE(toastText(m_f->window.get()), QStringLiteral("注销设备失败，请稍后重试"));
            QCOMPARE(screen->devices().size(), 3);
            QCOMPARE(openOverlay(m_f->window.get())->content(), sheet);
            QTRY_VERIFY(rows[1]->findChild<QPushButton *>(QStringLiteral("deactivateButton"))->isEnabled());
        }
    }

    void signOut()
    {
        signIn(Profile::user());
        ProfileScreen *screen = showScreen();
        m_f->window->findChild<QPushButton *>(QStringLiteral("signOutButton"))->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        QCOMPARE(openOverlay(m_f->window.get())->content()->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("确定要退出登录吗？"));
        QVERIFY(clickInOverlay(m_f->window.get(), QStringLiteral("confirmButton")));
        // The route is the last thing waited for, so the sign-in must already be gone when it
        // changes.
        QTRY_COMPARE(m_f->route(), QStringLiteral("/"));
        QVERIFY(!m_f->auth->isLoggedIn());
        // The test needs the tab on show but finds its button through the window, which leaves the
        // pointer unused.
        Q_UNUSED(screen);
    }

    // The rows stop at successive stages: at the length check, at the final confirmation, and
    // after the deletion. In the first row `confirm` has no effect, since that dialog is not
    // reached.
    void deletionByPhone_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("5-digit code") << "12345" << true << false;
        QTest::newRow("cancelled final confirmation") << "123456" << false << false;
        QTest::newRow("deleted") << "123456" << true << true;
    }

    // Follows the road for an account with a phone: request a code, enter it, confirm once more,
    // then a DELETE that carries the code in a header. The rows that stop early must leave the
    // account signed in.
    void deletionByPhone()
    {
        QFETCH(QString, code);
        QFETCH(bool, confirm);
        QFETCH(bool, deleted);
        signIn(Profile::user("13812345678"));
        m_server->on("POST", QStringLiteral("/auth/sms/send"), ScriptedHttpServer::json(200, {{"code", "123456"}}));
        m_server->on("DELETE", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, {{"deleted", true}}));
        // Puts one person row for user u-7 into the local database, so that the empty result at
        // the end shows a removal and not a table that was empty all along.
        TestWait::await(m_f->db.cachePersons({Json{{"id", "p1"}, {"user_id", "u-7"}, {"name", "甲"}, {"is_active", true}}}));
        ProfileScreen *screen = showScreen();
        waitLoaded();
        screen->menuRow("注销账户")->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        auto *dialog = qobject_cast<PhoneVerificationDialog *>(openOverlay(m_f->window.get())->content());
        QVERIFY(dialog);
        // The middle four digits are masked: 13812345678 is shown as 138****5678.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("boundPhone"))->text(), QStringLiteral("已绑定手机号：138****5678"));

        dialog->codeButton()->click();
        // The countdown is read from the screen and not from the dialog. It holds its full value
        // because the fixture's clock is moved by hand.
        QTRY_COMPARE(screen->deletionCountdown()->seconds(), SmsCountdown::kSeconds);
        const auto send = m_server->requestsFor("POST", QStringLiteral("/auth/sms/send")).first();
        QCOMPARE(send.body, QByteArray(R"({"phone":"13812345678","purpose":"login"})"));
        QCOMPARE(dialog->codeButton()->text(), QStringLiteral("60 s"));
        QVERIFY(dialog->codeButton()->isEnabled()); // usable during the countdown
        // The note appears because the scripted answer contains the code itself.
        QTRY_VERIFY(dialog->debugNote()->isVisible());

        dialog->codeEdit()->setText(code);
        // Taken after the code was sent and before verification starts, as the baseline for the
        // wait in the rows that delete nothing.
        const int running = detachedRunning();
        dialog->verifyButton()->click();
        // "12345" has five characters, so the dialog stays open with a toast, and the flow gets no
        // further.
        if (code.size() != 6) {
            QTRY_COMPARE(toastText(m_f->window.get()), QStringLiteral("请输入 6 位验证码"));
            QCOMPARE(openOverlay(m_f->window.get())->content(), dialog);
        } else {
            // `final` is a keyword just in certain places in C++, so it is allowed as a variable
            // name. It is assigned inside the retried condition below.
            ModalOverlay *final = nullptr;
            QTRY_VERIFY((final = openOverlay(m_f->window.get())) && final->content() != dialog);
            QCOMPARE(final->content()->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text(),
                     ProfileScreen::kDeletionWarning);
            QVERIFY(clickInOverlay(m_f->window.get(), confirm ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton")));
        }
        if (!deleted) {
            // The verification flow ended without deleting anything.
            QTRY_VERIFY(detachedRunning() <= running);
            // Checked after the flow has ended, so a late request cannot slip past. The baseline
            // is compared with <= because flows counted in it may have finished in the meantime.
            QCOMPARE(m_server->count("DELETE", QStringLiteral("/auth/me")), 0);
            QVERIFY(m_f->auth->isLoggedIn());
            return;
        }
        QTRY_COMPARE(m_f->route(), QStringLiteral("/"));
        // The route changes after the deletion, so the request is already recorded here. The
        // header must hold the code typed into the dialog.
        const auto removal = m_server->requestsFor("DELETE", QStringLiteral("/auth/me")).first();
        QCOMPARE(removal.header("x-verification-code"), QByteArray("123456"));
        QVERIFY(!m_f->auth->isLoggedIn());
        QVERIFY(TestWait::await(m_f->db.getCachedPersons(QStringLiteral("u-7"))).empty());
        QTRY_VERIFY(!openOverlay(m_f->window.get()));
    }

    // The refused row expects the detail from the reply as the whole toast, with no prefix, unlike
    // the feedback messages.
    void deletionWithoutPhone_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("deleted") << ScriptedHttpServer::json(200, {{"deleted", true}}) << "账户已注销";
        QTest::newRow("refused") << ScriptedHttpServer::json(400, {{"detail", "请先解绑"}}) << "请先解绑";
    }

    // Without a phone a single confirmation leads straight to the DELETE, and the request must not
    // carry a verification header.
    void deletionWithoutPhone()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, toast);
        signIn(Profile::user());
        m_server->on("DELETE", QStringLiteral("/auth/me"), reply);
        ProfileScreen *screen = showScreen();
        waitLoaded();
        screen->menuRow("注销账户")->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        QCOMPARE(openOverlay(m_f->window.get())->content()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("注销账户"));
        QVERIFY(clickInOverlay(m_f->window.get(), QStringLiteral("confirmButton")));
        QTRY_COMPARE(m_server->count("DELETE", QStringLiteral("/auth/me")), 1);
        QVERIFY(!m_server->requestsFor("DELETE", QStringLiteral("/auth/me")).first().hasHeader("x-verification-code"));
        QTRY_COMPARE(toastText(m_f->window.get()), toast);
        // Derived from the toast text in the data row. If that text changes there, it has to
        // change here too, or the deleted row would be checked as a refusal.
        const bool deleted = toast == QStringLiteral("账户已注销");
        if (deleted)
            QTRY_COMPARE(m_f->route(), QStringLiteral("/"));
        else
            QCOMPARE(m_f->route(), QStringLiteral("/home/profile"));
        // A refusal leaves the user on the tab and signed in; a deletion ends the session.
        QCOMPARE(m_f->auth->isLoggedIn(), !deleted);
    }
};

QTEST_MAIN(TestProfileScreen)
#include "tst_profile_screen.moc"
