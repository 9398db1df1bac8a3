// AuthGuard and the routes of TallymereApp: a guarded route shows a busy
// indicator until the sign-in is known, and a signed-out user is sent to
// the login screen exactly once. The start-up sequence shows a restored
// sign-in's screens before the service has answered.

#include "scripted_http_server.h"
#include "test_platform.h"
#include "test_wait.h"

#include "main.h"

#include "context/app_context.h"
#include "controls/busy_indicator.h"
#include "controls/overlay_layer.h"
#include "controls/page_stack.h"
#include "providers/auth_provider.h"
#include "screens/auth_guard.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
#include "screens/tallymere_app.h"
#include "services/detached_tasks.h"
#include "services/service_settings.h"

#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

class TestAuthGuard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void busyUntilInitialised();
    void redirectsExactlyOnce_data();
    void redirectsExactlyOnce();
    void signOutWhilePagesAreAboveTheGuard();
    void appStartsOnLoginWhenSignedOut();
    void startShowsARestoredSignInBeforeTheServiceAnswers_data();
    void startShowsARestoredSignInBeforeTheServiceAnswers();

private:
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppContext> m_context;
    AuthProvider *m_auth = nullptr;
};

void TestAuthGuard::init()
{
    m_platform = std::make_unique<TestPlatform>();
    // Nothing answers here: a signed-out start sends no request anyway.
    ServiceSettings::overrideBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    m_dir = std::make_unique<QTemporaryDir>();
    m_context = std::make_unique<AppContext>(AppContext::Options{m_dir->path(), {}, nullptr, nullptr});
    m_auth = &m_context->auth();
}

void TestAuthGuard::cleanup()
{
    m_auth = nullptr;
    m_context.reset();
    m_dir.reset();
    m_platform.reset();
    ServiceSettings::overrideBaseUrl({});
}

void TestAuthGuard::busyUntilInitialised()
{
    QWidget window;
    int logins = 0;
    auto *stack = new PageStack([&](const QString &name) -> QWidget * {
        if (name == QLatin1String("/")) {
            ++logins;
            return new QLabel(QStringLiteral("login"));
        }
        return new AuthGuard(*m_auth, [] { return new QLabel(QStringLiteral("main")); });
    }, &window);
    window.resize(400, 300);
    stack->resize(400, 300);
    window.show();

    stack->pushNamed(QStringLiteral("/home"));
    auto *guard = qobject_cast<AuthGuard *>(stack->currentPage());
    QVERIFY(guard);
    QVERIFY(guard->findChild<BusyIndicator *>());
    QVERIFY(!guard->child());
    TestWait::settle(); // a redirect would be queued for the next pass
    QCOMPARE(logins, 0);
    QVERIFY(!guard->redirectScheduled());
    QCOMPARE(stack->currentRoute(), QStringLiteral("/home"));
}

void TestAuthGuard::redirectsExactlyOnce_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("/home") << QStringLiteral("/home");
    QTest::newRow("any other name") << QStringLiteral("/persons/42");
}

void TestAuthGuard::redirectsExactlyOnce()
{
    QFETCH(QString, route);
    TestWait::await(m_auth->loadToken());
    QVERIFY(m_auth->isInitialized());
    QVERIFY(!m_auth->isLoggedIn());

    QWidget window;
    int logins = 0;
    int guardedBuilt = 0;
    auto *stack = new PageStack([&](const QString &name) -> QWidget * {
        if (name == QLatin1String("/")) {
            ++logins;
            return new QLabel(QStringLiteral("login"));
        }
        return new AuthGuard(*m_auth, [&] { ++guardedBuilt; return new QLabel(QStringLiteral("main")); });
    }, &window);
    window.resize(400, 300);
    stack->resize(400, 300);
    window.show();

    stack->pushNamed(route);
    auto *guard = qobject_cast<AuthGuard *>(stack->currentPage());
    QVERIFY(guard);
    // Busy for this frame; the redirect waits for the next.
    QVERIFY(guard->findChild<BusyIndicator *>());
    QVERIFY(guard->redirectScheduled());
    QCOMPARE(logins, 0);
    // More notifications before it runs schedule nothing more.
    emit m_auth->changed();
    emit m_auth->changed();
    m_auth->setError();

    QTRY_COMPARE(logins, 1);
    TestWait::settle();
    QCOMPARE(logins, 1);
    QCOMPARE(stack->routes(), QStringList{QStringLiteral("/")});
    QCOMPARE(guardedBuilt, 0);
}

void TestAuthGuard::signOutWhilePagesAreAboveTheGuard()
{
    // A guard already redirecting with other pages above it: the stack is
    // reset to the login route, so going back cannot reach a guarded page.
    TestWait::await(m_auth->loadToken());
    QWidget window;
    int logins = 0;
    auto *stack = new PageStack([&](const QString &name) -> QWidget * {
        if (name == QLatin1String("/")) {
            ++logins;
            return new QLabel(QStringLiteral("login"));
        }
        if (name == QLatin1String("/home"))
            return new AuthGuard(*m_auth, [] { return new QLabel(QStringLiteral("main")); });
        return new QLabel(name);
    }, &window);
    window.show();
    stack->pushNamed(QStringLiteral("/home"));
    stack->pushNamed(QStringLiteral("/edit"));
    QTRY_COMPARE(logins, 1);
    QCOMPARE(stack->routes(), QStringList{QStringLiteral("/")});
    QVERIFY(!stack->canPop());
}

