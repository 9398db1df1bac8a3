// The editing screens against a scripted service, with the exact requests:
// the profile editor (no change, cleared bio, the bound number retyped, a
// phone change with its code), the avatar upload (size refused before
// reading, the multipart request, refusals) and the password screen on
// both paths.

#include "profile_fixture.h"

#include "controls/app_toast.h"
#include "controls/avatar_view.h"
#include "controls/debug_code_note.h"
#include "controls/form_field.h"
#include "controls/password_strength_bar.h"
#include "controls/sms_code_button.h"
#include "controls/sms_countdown.h"
#include "screens/profile/change_password_screen.h"
#include "screens/profile/edit_avatar_screen.h"
#include "screens/profile/edit_profile_screen.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace Profile;
using Reply = ScriptedHttpServer::Reply;
// Drives the profile editor, the avatar screen and the password screen against a scripted server
// and checks what reaches the wire as well as what the user sees. Each test signs in through the
// real login call, which ends by emptying the request log, then pushes a screen over "/home",
// awaits its action and compares requests, toast and route. A route back at "/home" means that the
// screen has closed itself. Registering the reply type with the meta-type system lets a whole HTTP
// reply be a column of test data.
Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

namespace {

// Encodes a small one-colour picture in memory. The avatar view has to decode what the server
// returns, so the upload test needs a real PNG and not filler bytes.
QByteArray pngBytes()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0x4A, 0x90, 0xD9));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QBuffer writes into the byte array it was given, but has to be open for writing before the
    // image can be saved to it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Reads the toast showing at this moment. A later toast takes its place, so tests with several
// steps compare after each one.
QString toastText(QWidget *window)
{
    return AppToastHost::of(window)->current().text;
}

} // namespace

// Server and fixture are plain pointers made anew for each test function and each data row, so
// request counts start from nothing.
class TestProfileEditing : public QObject {
    Q_OBJECT

    ScriptedHttpServer *m_server = nullptr;
    // Holds the server's address and the signed-in context; the screens are pushed on its stack.
    Fixture *m_f = nullptr;

    // Logs in with the given user as the server's answer, so the record's phone number, or its
    // absence, is what the screens find. The same user is then served from /auth/me for any later
    // refresh.
    void signIn(const Json &user)
    {
        m_server->queue("POST", QStringLiteral("/auth/login"),
                        {ScriptedHttpServer::json(200, {{"token", "tok-e"}, {"user", user}})});
        TestWait::await(m_f->auth->login(QStringLiteral("alice"), QStringLiteral("secret-pw")));
        m_server->on("GET", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, user));
        // Drops the login traffic from the log, so that a count of 0 or 1 in a test refers to the
        // screen's own requests.
        m_server->clearRequests();
    }

    // Returns an editor whose start-up work is over. Without that wait, the fetch of a missing
    // phone number could still be running while a test types or saves.
    EditProfileScreen *editor(const Json &user)
    {
        signIn(user);
        auto *screen = m_f->push(new EditProfileScreen(m_f->context, user), QStringLiteral("/profile/edit"));
        // Its start (a 0 ms timer, then the bound phone fetched when none is
        // known) has run to its end.
        QCoreApplication::processEvents();
        QTest::qWaitFor([] { return detachedRunning() == 0; });
        return screen;
    }

