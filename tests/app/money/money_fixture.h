#pragma once

// Shared pieces of the money screen tests: the screen fixture (a context
// over a real local database, every client aimed at a loopback service, a
// shown window with a page stack), signed in through the context's own
// AuthProvider, with the money screens' look-at-it shots under
// <shots>/money.

#include "screen_fixture.h"
#include "test_wait.h"

#include "config/theme.h"
#include "providers/auth_provider.h"
#include "providers/person_provider.h"
#include "providers/transaction_provider.h"
#include "services/transaction_service.h"
#include "utils/clock.h"

namespace Money {

using ScreenTest::openOverlay;

struct Fixture : ScreenTest::ScreenFixture {
    AppContext &ctx = context;

    explicit Fixture(const QString &baseUrl, QSize size = {900, 760})
        : ScreenFixture(baseUrl, Account::SignIn, size)
    {
    }
    ~Fixture() { Clock::setNowForTesting(std::nullopt); }

    void resize(QSize size)
    {
        window->resize(size);
        stack->setGeometry(window->rect());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

inline bool saveShot(QWidget *widget, const QString &name)
{
    return ScreenTest::saveShot(widget, QStringLiteral("money"), name);
}

} // namespace Money