void TestAuthGuard::appStartsOnLoginWhenSignedOut()
{
    TestWait::await(m_auth->loadToken());
    QCOMPARE(TallymereApp::initialRoute(*m_context), QStringLiteral("/"));
    TallymereApp app(*m_context);
    app.resize(1024, 768);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QCOMPARE(app.pageStack()->routes(), QStringList{QStringLiteral("/")});
    QVERIFY(qobject_cast<LoginScreen *>(app.pageStack()->currentPage()));
    // The page stack fills the window; the empty overlay layers are hidden.
    QCOMPARE(app.pageStack()->size(), app.size());
    QVERIFY(!app.updateBannerLayer()->isVisible());
    QVERIFY(!app.guideLayer()->isVisible());

    // Any other route name is the guarded main screen: back to "/" at once.
    app.pageStack()->pushNamed(QStringLiteral("/home"));
    QVERIFY(qobject_cast<AuthGuard *>(app.pageStack()->currentPage()));
    QTRY_COMPARE(app.pageStack()->routes(), QStringList{QStringLiteral("/")});
    QVERIFY(qobject_cast<LoginScreen *>(app.pageStack()->currentPage()));

    // Something put into a layer shows above the pages.
    auto *banner = new QLabel(QStringLiteral("banner"));
    app.updateBannerLayer()->setContent(banner);
    QTRY_VERIFY(app.updateBannerLayer()->isVisible());
    QCOMPARE(banner->size(), app.size());
}

void TestAuthGuard::startShowsARestoredSignInBeforeTheServiceAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("signedInAfter");
    QTest::newRow("confirmed") << 200 << true;
    QTest::newRow("refused") << 401 << false;
}

void TestAuthGuard::startShowsARestoredSignInBeforeTheServiceAnswers()
{
    QFETCH(int, status);
    QFETCH(bool, signedInAfter);
    // The service answers the user record only after a long while.
    constexpr int kSlowMs = 5000;
    ScriptedHttpServer server;
    const Json fresh = {{"id", 7}, {"username", "alice"}, {"bio", "新签名"}};
    server.on("GET", QStringLiteral("/auth/me"),
              status == 200 ? ScriptedHttpServer::json(200, fresh, kSlowMs)
                            : ScriptedHttpServer::json(401, {{"detail", "expired"}}, kSlowMs));
    server.on("POST", QStringLiteral("/auth/devices/register"),
              ScriptedHttpServer::json(200, {{"id", "dev-7"}, {"is_active", true}}));
    ServiceSettings::overrideBaseUrl(server.baseUrl());
    m_platform->credentials.secrets.insert(QStringLiteral("auth_token"), QStringLiteral("tok-stored"));
    m_platform->preferences.setString(QStringLiteral("auth_user"), QStringLiteral(R"({"id":7,"username":"alice"})"));
    m_platform->preferences.setBool(QStringLiteral("onboarding_done_7"), true);
    AppContext context(AppContext::Options{.databaseFolder = m_dir->path(), .baseUrl = server.baseUrl()});

    QMainWindow window;
    window.resize(1024, 768);
    window.show();
    auto starting = runStartup(&context, &window);
    TestWait::await(std::move(starting), kSlowMs * 2 / 3);
    auto *app = qobject_cast<TallymereApp *>(window.centralWidget());
    QVERIFY(app);
    QCOMPARE(app->pageStack()->routes(), QStringList{QStringLiteral("/home")});
    QTRY_VERIFY_WITH_TIMEOUT(app->findChild<MainScreen *>(), kSlowMs / 4);
    // Shown from what this computer kept; the service has been asked and
    // has not answered yet.
    QCOMPARE(context.auth().user()->value("bio", Json()), Json());
    QTRY_COMPARE_WITH_TIMEOUT(server.count("GET", QStringLiteral("/auth/me")), 1, kSlowMs / 4);
    QCOMPARE(context.auth().user()->value("bio", Json()), Json());

    if (signedInAfter) {
        QTRY_COMPARE_WITH_TIMEOUT(context.auth().user()->value("bio", Json()), Json("新签名"), 2 * kSlowMs);
        QTRY_COMPARE(context.auth().currentDeviceId(), std::optional<QString>(QStringLiteral("dev-7")));
        QCOMPARE(app->pageStack()->routes(), QStringList{QStringLiteral("/home")});
    } else {
        // A refused token signs out: the login screen takes the place.
        QTRY_COMPARE_WITH_TIMEOUT(app->pageStack()->routes(), QStringList{QStringLiteral("/")}, 2 * kSlowMs);
        QVERIFY(!context.auth().isLoggedIn());
    }
    delete window.takeCentralWidget();
    // The sync and the token refresh started without waiting end before the
    // context goes.
    QTRY_COMPARE_WITH_TIMEOUT(detachedRunning(), 0, 10000);
}

QTEST_MAIN(TestAuthGuard)
#include "tst_auth_guard.moc"
