#pragma once

// What every screen test needs (header only; for tests linking the app
// library): in-memory platform doubles, a small application context over a
// real local database in a temporary folder with every client aimed at a
// loopback service (scripted or the reference server), and a shown window
// with a page stack to push screens on.
//
// The account the services send is either `account` (a FixedTokenSource:
// signIn() / account.clear()) or, with Account::SignIn, the context's own
// AuthProvider (tests sign in through context.auth()).
//
// Delays, timers and fades go through the manual clock while the fixture
// lives: animations end at once and a test moves time on with
// Clock::advanceForTesting. Teardown waits for the work screens started
// without waiting (startDetached) before the context goes.

#include "test_platform.h"

#include "context/app_context.h"
#include "controls/modal_overlay.h"
#include "controls/page_stack.h"
#include "screens/tallymere_app.h"
#include "services/detached_tasks.h"
#include "services/fixed_token_source.h"
#include "services/local_database.h"
#include "services/service_settings.h"
#include "utils/clock_timer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace ScreenTest {

// The top modal overlay still open under `root`, or null.
inline ModalOverlay *openOverlay(QWidget *root)
{
    ModalOverlay *open = nullptr;
    for (ModalOverlay *o : root->findChildren<ModalOverlay *>()) {
        if (!o->isFinished())
            open = o;
    }
    return open;
}

// Clicks the enabled button named `name` in the top open overlay.
inline bool clickInOverlay(QWidget *root, const QString &name)
{
    ModalOverlay *overlay = openOverlay(root);
    if (!overlay)
        return false;
    auto *button = overlay->content()->findChild<QAbstractButton *>(name);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

// Where look-at-it shots of `area` go: $TALLYMERE_SHOTS_DIR, else
// <build>/shots, then /<area>.
inline QString shotsDir(const QString &area)
{
    QString dir = qEnvironmentVariable("TALLYMERE_SHOTS_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TALLYMERE_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/shots");
    dir += QLatin1Char('/') + area;
    QDir().mkpath(dir);
    return dir;
}

// Grabs `widget` into <shotsDir(area)>/<name>.png once pending layout ran.
inline bool saveShot(QWidget *widget, const QString &area, const QString &name)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    if (widget->layout())
        widget->layout()->activate();
    return widget->grab().save(shotsDir(area) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

struct ScreenFixture {
    enum class Account { Fixed, SignIn };

    TestPlatform platform;
    QTemporaryDir dir;
    FixedTokenSource account;
    AppContext context;
    LocalDatabase &db = context.database();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PageStack *stack = nullptr;

    // `routes` builds the pages of pushNamed (none: only push()).
    ScreenFixture(const QString &baseUrl, Account mode, QSize size, PageStack::RouteFactory routes = {})
        : context(AppContext::Options{.databaseFolder = dir.path(),
                                      .baseUrl = baseUrl,
                                      .tokens = mode == Account::Fixed ? &account : nullptr})
    {
        TallymereApp::applySettings(*qApp);
        ServiceSettings::overrideBaseUrl(baseUrl);
        Clock::setManualForTesting(true);
        window->resize(size);
        stack = new PageStack(std::move(routes), window.get());
        stack->setGeometry(window->rect());
        window->show();
        QTest::qWaitForWindowExposed(window.get());
    }

    ~ScreenFixture()
    {
        window.reset();
        // Work the screens started without waiting (reloads after a close,
        // searches, loads after the first frame) ends against the still
        // running service before the context goes.
        if (!QTest::qWaitFor([] { return detachedRunning() == 0; }, 10000))
            qWarning("screen fixture: %d started tasks still running at teardown", detachedRunning());
        Clock::setManualForTesting(false);
        ServiceSettings::overrideBaseUrl(QString());
    }

    ScreenFixture(const ScreenFixture &) = delete;
    ScreenFixture &operator=(const ScreenFixture &) = delete;

    // Signs `account` in (Account::Fixed). The account has been through the
    // onboarding guide, so a main screen does not open the guide centre over
    // the screens under test (the guide's own tests clear this).
    void signIn(const QString &token = QStringLiteral("tok"), const QString &userId = QStringLiteral("u1"))
    {
        account.setToken(token);
        account.setUserId(userId);
        platform.preferences.setBool(QStringLiteral("onboarding_done_") + userId, true);
    }

    template<typename W>
    W *push(W *page, const QString &route = QStringLiteral("/page"))
    {
        stack->push(page, route);
        QCoreApplication::processEvents();
        return page;
    }

    QString route() const { return stack->currentRoute(); }
};

} // namespace ScreenTest
