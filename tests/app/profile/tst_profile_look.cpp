// Renders the profile tab, its sheets and dialogs and the editing screens
// at 600 and 1920 points wide into PNGs for a look: into
// $TALLYMERE_SHOTS_DIR/profile when set, else <build>/shots/profile.

#include "profile_fixture.h"

#include "controls/async_submit_button.h"
#include "controls/avatar_view.h"
#include "controls/form_field.h"
#include "controls/sms_code_button.h"
#include "screens/profile/change_password_screen.h"
#include "screens/profile/edit_avatar_screen.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/feedback_sheet.h"
#include "screens/profile/phone_verification_dialog.h"
#include "screens/profile/privacy_policy_screen.h"
#include "screens/profile/profile_menu_row.h"
#include "screens/profile/profile_screen.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace Profile;

namespace {

QByteArray portrait()
{
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 200, 200);
    g.setColorAt(0, QColor(0xFF, 0xB7, 0x4D));
    g.setColorAt(1, QColor(0xE5, 0x39, 0x35));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(100, 80), 40, 40);
    // The centre lies on the bottom edge, so the lower half falls outside the image: with a
    // vertical radius of 60 the visible part runs from y 140 to y 200, like shoulders under the
    // head.
    p.drawEllipse(QPoint(100, 200), 75, 60);
    // Ends painting by hand, because the painter would otherwise stay active on the image until
    // the function returns, which is after the save below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Six devices with different gaps: dev-2 has no name and just a creation time, dev-4 has no time,
// and the login time of dev-5 is a word, not a timestamp. tab() waits for exactly six, so a change
// in the number of entries has to be made there too.
Json devices()
{
    return Json::array({{{"id", "dev-1"}, {"device_type", "linux"}, {"device_name", "Studio - Linux 6.1.0"},
                         {"last_login_at", "2024-05-01T08:30:00.123456Z"}},
                        {{"id", "dev-2"}, {"device_type", "ios"}, {"created_at", "2024-04-01T00:00:00Z"}},
                        {{"id", "dev-3"}, {"device_type", "android"}, {"device_name", "小米 14"},
                         {"last_login_at", "2024-04-28T12:01:00Z"}},
                        {{"id", "dev-4"}, {"device_type", "windows"}, {"device_name", "办公室台式机"}},
                        {{"id", "dev-5"}, {"device_type", "macos"}, {"last_login_at", "昨天"}},
                        {{"id", "dev-6"}, {"device_type", "web"}, {"device_name", "Chrome 浏览器"},
                         {"last_login_at", "2024-03-02T10:00:00Z"}}});
}

} // namespace

// Every picture test runs once per row of widths(). It calls start() first to build the server and
// the fixture, and cleanup() takes them down after the row. The checks cover reaching each state
// and saving its picture, not what the picture looks like.
class TestProfileLook : public QObject {
    Q_OBJECT

    ScriptedHttpServer *m_server = nullptr;
    Fixture *m_f = nullptr;
    // Set by start() from the data row; it becomes the suffix of the picture names, which keeps
    // the two widths from overwriting each other.
    int m_width = 600;

    // Needs start() to have run. The login answer is queued before the login is awaited, since the
    // request goes out during that wait. Afterwards /auth/me answers with the same user, so a
    // screen that reloads the profile keeps the data the test chose.
    void signIn(const Json &user)
    {
        m_server->queue("POST", QStringLiteral("/auth/login"),
                        {ScriptedHttpServer::json(200, {{"token", "tok-l"}, {"user", user}, {"device", {{"id", "dev-1"}}}})});
        TestWait::await(m_f->auth->login(QStringLiteral("alice"), QStringLiteral("secret-pw")));
        m_server->on("GET", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, user));
    }

    // At width 600 the name "devices-sheet" becomes "devices-sheet-600". A failed QVERIFY leaves
    // just this helper: the row is marked as failed, but the calling test carries on with its next
    // step.
    void shot(const QString &name)
    {
        // Animations end at once under the fixture's manual clock.
        QVERIFY(saveShot(m_f->window.get(), QStringLiteral("%1-%2").arg(name).arg(m_width)));
    }

    // Returns null when the devices do not arrive in time, and the callers check for that. The
    // QTRY macros cannot be used here, because on failure they return without a value and this
    // function must return a pointer.
    ProfileScreen *tab(const Json &user)
    {
        signIn(user);
        auto *screen = m_f->push(new ProfileScreen(m_f->context), QStringLiteral("/home/profile"));
        if (!QTest::qWaitFor([screen] { return screen->devices().size() == 6; }))
            return nullptr;
        return screen;
    }

    // Shared by the _data slots below. Qt Test calls the _data slot first and then runs the test
    // of the same name once for each row.
    static void widths()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("600") << 600;
        QTest::newRow("1920") << 1920;
    }

    // Fetches "width", so it works just in tests whose data comes from widths(). The server comes
    // first because the fixture needs its address, and both answers are in place before a screen
    // can ask for them.
    void start()
    {
        QFETCH(int, width);
        m_width = width;
        m_server = new ScriptedHttpServer;
        m_f = new Fixture(m_server->baseUrl(), QSize(width, 900));
        m_server->on("GET", QStringLiteral("/auth/devices"), ScriptedHttpServer::json(200, devices()));
        m_server->on("GET", QStringLiteral("/avatars/me.png"), ScriptedHttpServer::raw(200, portrait(), "image/png"));
    }