private slots:
    void init()
    {
        m_server = new ScriptedHttpServer;
        m_f = new Fixture(m_server->baseUrl());
    }

    // The fixture is deleted before the server that its services are connected to.
    void cleanup()
    {
        delete m_f;
        delete m_server;
    }

    // The nickname is changed to itself with a blank on each side; trimming makes it equal again.
    // Saving then sends no PATCH but still closes the editor.
    void saveWithoutChangeSendsNothing()
    {
        EditProfileScreen *screen = editor(Profile::user("13812345678"));
        // Blanks around unchanged values are no change either.
        screen->findChild<QLineEdit *>(QStringLiteral("nicknameField"))->setText(QStringLiteral(" 爱丽丝 "));
        TestWait::await(screen->save());
        QCOMPARE(m_server->count("PATCH", QStringLiteral("/auth/me")), 0);
        QCOMPARE(m_f->route(), QStringLiteral("/home"));
    }

    // An emptied bio is missing from the body altogether and is not sent as an empty string.
    // Username and nickname go along even though they did not change.
    void clearedBioIsLeftOut()
    {
        EditProfileScreen *screen = editor(Profile::user("13812345678"));
        m_server->on("PATCH", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, {{"user", Profile::user("13812345678")}}));
        screen->findChild<QPlainTextEdit *>(QStringLiteral("bioField"))->clear();
        TestWait::await(screen->save());
        const auto request = m_server->requestsFor("PATCH", QStringLiteral("/auth/me")).first();
        // Bodies are compared byte for byte, so the order of the fields is part of the check:
        // nickname, username, then phone and bio where present.
        QCOMPARE(request.body, QByteArray(R"({"nickname":"爱丽丝","username":"alice"})"));
        QVERIFY(!request.hasHeader("x-verification-code"));
        QCOMPARE(toastText(m_f->window.get()), QStringLiteral("资料已更新"));
        QCOMPARE(m_f->route(), QStringLiteral("/home"));
    }

    // Typing the number that is already bound must not ask for a code. The nickname is changed as
    // well, so that a PATCH goes out and can be shown to carry neither a phone field nor a code
    // header.
    void boundNumberRetypedIsNoPhoneChange()
    {
        EditProfileScreen *screen = editor(Profile::user("13812345678"));
        m_server->on("PATCH", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, {{"user", Profile::user("13812345678")}}));
        // The bound number is masked to its first three and last four digits.
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("phoneLine"))->text(), QStringLiteral("138****5678"));
        screen->openPhoneEditor();
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("phoneLine"))->text(), QStringLiteral("更换后需短信验证"));
        auto *phone = screen->findChild<QLineEdit *>(QStringLiteral("newPhoneField"));
        // Cleared first, so the field holds exactly the typed number whatever it contained on
        // opening.
        phone->clear();
        QTest::keyClicks(phone, QStringLiteral("13812345678"));
        QVERIFY(!screen->findChild<QLineEdit *>(QStringLiteral("phoneCodeField"))->isVisible());
        screen->findChild<QLineEdit *>(QStringLiteral("nicknameField"))->setText(QStringLiteral("Alice"));
        TestWait::await(screen->save());
        const auto request = m_server->requestsFor("PATCH", QStringLiteral("/auth/me")).first();
        QCOMPARE(request.body, QByteArray(R"({"nickname":"Alice","username":"alice","bio":"喜欢记账"})"));
        QVERIFY(!request.hasHeader("x-verification-code"));
    }

    // Follows a phone change in order: number too short, code sent, code too short, then saved.
    // After each refusal the request count must still be 0, which shows that the check happens
    // before anything is sent.
    void phoneChangeSendsCodeThenPatch()
    {
        // The record has no number: the user is fetched again for one.
        Json noPhone = Profile::user();
        EditProfileScreen *screen = editor(noPhone);
        // The refetched user has no phone either, so the line settles on the wording for an
        // unbound account.
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/auth/me")), 1);
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("phoneLine"))->text(), QStringLiteral("未绑定，绑定后可用验证码登录"));
        m_server->on("POST", QStringLiteral("/auth/sms/send"), ScriptedHttpServer::json(200, {{"code", "246810"}}));
        m_server->on("PATCH", QStringLiteral("/auth/me"), ScriptedHttpServer::json(200, {{"user", Profile::user("13912345678")}}));
        screen->openPhoneEditor();
        auto *phone = screen->findChild<QLineEdit *>(QStringLiteral("newPhoneField"));

        // Ten digits: refused by the code button.
        QTest::keyClicks(phone, QStringLiteral("1391234567"));
        // The code field already shows for an incomplete number, because what was typed differs
        // from the bound one; the length is checked when a code is requested.
        QVERIFY(screen->findChild<QLineEdit *>(QStringLiteral("phoneCodeField"))->isVisible());
        TestWait::await(screen->requestCode());
        QCOMPARE(toastText(m_f->window.get()), QStringLiteral("请输入 11 位手机号"));
        QCOMPARE(m_server->count("POST", QStringLiteral("/auth/sms/send")), 0);

        // The 8 completes the eleven digits and the x is filtered out.
        QTest::keyClicks(phone, QStringLiteral("8x"));
        QCOMPARE(phone->text(), QStringLiteral("13912345678")); // digits only
        TestWait::await(screen->requestCode());
        QCOMPARE(m_server->requestsFor("POST", QStringLiteral("/auth/sms/send")).first().body,
                 QByteArray(R"({"phone":"13912345678","purpose":"bind"})"));
        // Checked straight after the send, before the countdown has lost a second; the button
        // shows 60 s and stays disabled meanwhile.
        QCOMPARE(screen->countdown()->seconds(), SmsCountdown::kSeconds);
        auto *button = screen->findChild<SmsCodeButton *>();
        QCOMPARE(button->text(), QStringLiteral("60 s"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(screen->findChild<DebugCodeNote *>()->text(), QStringLiteral("调试验证码：246810"));

        auto *code = screen->findChild<QLineEdit *>(QStringLiteral("phoneCodeField"));
        // Five digits: save refuses them locally and keeps the editor open for another try.
        code->setText(QStringLiteral("24681"));
        TestWait::await(screen->save());
        QCOMPARE(toastText(m_f->window.get()), QStringLiteral("请输入 6 位验证码"));
        QCOMPARE(m_server->count("PATCH", QStringLiteral("/auth/me")), 0);

        code->setText(QStringLiteral("246810"));
        TestWait::await(screen->save());
        const auto request = m_server->requestsFor("PATCH", QStringLiteral("/auth/me")).first();
        // The code travels in a header and the new number in the body. Code and number must belong
        // together, as the code was requested for this very number.
        QCOMPARE(request.header("x-verification-code"), QByteArray("246810"));
        QCOMPARE(request.body, QByteArray(R"({"nickname":"爱丽丝","username":"alice","phone":"13912345678","bio":"喜欢记账"})"));
        QCOMPARE(toastText(m_f->window.get()), QStringLiteral("手机号已更换"));
        // The signed-in user is updated from the PATCH reply, so other screens see the new number
        // without signing in again.
        QCOMPARE(QString::fromStdString(m_f->auth->user()->value("phone", "")), QStringLiteral("13912345678"));
    }

    // Follows a picture from the picker to the server and back: upload, new address taken from the
    // reply, image fetched from that address, user record refreshed.
    void avatarUpload()
    {
        signIn(Profile::user());
        m_server->on("POST", QStringLiteral("/auth/avatar"), ScriptedHttpServer::json(200, {{"avatar_url", "/avatars/n.png"}}));
        m_server->on("GET", QStringLiteral("/avatars/n.png"), ScriptedHttpServer::raw(200, pngBytes(), "image/png"));
        auto *screen = m_f->push(new EditAvatarScreen(m_f->context), QStringLiteral("/profile/avatar"));
        // With no avatar set, a letter is shown. It is the A of the username "alice", not the
        // first character of the nickname.
        QCOMPARE(screen->avatar()->letter(), QStringLiteral("A"));
        const QByteArray bytes = pngBytes();
        m_f->platform.imagePicker.next = bytes;
        TestWait::await(screen->pickAndUpload());
        // The size limit of 5 * 1024 * 1024 = 5242880 bytes is handed to the picker, so an
        // oversized file can be turned down before it is read.
        QCOMPARE(m_f->platform.imagePicker.lastLimit, qint64(5 * 1024 * 1024));
        const auto upload = m_server->requestsFor("POST", QStringLiteral("/auth/avatar")).first();
        QCOMPARE(upload.header("authorization"), QByteArray("Bearer tok-e"));
        QVERIFY(upload.body.contains(R"(name="file"; filename="avatar.png")"));
        // The multipart body must contain the picked bytes unchanged.
        QVERIFY(upload.body.contains(bytes));
        QCOMPARE(toastText(m_f->window.get()), QStringLiteral("头像上传成功"));
        QVERIFY(!screen->isUploading());
        // The server sends a relative address, which the screen resolves against the base URL. The
        // path alone is compared, since host and port belong to the test server.
        QCOMPARE(screen->avatar()->url().path(), QStringLiteral("/avatars/n.png"));
        QTRY_VERIFY(screen->avatar()->hasImage());
        QTRY_COMPARE(m_server->count("GET", QStringLiteral("/auth/me")), 1); // others see the new avatar
    }

    // The first two rows must end before any upload, the last two after exactly one. One byte over
    // the limit, 5242881, is enough to be refused. A 413 shows the server's own detail if there is
    // one and a general message if the body is empty.
    void avatarRefusals_data()
    {
        QTest::addColumn<int>("size"); // -1: the user cancels
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("uploads");
        QTest::newRow("cancelled") << -1 << ScriptedHttpServer::json(200, {}) << "未选择图片" << 0;
        QTest::newRow("over 5 MB") << 5 * 1024 * 1024 + 1 << ScriptedHttpServer::json(200, {}) << "图片不能超过 5MB" << 0;
        QTest::newRow("413 with detail") << 100 << ScriptedHttpServer::json(413, {{"detail", "图片太大了"}}) << "图片太大了" << 1;
        QTest::newRow("413 without detail") << 100 << ScriptedHttpServer::raw(413, "") << "上传失败" << 1;
    }

    // Whatever the reason for the refusal, the screen must end up ready for another attempt: not
    // uploading, with the choose button enabled.
    void avatarRefusals()
    {
        QFETCH(int, size);
        QFETCH(Reply, reply);
        QFETCH(QString, toast);
        QFETCH(int, uploads);
        signIn(Profile::user());
        m_server->on("POST", QStringLiteral("/auth/avatar"), reply);
        auto *screen = m_f->push(new EditAvatarScreen(m_f->context), QStringLiteral("/profile/avatar"));
        // For a cancelled choice the picker is left without a next file. Otherwise filler bytes
        // will do, as no row gets as far as showing a picture.
        if (size >= 0)
            m_f->platform.imagePicker.next = QByteArray(size, 'x');
        TestWait::await(screen->pickAndUpload());
        QCOMPARE(m_server->count("POST", QStringLiteral("/auth/avatar")), uploads);
        QCOMPARE(toastText(m_f->window.get()), toast);
        QVERIFY(!screen->isUploading());
        QVERIFY(screen->findChild<QPushButton *>(QStringLiteral("chooseImageButton"))->isEnabled());
    }

    // Without a bound phone the screen asks for the old password. A successful change ends the
    // session and leads to "/", while the remembered login is kept and takes over the new
    // password.
    void passwordByOldPassword()
    {
        signIn(Profile::user());
        // Stored before the change, so the last check can tell an updated password from one that
        // was never remembered.
        TestWait::await(m_f->auth->saveRememberedCredentials(QStringLiteral("alice"), QStringLiteral("old-pass")));
        m_server->on("PATCH", QStringLiteral("/auth/password"), ScriptedHttpServer::json(200, {{"success", true}}));
        auto *screen = m_f->push(new ChangePasswordScreen(m_f->context), QStringLiteral("/profile/password"));
        QVERIFY(!screen->usesPhonePath());
        auto *oldField = screen->findChild<FormField *>(QStringLiteral("oldPasswordField"));
        auto *newField = screen->findChild<FormField *>(QStringLiteral("newPasswordField"));
        auto *confirm = screen->findChild<FormField *>(QStringLiteral("confirmPasswordField"));
        oldField->setText(QStringLiteral("old-pass"));
        QTest::keyClicks(newField->lineEdit(), QStringLiteral("abc123"));
        QCOMPARE(screen->findChild<PasswordStrengthBar *>()->word(), QStringLiteral("中"));
        // One character off: the error appears on the confirmation field and nothing is sent.
        confirm->setText(QStringLiteral("abc124"));
        TestWait::await(screen->submit());
        QCOMPARE(confirm->error(), QStringLiteral("两次输入不一致"));
        QCOMPARE(m_server->count("PATCH", QStringLiteral("/auth/password")), 0);

        confirm->setText(QStringLiteral("abc123"));
        TestWait::await(screen->submit());
        const auto request = m_server->requestsFor("PATCH", QStringLiteral("/auth/password")).first();
        QCOMPARE(request.body, QByteArray(R"({"old_password":"old-pass","new_password":"abc123"})"));
        QVERIFY(!request.hasHeader("x-verification-code"));
        // The route is polled because it may change shortly after submit has returned.
        QTRY_COMPARE(m_f->route(), QStringLiteral("/"));
        QVERIFY(!m_f->auth->isLoggedIn());
        QCOMPARE(TestWait::await(m_f->auth->getRememberedCredentials())->password, QStringLiteral("abc123"));
    }

    // With a bound phone the screen proves the user by SMS code instead. The server rejects the
    // change here, so the test also covers failure: the server's detail is shown, the session
    // stays and so does the screen.
    void passwordByCode()
    {
        signIn(Profile::user("13812345678"));
        m_server->on("POST", QStringLiteral("/auth/sms/send"), ScriptedHttpServer::json(200, {}));
        m_server->on("PATCH", QStringLiteral("/auth/password"), ScriptedHttpServer::json(400, {{"detail", "验证码错误或已过期"}}));
        auto *screen = m_f->push(new ChangePasswordScreen(m_f->context), QStringLiteral("/profile/password"));
        QVERIFY(screen->usesPhonePath());
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("boundPhoneLine"))->text(), QStringLiteral("已绑定手机号 138****5678"));
        TestWait::await(screen->requestCode());
        // The purpose is "login" here, whereas the profile editor asks for a "bind" code when
        // changing the number.
        QCOMPARE(m_server->requestsFor("POST", QStringLiteral("/auth/sms/send")).first().body,
                 QByteArray(R"({"phone":"13812345678","purpose":"login"})"));
        QCOMPARE(toastText(m_f->window.get()), QStringLiteral("验证码已发送"));
        // This send reply carries no code, so the debug note must stay hidden. Asking relative to
        // the screen tests the note's own state, whether or not the window is shown.
        QVERIFY(!screen->findChild<DebugCodeNote *>()->isVisibleTo(screen));
        screen->findChild<FormField *>(QStringLiteral("codeField"))->setText(QStringLiteral("654321"));
        screen->findChild<FormField *>(QStringLiteral("newPasswordField"))->setText(QStringLiteral("abcde1234!"));
        screen->findChild<FormField *>(QStringLiteral("confirmPasswordField"))->setText(QStringLiteral("abcde1234!"));
        TestWait::await(screen->submit());
        const auto request = m_server->requestsFor("PATCH", QStringLiteral("/auth/password")).first();
        QCOMPARE(request.header("x-verification-code"), QByteArray("654321"));
        // The old password is sent as an empty string, not left out, and the code goes in the
        // header as in the profile editor.
        QCOMPARE(request.body, QByteArray(R"({"old_password":"","new_password":"abcde1234!"})"));
        QCOMPARE(toastText(m_f->window.get()), QStringLiteral("验证码错误或已过期"));
        QVERIFY(m_f->auth->isLoggedIn());
        QCOMPARE(m_f->route(), QStringLiteral("/profile/password"));
    }
};

// The tests need a QApplication for their widgets, which this main provides; the moc file follows
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestProfileEditing)
#include "tst_profile_editing.moc"
