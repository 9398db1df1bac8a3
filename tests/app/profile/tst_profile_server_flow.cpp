// The "我" tab end to end against the reference service on loopback: edit
// the nickname, upload a PNG and see it on the tab, deactivate another
// device, change the password and sign in with the new one, then delete the
// account (its local rows go, and the name registers afresh).

#include "profile_fixture.h"

#include "controls/avatar_view.h"
#include "controls/form_field.h"
#include "screens/profile/change_password_screen.h"
#include "screens/profile/devices_sheet.h"
#include "screens/profile/edit_avatar_screen.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/profile_menu_row.h"
#include "screens/profile/profile_screen.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#if __has_include("server_process.h")
#include "server_process.h"
// Defined when the header can be found at compile time. It selects between the real test and the
// one that skips, further down.
#define TALLYMERE_HAS_SERVER_PROCESS 1
#endif

using namespace Profile;

// The slot is declared once, outside the condition, so the class is the same in both builds and
// just the body of wholeTab() differs.
class TestProfileServerFlow : public QObject {
    Q_OBJECT

private slots:
    void wholeTab();
};

#ifdef TALLYMERE_HAS_SERVER_PROCESS

// One long test, because each step builds on what the earlier ones left in the service: the second
// device, the changed password and finally the account. The first failed check ends the run.
void TestProfileServerFlow::wholeTab()
{
    // Declared before the fixture, so it is destroyed after it and the service outlives the
    // objects that talk to it.
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    Fixture f(server.baseUrl());
    const QString name = QStringLiteral("tab_user");

    // The name is not known to the fresh service yet; signing in with an unknown name creates the
    // account.
    TestWait::await(f.auth->login(name, QStringLiteral("secret123")));
    QVERIFY(f.auth->isLoggedIn());
    QVERIFY(f.auth->currentDeviceId().has_value());
    const QString userId = f.auth->userId();

    // A second computer signs in to the same account.
    f.platform.deviceInfo.guid = QStringLiteral("feedfacefeedfacefeedfacefeedface");
    // Has to sign in while the changed guid is in place, since that makes the service record a
    // second device. The check on the two device ids confirms it, and the guid is put back right
    // after.
    AuthProvider other;
    other.setBaseUrl(server.baseUrl());
    TestWait::await(other.login(name, QStringLiteral("secret123")));
    QVERIFY(other.isLoggedIn());
    QVERIFY(other.currentDeviceId() != f.auth->currentDeviceId());
    f.platform.deviceInfo.guid = FakeDeviceInfo().guid;

    auto *screen = f.push(new ProfileScreen(f.context), QStringLiteral("/home/profile"));
    QTRY_COMPARE(screen->devices().size(), 2);
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("未设置"));

    // Edit the nickname.
    screen->menuRow(QStringLiteral("编辑资料"))->click();
    EditProfileScreen *editor = nullptr;
    // The cast gives null until the editor is the current page, so the condition both waits for
    // the page and keeps the pointer to it.
    QTRY_VERIFY((editor = qobject_cast<EditProfileScreen *>(f.stack->currentPage())));
    editor->findChild<QLineEdit *>(QStringLiteral("nicknameField"))->setText(QStringLiteral("小明"));
    editor->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
    QTRY_COMPARE(f.route(), QStringLiteral("/home/profile"));
    QTRY_COMPARE(screen->findChild<QLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("小明"));

    // Upload a PNG and see it on the tab.
    QImage picture(96, 96, QImage::Format_RGB32);
    picture.fill(QColor(0xE5, 0x39, 0x35));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The picker hands over these bytes on the next pick, so they must be set before
    // pickAndUpload().
    f.platform.imagePicker.next = png;
    auto *avatarScreen = f.push(new EditAvatarScreen(f.context), QStringLiteral("/profile/avatar"));
    TestWait::await(avatarScreen->pickAndUpload());
    QVERIFY(!avatarScreen->isUploading());
    QTRY_VERIFY(avatarScreen->avatar()->hasImage());
    avatarScreen->leave();
    QTRY_VERIFY(screen->avatar()->url().path().startsWith(QStringLiteral("/avatars/")));
    QTRY_VERIFY(screen->avatar()->hasImage());
    // Read after the wait for hasImage(), so that the scaled picture is in the cache by now.
    const QImage shown = f.context.avatars().cached(screen->avatar()->url(), screen->avatar()->pixelSize()).value();
    // PNG is lossless and the picture has one flat colour, so the centre keeps the exact value
    // even after scaling.
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0xE5, 0x39, 0x35));

    // Deactivate the other computer.
    screen->menuRow(QStringLiteral("登录设备"))->click();
    QTRY_VERIFY(openOverlay(f.window.get()));
    auto *sheet = qobject_cast<DevicesSheet *>(openOverlay(f.window.get())->content());
    QVERIFY(sheet);
    auto *deactivate = sheet->findChild<QPushButton *>(QStringLiteral("deactivateButton"));
    QVERIFY(deactivate);
    // Two devices but one button: this computer has none, so the button found above belongs to the
    // other one.
    QCOMPARE(sheet->findChildren<QPushButton *>(QStringLiteral("deactivateButton")).size(), 1);
    deactivate->click();
    QTRY_VERIFY(openOverlay(f.window.get())->content() != sheet);
    QVERIFY(clickInOverlay(f.window.get(), QStringLiteral("confirmButton")));
    QTRY_COMPARE(screen->devices().size(), 1);
    QTRY_VERIFY(!openOverlay(f.window.get()));
    // The other provider learns that its session has ended when it next asks the service.
    TestWait::await(other.fetchUser());
    QVERIFY(!other.isLoggedIn()); // its session ended with the device

    // Change the password; the next sign-in takes the new one.
    auto *password = f.push(new ChangePasswordScreen(f.context), QStringLiteral("/profile/password"));
    password->findChild<FormField *>(QStringLiteral("oldPasswordField"))->setText(QStringLiteral("secret123"));
    password->findChild<FormField *>(QStringLiteral("newPasswordField"))->setText(QStringLiteral("newpass456"));
    password->findChild<FormField *>(QStringLiteral("confirmPasswordField"))->setText(QStringLiteral("newpass456"));
    TestWait::await(password->submit());
    QTRY_COMPARE(f.route(), QStringLiteral("/"));
    QVERIFY(!f.auth->isLoggedIn());
    // The old password is tried first and must fail, which shows that the change took effect in
    // the service and not just on the screen.
    TestWait::await(f.auth->login(name, QStringLiteral("secret123")));
    QCOMPARE(f.auth->error(), std::optional<QString>(QStringLiteral("用户名或密码错误")));
    TestWait::await(f.auth->login(name, QStringLiteral("newpass456")));
    QVERIFY(f.auth->isLoggedIn());
    // An unknown name would create an account, so being signed in proves little by itself. The
    // flag and the unchanged id show that it is the same account.
    QVERIFY(!f.auth->isNewUser());
    QCOMPARE(f.auth->userId(), userId);

    // Delete the account (no phone bound): its local rows go with it.
    TestWait::await(f.db.cachePersons({Json{{"id", "p-local"}, {"user_id", userId.toStdString()}, {"name", "本地"}, {"is_active", true}}}));
    // A new tab is pushed because the password change ended the session that the earlier one
    // belonged to.
    screen = f.push(new ProfileScreen(f.context), QStringLiteral("/home/profile"));
    screen->menuRow(QStringLiteral("注销账户"))->click();
    QTRY_VERIFY(openOverlay(f.window.get()));
    QVERIFY(clickInOverlay(f.window.get(), QStringLiteral("confirmButton")));
    QTRY_COMPARE(f.route(), QStringLiteral("/"));
    QVERIFY(!f.auth->isLoggedIn());
    QVERIFY(TestWait::await(f.db.getCachedPersons(userId)).empty());
    // The same name and password now give a new user with a different id, so the service really
    // dropped the old account.
    TestWait::await(f.auth->login(name, QStringLiteral("newpass456")));
    QVERIFY(f.auth->isNewUser());
    QVERIFY(f.auth->userId() != userId);
}

#else

// Without the service the test is reported as skipped rather than failed.
void TestProfileServerFlow::wholeTab()
{
    QSKIP("tallymere-server is not built");
}

#endif

QTEST_MAIN(TestProfileServerFlow)
#include "tst_profile_server_flow.moc"
