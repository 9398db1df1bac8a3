// The login screen driven as a user would, against the reference service on
// loopback: validation on submit, the account method with automatic
// registration and a wrong password, the phone method with the debug code
// and the countdown, remembering the password, and the way to "/home".

#include "server_process.h"
#include "utils/clock_timer.h"
#include "test_platform.h"
#include "test_wait.h"

#include "services/detached_tasks.h"

#include "context/app_context.h"
#include "controls/app_toast.h"
#include "controls/async_submit_button.h"
#include "controls/form_field.h"
#include "controls/page_stack.h"
#include "controls/segmented_selector.h"
#include "providers/auth_provider.h"
#include "screens/auth_guard.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
#include "screens/tallymere_app.h"
#include "services/service_settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Drives the login page inside a complete TallymereApp, with typed keys and mouse clicks, while a
// service process answers its requests. The process is started once and serves every test, so
// accounts made by one test can still exist in the next; the platform, folder, context and app are
// built anew in init and torn down in cleanup. Time stands still unless a test advances Clock, so
// a test first waits for the event that starts a pause and then moves the clock. Messages shown by
// the app are collected in a list which the tests search or count.
class TestLoginScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void validationOnSubmitOnly_data();
    void validationOnSubmitOnly();
    void accountRegistersAndOpensHome();
    void wrongPasswordShowsErrorAndStays();
    void phoneCodeCountdownAndLogin();
    void codeButtonChecksOnlyTheLength();
    void rememberPassword();

private:
    // Looked up afresh on each call because the page stack replaces its pages. It is null when
    // another kind of page is on top, so QVERIFY(login()) also checks which page is showing.
    LoginScreen *login() const { return qobject_cast<LoginScreen *>(m_app->pageStack()->currentPage()); }
    // Must be called while the login screen is the current page, since the result of login() is
    // used unchecked.
    FormField *field(const char *name) const { return login()->findChild<FormField *>(QLatin1String(name)); }
    void type(const char *name, const QString &text);
    void click(const char *name);
    QStringList &toasts() { return m_toasts; }

    ServerProcess m_server;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppContext> m_context;
    // Borrowed from m_context, so it is cleared before the context is destroyed and set again by
    // the next init.
    AuthProvider *m_auth = nullptr;
    // Built on a reference to the context and declared after it, so it is destroyed first even
    // without cleanup.
    std::unique_ptr<TallymereApp> m_app;
    // Keeps repeats in order of arrival, so a test can count how often a message was shown.
    QStringList m_toasts;
};

void TestLoginScreen::initTestCase()
{
    // If this fails, Qt Test skips the test functions, as none of them could reach the service.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void TestLoginScreen::init()
{
    m_platform = std::make_unique<TestPlatform>();
    // The pauses of the screen (before a message, after a success, the
    // code countdown) wait for Clock::advanceForTesting.
    Clock::setManualForTesting(true);
    ServiceSettings::overrideBaseUrl(m_server.baseUrl());
    m_dir = std::make_unique<QTemporaryDir>();
    m_context = std::make_unique<AppContext>(AppContext::Options{m_dir->path(), m_server.baseUrl(), nullptr, nullptr});
    m_auth = &m_context->auth();
    // Awaited before the app is built, so the sign-in is already known to be absent and the app
    // opens on the login page.
    TestWait::await(m_auth->loadToken());

    m_app = std::make_unique<TallymereApp>(*m_context);
    m_app->resize(1024, 768);
    m_app->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_app.get()));
    QVERIFY(login());
    // The test object outlives each test, so messages left from the previous one are dropped
    // before the new host is connected.
    m_toasts.clear();
    connect(AppToastHost::of(m_app.get()), &AppToastHost::messageShown, this,
            [this](const QString &text) { m_toasts << text; });
}

// A timeout here gives a warning and does not return, so the rest of the teardown still happens
// and the next test gets its own objects.
void TestLoginScreen::cleanup()
{
    // Work the screens started (the first sync after signing in) holds the
    // context's services: let it end before the context goes.
    if (!QTest::qWaitFor([] { return detachedRunning() == 0; }, 10000))
        qWarning("login screen test: %d started tasks still running at teardown", detachedRunning());
    // The reverse of the order in init: the app refers to the context, and the context uses the
    // folder.
    m_app.reset();
    m_auth = nullptr;
    m_context.reset();
    m_dir.reset();
    m_platform.reset();
    ServiceSettings::overrideBaseUrl({});
    // Manual time is a setting of the Clock class, not of an object, so it would otherwise stay on
    // after the test.
    Clock::setManualForTesting(false);
}

