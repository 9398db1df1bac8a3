#include "config/app_providers.h"

#include "providers/auth_provider.h"

#include <QPointer>

namespace AppProviders {

namespace {
QPointer<AuthProvider> &authSlot()
{
    static QPointer<AuthProvider> slot;
    return slot;
}
} // namespace

AuthProvider &auth()
{
    AuthProvider *published = authSlot().data();
    Q_ASSERT_X(published, "AppProviders::auth", "no AuthProvider has been published");
    return *published;
}

AuthProvider *authIfPublished()
{
    return authSlot().data();
}

void publishAuth(AuthProvider *auth)
{
    authSlot() = auth;
}

} // namespace AppProviders