private slots:
    // Qt Test calls this after a failed row as well. The fixture goes before the server it talks
    // to, and the null pointers make another delete harmless if a later row stops before start()
    // has filled them.
    void cleanup()
    {
        delete m_f;
        m_f = nullptr;
        delete m_server;
        m_server = nullptr;
    }

    void tabAndSheets_data() { widths(); }
    // Walks through the overlays on one tab. Each is closed before the next opens, because every
    // step works on whatever openOverlay() returns at that moment.
    void tabAndSheets()
    {
        start();
        Json user = Profile::user("13812345678");
        user["avatar"] = "/avatars/me.png";
        ProfileScreen *screen = tab(user);
        QVERIFY2(screen, "the device list did not arrive");
        // The picture is fetched apart from the device list that tab() waits for, so without this
        // wait the shot could miss it.
        QTRY_VERIFY(screen->avatar()->hasImage());
        shot(QStringLiteral("tab-image-avatar"));

        screen->menuRow(QStringLiteral("登录设备"))->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        shot(QStringLiteral("devices-sheet"));
        openOverlay(m_f->window.get())->content()->findChild<QPushButton *>(QStringLiteral("deactivateButton"))->click();
        // The confirmation opens above the sheet. The object name tells the two apart, since an
        // overlay was already open before the click.
        QTRY_VERIFY(openOverlay(m_f->window.get())->objectName() == QStringLiteral("modalDialog"));
        shot(QStringLiteral("dialog-device"));
        QVERIFY(clickInOverlay(m_f->window.get(), QStringLiteral("cancelButton")));
        // Cancelling closes the confirmation alone, so the sheet below it is dismissed separately.
        openOverlay(m_f->window.get())->dismiss();
        QTRY_VERIFY(!openOverlay(m_f->window.get()));

        screen->menuRow(QStringLiteral("意见反馈"))->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        auto *feedback = qobject_cast<FeedbackSheet *>(openOverlay(m_f->window.get())->content());
        feedback->contentEdit()->setPlainText(QStringLiteral("希望记账页面能按周汇总。"));
        shot(QStringLiteral("feedback-sheet"));
        openOverlay(m_f->window.get())->dismiss();
        QTRY_VERIFY(!openOverlay(m_f->window.get()));

        m_f->window->findChild<QPushButton *>(QStringLiteral("signOutButton"))->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        shot(QStringLiteral("dialog-sign-out"));
        QVERIFY(clickInOverlay(m_f->window.get(), QStringLiteral("cancelButton")));
        QTRY_VERIFY(!openOverlay(m_f->window.get()));

        m_server->on("POST", QStringLiteral("/auth/sms/send"), ScriptedHttpServer::json(200, {{"code", "482913"}}));
        screen->menuRow(QStringLiteral("注销账户"))->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        auto *dialog = qobject_cast<PhoneVerificationDialog *>(openOverlay(m_f->window.get())->content());
        dialog->codeButton()->click();
        // The label ends in " s" while the countdown runs, so this waits until the code request
        // has been answered.
        QTRY_VERIFY(dialog->codeButton()->text().endsWith(QStringLiteral(" s")));
        dialog->codeEdit()->setText(QStringLiteral("482913"));
        shot(QStringLiteral("dialog-phone-verification"));
        dialog->verifyButton()->click();
        // Verification leads to a second dialog. Comparing the content with the first one keeps
        // the shot from being taken too early.
        QTRY_VERIFY(openOverlay(m_f->window.get())->content() != dialog);
        shot(QStringLiteral("dialog-final-confirmation"));
        QVERIFY(clickInOverlay(m_f->window.get(), QStringLiteral("cancelButton")));
        openOverlay(m_f->window.get())->dismiss();
    }

    void letterAndNoPhone_data() { widths(); }
    // The user has neither avatar, nickname nor phone, so the tab falls back to a letter, and
    // deletion opens a plain confirmation instead of the phone check.
    void letterAndNoPhone()
    {
        start();
        ProfileScreen *screen = tab(Json{{"id", "u-2"}, {"username", "bob"}});
        QVERIFY2(screen, "the device list did not arrive");
        shot(QStringLiteral("tab-letter-unset"));
        screen->menuRow(QStringLiteral("注销账户"))->click();
        QTRY_VERIFY(openOverlay(m_f->window.get()));
        shot(QStringLiteral("dialog-no-phone-deletion"));
        QVERIFY(clickInOverlay(m_f->window.get(), QStringLiteral("cancelButton")));
    }

    void editing_data() { widths(); }
    void editing()
    {
        start();
        Json user = Profile::user("13812345678");
        user["avatar"] = "/avatars/me.png";
        signIn(user);
        m_server->on("POST", QStringLiteral("/auth/sms/send"), ScriptedHttpServer::json(200, {{"code", "135790"}}));
        auto *editor = m_f->push(new EditProfileScreen(m_f->context, user), QStringLiteral("/profile/edit"));
        editor->openPhoneEditor();
        auto *phone = editor->findChild<QLineEdit *>(QStringLiteral("newPhoneField"));
        phone->setText(QStringLiteral("13900001111"));
        TestWait::await(editor->requestCode());
        shot(QStringLiteral("edit-profile-phone-editor"));

        // The upload answer is held back so the busy state shows.
        m_server->on("POST", QStringLiteral("/auth/avatar"),
                     ScriptedHttpServer::json(200, {{"avatar_url", "/avatars/me.png"}}, 1500));
        auto *avatar = m_f->push(new EditAvatarScreen(m_f->context), QStringLiteral("/profile/avatar"));
        m_f->platform.imagePicker.next = portrait();
        // A QCoro task starts running at once, so holding it without awaiting lets the test look
        // at the screen while the upload is under way. Awaiting it here would return after the
        // busy state had passed.
        QCoro::Task<void> uploading = avatar->pickAndUpload();
        QTRY_VERIFY(avatar->isUploading());
        QTRY_VERIFY(avatar->avatar()->hasImage());
        shot(QStringLiteral("avatar-uploading"));
        // Tasks can be moved but not copied. Awaiting the end gives the finished state for the
        // next shot and leaves no upload running into cleanup().
        TestWait::await(std::move(uploading));
        shot(QStringLiteral("avatar-uploaded"));

        auto *privacy = m_f->push(new PrivacyPolicyScreen, QStringLiteral("/profile/privacy"));
        shot(QStringLiteral("privacy-policy"));
        // The text card takes the page's column (padding on a narrow window,
        // the page's limit on a wide one), so its lines wrap instead of being
        // cut at the width of the title.
        auto *card = privacy->findChild<QWidget *>(QStringLiteral("policyCard"));
        QVERIFY(card);
        // With a parent 600 wide the second value is 600 - 32 = 568, and the smaller of the two
        // counts. The comparison is retried because the layout may settle after the push.
        QTRY_COMPARE(card->width(), std::min<int>(PrivacyPolicyScreen::kColumnMaxWidth, card->parentWidget()->width() - 2 * 16));
    }

    void passwords_data() { widths(); }
    void passwords()
    {
        start();
        signIn(Profile::user());
        auto *screen = m_f->push(new ChangePasswordScreen(m_f->context), QStringLiteral("/profile/password"));
        auto *newField = screen->findChild<FormField *>(QStringLiteral("newPasswordField"));
        // The two lists run in parallel: "abc123" is saved under "medium". The names label the
        // pictures; the strength shown is not checked.
        const QStringList samples{QStringLiteral("abcdef"), QStringLiteral("abc123"), QStringLiteral("abcde1234!")};
        const QStringList names{QStringLiteral("weak"), QStringLiteral("medium"), QStringLiteral("strong")};
        for (int i = 0; i < samples.size(); ++i) {
            newField->setText(samples[i]);
            shot(QStringLiteral("password-by-old-") + names[i]);
        }
        // The new password still holds the last sample, "abcde1234!", so this confirmation differs
        // in its last character. The old password was not filled in either, and submit() has
        // errors to show.
        screen->findChild<FormField *>(QStringLiteral("confirmPasswordField"))->setText(QStringLiteral("abcde1234?"));
        TestWait::await(screen->submit());
        shot(QStringLiteral("password-errors"));

        m_server->on("POST", QStringLiteral("/auth/sms/send"), ScriptedHttpServer::json(200, {}));
        // The user signed in without a phone, so one is set here before the code is requested. The
        // samples then repeat under another prefix, which keeps the earlier pictures.
        screen->setBoundPhone(QStringLiteral("13812345678"));
        TestWait::await(screen->requestCode());
        for (int i = 0; i < samples.size(); ++i) {
            newField->setText(samples[i]);
            shot(QStringLiteral("password-by-code-") + names[i]);
        }
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file, not in a
// header.
QTEST_MAIN(TestProfileLook)
#include "tst_profile_look.moc"
