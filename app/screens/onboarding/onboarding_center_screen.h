#pragma once

#include "screens/profile/profile_page.h"

#include <QCoroTask>
#include <QList>

class AppContext;
class OnboardingCard;
class QPushButton;

// "操作引导", the guide centre: one card per identity (each starts its
// scenario from the first step and stores the identity for the signed-in
// user) and a card that opens the module screen (its tour starts without
// touching the stored progress). Opened by itself for a user without an
// identity (first run, with "以后再说") and from the profile tab.
class OnboardingCenterScreen : public ProfilePage {
    Q_OBJECT
public:
    OnboardingCenterScreen(AppContext &context, bool firstRun, QWidget *parent = nullptr);

    // Pushes the centre over `context`'s page stack and waits until it
    // closes (a choice, "以后再说" or back).
    static QCoro::Task<void> open(QWidget *context, AppContext &app, bool firstRun);
    // Lets the profile tab open the centre (its "操作引导" entry).
    static void install(AppContext &context);

    bool isFirstRun() const { return m_firstRun; }
    const QList<OnboardingCard *> &identityCards() const { return m_identityCards; }
    OnboardingCard *modulesCard() const { return m_modulesCard; }
    // "以后再说", first run only.
    QPushButton *laterButton() const { return m_later; }

    void chooseIdentity(const QString &identity);
    QCoro::Task<void> chooseModule();

private:
    AppContext &m_context;
    bool m_firstRun;
    QList<OnboardingCard *> m_identityCards;
    OnboardingCard *m_modulesCard;
    QPushButton *m_later = nullptr;
};
