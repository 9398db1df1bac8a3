#include "screens/auth_guard.h"

#include "controls/busy_indicator.h"
#include "controls/error_boundary.h"
#include "controls/page_stack.h"
#include "providers/auth_provider.h"

#include <QTimer>
#include <QVBoxLayout>

AuthGuard::AuthGuard(AuthProvider &auth, ChildBuilder child, QWidget *parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_build(std::move(child))
{
    setObjectName(QStringLiteral("authGuard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_auth, &AuthProvider::changed, this, &AuthGuard::decide);
    decide();
}

void AuthGuard::decide()
{
    const AuthProvider &auth = m_auth;
    if (auth.isInitialized() && auth.isLoggedIn()) {
        if (m_child)
            return;
        if (m_busy)
            delete m_busy;
        // The child is built in its own boundary: a failing main screen shows
        // the error screen, not a broken window.
        m_child = new ErrorBoundary(m_build, this);
        layout()->addWidget(m_child);
        return;
    }
    showBusy();
    if (auth.isInitialized() && !m_redirectScheduled) {
        m_redirectScheduled = true;
        QTimer::singleShot(0, this, &AuthGuard::redirect);
    }
}

void AuthGuard::showBusy()
{
    if (m_child) {
        // Signed out: the main screen goes (stopping what it runs).
        delete m_child;
    }
    if (m_busy)
        return;
    m_busy = new CenteredBusyPage(this);
    layout()->addWidget(m_busy);
}

void AuthGuard::redirect()
{
    PageStack *stack = PageStack::of(this);
    if (!stack || !stack->holds(this))
        return;
    stack->resetTo(loginRoute());
}
