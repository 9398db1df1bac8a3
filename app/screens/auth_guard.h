#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AuthProvider;

// Shows its child (the main screen) only while a user is signed in. It
// listens to `auth`:
//  - not initialised yet: a centred busy indicator;
//  - token and user present: the child (built on first need);
//  - otherwise: a busy indicator, and once per guard, after the current
//    frame, the page stack is reset to the login route "/" (so Back cannot
//    return to a guarded page).
class AuthGuard : public QWidget {
    Q_OBJECT
public:
    using ChildBuilder = std::function<QWidget *()>;

    AuthGuard(AuthProvider &auth, ChildBuilder child, QWidget *parent = nullptr);

    // The child while it is shown, else null.
    QWidget *child() const { return m_child; }
    bool redirectScheduled() const { return m_redirectScheduled; }

    // The route the guard sends a signed-out user to.
    static QString loginRoute() { return QStringLiteral("/"); }

private:
    void decide();
    void showBusy();
    void redirect();

    AuthProvider &m_auth;
    ChildBuilder m_build;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_busy;
    bool m_redirectScheduled = false;
};
