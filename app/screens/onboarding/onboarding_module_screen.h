#pragma once

#include "screens/profile/profile_page.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

class OnboardingCard;

// "分模块了解": one card per module of the single-module tours; a click
// closes the screen and hands back the module's id.
class OnboardingModuleScreen : public ProfilePage {
    Q_OBJECT
public:
    using Result = std::optional<QString>;

    explicit OnboardingModuleScreen(QWidget *parent = nullptr);

    // Pushes the screen over `context`'s page stack and waits for it: the
    // chosen module's id, or none when the user went back.
    static QCoro::Task<Result> pick(QWidget *context);

    const QList<OnboardingCard *> &cards() const { return m_cards; }
    void choose(const QString &moduleId);
    std::shared_ptr<Result> resultSlot() const { return m_result; }

private:
    QList<OnboardingCard *> m_cards;
    std::shared_ptr<Result> m_result;
};
