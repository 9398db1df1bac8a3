#pragma once

// Shared pieces of the profile tests: the screen fixture signed in through
// the context's AuthProvider, with plain named pages as routes.

#include "scripted_http_server.h"
#include "screen_fixture.h"
#include "test_wait.h"

#include "context/profile_seams.h"
#include "providers/auth_provider.h"
#include "services/auth_service.h"
#include "services/avatar_cache.h"
#include "services/device_info_native.h"

#include <memory>

namespace Profile {

using ScreenTest::clickInOverlay;
using ScreenTest::openOverlay;

inline Json user(const char *phone = nullptr)
{
    Json u = {{"id", "u-7"}, {"username", "alice"}, {"nickname", "爱丽丝"}, {"bio", "喜欢记账"}};
    if (phone)
        u["phone"] = phone;
    return u;
}

// The screen fixture (tests/support/screen_fixture.h) signed in through its
// context's AuthProvider; its routes are plain named pages ("route:<name>"),
// so a test sees where a flow ended, and it starts on "/home".
struct Fixture : ScreenTest::ScreenFixture {
    AuthProvider *auth = &context.auth();

    explicit Fixture(const QString &baseUrl, QSize size = {900, 760})
        : ScreenFixture(baseUrl, Account::SignIn, size, [](const QString &name) {
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("route:") + name);
            return page;
        })
    {
        DeviceInfoNative::setCachedDisplayName(QString());
        stack->pushNamed(QStringLiteral("/home"));
        QCoreApplication::processEvents();
    }
};

// Look-at-it shots under <shots>/profile.
inline bool saveShot(QWidget *widget, const QString &name)
{
    return ScreenTest::saveShot(widget, QStringLiteral("profile"), name);
}

} // namespace Profile
