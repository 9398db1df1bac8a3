#pragma once

// Shared pieces of the profile tests: in-memory platform doubles, a real
// local database in a temporary folder, a published AuthProvider and the
// AuthService aimed at a loopback service (scripted or the reference
// server), and a shown window with a page stack whose routes are plain
// named pages (so a test sees where a flow ended).

#include "scripted_http_server.h"
#include "test_platform.h"
#include "test_wait.h"

#include "config/app_providers.h"
#include "controls/modal_overlay.h"
#include "controls/page_stack.h"
#include "providers/auth_provider.h"
#include "screens/profile/profile_seams.h"
#include "screens/tallymere_app.h"
#include "services/auth_service.h"
#include "services/avatar_cache.h"
#include "services/local_database.h"
#include "services/service_settings.h"
#include "utils/device_info_native.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace Profile {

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

// Clicks the button named `name` in the top open overlay.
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

inline Json user(const char *phone = nullptr)
{
    Json u = {{"id", "u-7"}, {"username", "alice"}, {"nickname", "爱丽丝"}, {"bio", "喜欢记账"}};
    if (phone)
        u["phone"] = phone;
    return u;
}

struct Fixture {
    TestPlatform platform;
    QTemporaryDir dir;
    LocalDatabase db{dir.path()};
    std::unique_ptr<AuthProvider> auth = std::make_unique<AuthProvider>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PageStack *stack = nullptr;

    explicit Fixture(const QString &baseUrl, QSize size = {900, 760})
    {
        TallymereApp::applySettings(*qApp);
        ServiceSettings::overrideBaseUrl(baseUrl);
        AuthService::instance().setBaseUrl(baseUrl);
        AuthService::instance().token.reset();
        AvatarCache::instance().clear();
        DeviceInfoNative::setCachedDisplayName(QString());
        auth->setBaseUrl(baseUrl);
        auth->setLocalDatabase(&db);
        AppProviders::publishAuth(auth.get());
        window->resize(size);
        stack = new PageStack(
            [](const QString &name) {
                auto *page = new QWidget;
                page->setObjectName(QStringLiteral("route:") + name);
                return page;
            },
            window.get());
        stack->setGeometry(window->rect());
        stack->pushNamed(QStringLiteral("/home"));
        window->show();
        QTest::qWaitForWindowExposed(window.get());
    }

    ~Fixture()
    {
        window.reset();
        // Work the screens started without waiting ends before the provider goes.
        QTest::qWait(200);
        AppProviders::publishAuth(nullptr);
        ProfileSeams::openers() = {};
        auth.reset();
        ServiceSettings::overrideBaseUrl(QString());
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

// Where look-at-it shots go: $TALLYMERE_SHOTS_DIR, else <build>/shots/profile.
inline QString shotsDir()
{
    QString dir = qEnvironmentVariable("TALLYMERE_SHOTS_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TALLYMERE_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/shots");
    dir += QStringLiteral("/profile");
    QDir().mkpath(dir);
    return dir;
}

inline bool saveShot(QWidget *widget, const QString &name)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return widget->grab().save(shotsDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace Profile