// Replaces the content by key events, so the text passes through the line edit as a user's typing
// does. An empty text leaves the field cleared.
void TestLoginScreen::type(const char *name, const QString &text)
{
    QLineEdit *edit = field(name)->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
}

void TestLoginScreen::click(const char *name)
{
    auto *button = login()->findChild<QPushButton *>(QLatin1String(name));
    // A missing button is reported by its name. The macro returns from this helper alone, so the
    // calling test carries on after the failure.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestLoginScreen::validationOnSubmitOnly_data()
{
    // 0 is the account method and 1 the phone method. An empty error cell means that the field
    // must show no error.
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("firstError");
    QTest::addColumn<QString>("secondError");

    // One submit reports both fields; the check does not stop at the first error.
    QTest::newRow("short name, empty password") << 0 << "ab" << "" << "用户名至少 3 位" << "请输入密码";
    // Both cells sit at the edge: three characters are just enough for the name, five are one too
    // few for the password.
    QTest::newRow("short password") << 0 << "abc" << "12345" << "" << "密码至少 6 位";
    // Five blanks give the message for a short password, not the one for an empty password, so the
    // password is not trimmed before the check.
    QTest::newRow("blanks count for the name, not for errors") << 0 << "  " << "     " << "用户名至少 3 位" << "密码至少 6 位";
    // Eleven digits are long enough, so it is the leading 2 that is refused. The six-digit code
    // passes and shows no error.
    QTest::newRow("phone starting with 2") << 1 << "21234567890" << "123456" << "请输入 11 位手机号" << "";
    QTest::newRow("short phone, short code") << 1 << "1381234" << "12345" << "请输入 11 位手机号" << "请输入 6 位验证码";
}

void TestLoginScreen::validationOnSubmitOnly()
{
    QFETCH(int, method);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, firstError);
    QFETCH(QString, secondError);
    const bool account = method == 0;
    if (!account)
        QTest::mouseClick(login()->findChild<SegmentedSelector *>(), Qt::LeftButton, {},
                          login()->findChild<SegmentedSelector *>()->partRect(1).center());
    // Confirms both the starting method, for rows that click nothing, and the effect of clicking
    // the second part of the selector.
    QCOMPARE(login()->method(), method);
    const char *firstName = account ? "usernameField" : "phoneField";
    const char *secondName = account ? "passwordField" : "codeField";
    type(firstName, first);
    type(secondName, second);
    // Nothing is checked while typing.
    QCOMPARE(field(firstName)->error(), QString());
    QCOMPARE(field(secondName)->error(), QString());

    click(account ? "accountSubmit" : "phoneSubmit");
    QCOMPARE(field(firstName)->error(), firstError);
    QCOMPARE(field(secondName)->error(), secondError);
    // No request went out: the button never got busy, no message, still on
    // the login screen.
    QVERIFY(!login()->findChild<AsyncSubmitButton *>(account ? "accountSubmit" : "phoneSubmit")->isBusy());
    // Gives queued work a chance to run; without it the checks for no message and no sign-in could
    // pass too early.
    TestWait::settle();
    QVERIFY(m_toasts.isEmpty());
    QVERIFY(!m_auth->isLoggedIn());
    QVERIFY(login());
    // Editing a field takes its message away.
    QTest::keyClick(field(firstName)->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(field(firstName)->error(), QString());
}

void TestLoginScreen::accountRegistersAndOpensHome()
{
    type("usernameField", QStringLiteral("shell_new_user"));
    type("passwordField", QStringLiteral("secret123"));
    click("accountSubmit");

    // The answer comes from another process, hence a limit longer than the macro's default of five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(m_auth->isLoggedIn(), 10000);
    QVERIFY(m_auth->isNewUser());
    QTRY_VERIFY(m_toasts.contains(QStringLiteral("注册成功，已自动登录")));
    // Half a second later the main screen replaces the login screen.
    QVERIFY(login());
    // Moved only after the message has been seen and the login page found still in place.
    // Advancing earlier could miss a pause that had not begun.
    Clock::advanceForTesting(LoginScreen::kSuccessDelayMs);
    // The list holds one route, so the login page was replaced and does not lie beneath the main
    // screen.
    QTRY_COMPARE(m_app->pageStack()->routes(), QStringList{QStringLiteral("/home")});
    auto *guard = qobject_cast<AuthGuard *>(m_app->pageStack()->currentPage());
    QVERIFY(guard);
    QVERIFY(qobject_cast<MainScreen *>(guard->findChild<MainScreen *>()));
    QTRY_VERIFY(guard->findChild<MainScreen *>()->isVisible());

    // Signing out sends the guard back to the login screen, once.
    TestWait::await(m_auth->logout());
    QTRY_COMPARE(m_app->pageStack()->routes(), QStringList{QStringLiteral("/")});
    QVERIFY(login());
}

void TestLoginScreen::wrongPasswordShowsErrorAndStays()
{
    // A separate provider creates the account at the service, while the one behind the screen
    // stays signed out. The name must already exist, because an unknown name would be registered
    // with the wrong password instead of being refused.
    AuthProvider other;
    TestWait::await(other.login(QStringLiteral("shell_known_user"), QStringLiteral("right-password")));
    QVERIFY(other.isLoggedIn());
    TestWait::await(other.logout());
    m_auth->setError();

    type("usernameField", QStringLiteral("shell_known_user"));
    type("passwordField", QStringLiteral("wrong-password"));
    auto *submit = login()->findChild<AsyncSubmitButton *>(QStringLiteral("accountSubmit"));
    click("accountSubmit");
    // Checked directly after the click: the button has to be busy before any answer can arrive.
    QVERIFY(submit->isBusy());
    // The service's answer is in (the button is free again) ...
    QTRY_VERIFY_WITH_TIMEOUT(!submit->isBusy(), 10000);
    QVERIFY(m_auth->error().has_value());
    // ... and the message waits for the pause to run out.
    Clock::advanceForTesting(LoginScreen::kErrorPauseMs - 1);
    // One millisecond short of the pause: pending events are handled so that a message shown too
    // early would be caught.
    TestWait::settle();
    QVERIFY(!m_toasts.contains(QStringLiteral("用户名或密码错误")));
    Clock::advanceForTesting(1);
    QTRY_VERIFY(m_toasts.contains(QStringLiteral("用户名或密码错误")));
    // Reads the message now on display, so this comes before the clock moves on.
    QCOMPARE(AppToastHost::of(m_app.get())->current().background, QColor(0xE5, 0x39, 0x35));
    QVERIFY(!m_auth->isLoggedIn());
    // Longer than the delay after a success: the screen stays.
    Clock::advanceForTesting(LoginScreen::kSuccessDelayMs);
    TestWait::settle();
    QCOMPARE(m_app->pageStack()->routes(), QStringList{QStringLiteral("/")});
    QVERIFY(!login()->findChild<AsyncSubmitButton *>(QStringLiteral("accountSubmit"))->isBusy());
}

void TestLoginScreen::phoneCodeCountdownAndLogin()
{
    login()->setMethod(LoginScreen::Phone);
    auto *codeButton = login()->findChild<QPushButton *>(QStringLiteral("codeButton"));
    auto *note = login()->findChild<QWidget *>(QStringLiteral("debugCodeNote"));
    QVERIFY(codeButton && note);
    QCOMPARE(codeButton->text(), QStringLiteral("获取验证码"));
    QVERIFY(!note->isVisible());

    type("phoneField", QStringLiteral("13800138000"));
    QTest::mouseClick(codeButton, Qt::LeftButton);
    // A second press while the first request runs sends nothing.
    QVERIFY(login()->isSendingCode());
    // Qt does not deliver mouse clicks to a disabled widget, so the second press below has no
    // effect.
    QVERIFY(!codeButton->isEnabled());
    QTest::mouseClick(codeButton, Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(login()->debugCode().has_value(), 10000);
    const QString code = *login()->debugCode();
    QCOMPARE(code.size(), 6);
    QVERIFY(note->isVisible());
    QCOMPARE(login()->findChild<QLabel *>(QStringLiteral("debugCodeText"))->text(),
             QStringLiteral("调试验证码：") + code);
    QVERIFY(m_toasts.contains(QStringLiteral("验证码已发送")));
    // One message for two presses shows that the second started no request of its own.
    QCOMPARE(m_toasts.count(QStringLiteral("验证码已发送")), 1);
    QCOMPARE(login()->countdown(), 60);
    QCOMPARE(codeButton->text(), QStringLiteral("60 s"));
    QVERIFY(!codeButton->isEnabled());
    // 999 ms leave the text at 60 and one more completes the second, so the count falls on full
    // seconds and not on the first advance.
    Clock::advanceForTesting(999);
    QCOMPARE(codeButton->text(), QStringLiteral("60 s"));
    Clock::advanceForTesting(1);
    QCOMPARE(codeButton->text(), QStringLiteral("59 s"));
    QVERIFY(!codeButton->isEnabled());

    type("codeField", code);
    click("phoneSubmit");
    QTRY_VERIFY_WITH_TIMEOUT(m_auth->isLoggedIn(), 10000);
    // Either message will do: which one appears depends on whether the service already knows this
    // number.
    QTRY_VERIFY(m_toasts.contains(QStringLiteral("注册成功，已自动登录"))
                || m_toasts.contains(QStringLiteral("登录成功")));
    // The main screen comes once the delay after the message has run out.
    Clock::advanceForTesting(LoginScreen::kSuccessDelayMs - 1);
    TestWait::settle();
    QCOMPARE(m_app->pageStack()->routes(), QStringList{QStringLiteral("/")});
    Clock::advanceForTesting(1);
    QTRY_COMPARE(m_app->pageStack()->routes(), QStringList{QStringLiteral("/home")});
}

void TestLoginScreen::codeButtonChecksOnlyTheLength()
{
    login()->setMethod(LoginScreen::Phone);
    auto *codeButton = login()->findChild<QPushButton *>(QStringLiteral("codeButton"));
    type("phoneField", QStringLiteral("1380013"));
    QTest::mouseClick(codeButton, Qt::LeftButton);
    // The whole list is compared, so the short number must give exactly this one message and
    // nothing else.
    QCOMPARE(m_toasts, QStringList{QStringLiteral("请输入 11 位手机号")});
    QVERIFY(!login()->isSendingCode());
    QCOMPARE(login()->countdown(), 0);

    // 11 digits starting with 2: the form refuses it, the code button asks.
    type("phoneField", QStringLiteral("21234567890"));
    QTest::mouseClick(codeButton, Qt::LeftButton);
    QVERIFY(login()->isSendingCode());
    // Waits for the request to end, whatever the answer, so that it is not still running when
    // cleanup takes the app down.
    QTRY_VERIFY_WITH_TIMEOUT(!login()->isSendingCode(), 10000);
}

void TestLoginScreen::rememberPassword()
{
    auto *remember = login()->findChild<QCheckBox *>(QStringLiteral("rememberPassword"));
    QVERIFY(remember);
    // With an empty login name ticking saves nothing.
    remember->setChecked(true);
    TestWait::settle();
    QVERIFY(!TestWait::await(m_auth->getRememberedCredentials()).has_value());
    // Needed for the next tick to count: setChecked(true) on a box that is already ticked signals
    // no change.
    remember->setChecked(false);

    // The blanks around the name must be gone from the saved pair, as the comparison below shows.
    type("usernameField", QStringLiteral("  shell_remember  "));
    type("passwordField", QStringLiteral("secret123"));
    remember->setChecked(true);
    // Saving finishes some time after the tick, so each attempt reads the stored pair again.
    QTRY_VERIFY(TestWait::await(m_auth->getRememberedCredentials()).has_value());
    const auto saved = TestWait::await(m_auth->getRememberedCredentials());
    QCOMPARE(saved->username, QStringLiteral("shell_remember"));
    QCOMPARE(saved->password, QStringLiteral("secret123"));

    // A new login screen starts ticked and filled.
    m_app->pageStack()->replaceNamed(QStringLiteral("/"));
    // The box is looked up again because remember points into the replaced screen. The fields are
    // compared without a further wait, so they must be filled by the time the box shows its tick.
    QTRY_COMPARE(login()->findChild<QCheckBox *>(QStringLiteral("rememberPassword"))->isChecked(), true);
    QCOMPARE(field("usernameField")->text(), QStringLiteral("shell_remember"));
    QCOMPARE(field("passwordField")->text(), QStringLiteral("secret123"));
    QVERIFY(field("passwordField")->isPasswordHidden());

    // Unticking forgets the pair.
    login()->findChild<QCheckBox *>(QStringLiteral("rememberPassword"))->setChecked(false);
    QTRY_VERIFY(!TestWait::await(m_auth->getRememberedCredentials()).has_value());
}

QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
