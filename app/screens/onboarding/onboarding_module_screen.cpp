/*
 * Shows one card per module and returns the chosen id to the coroutine that opened the page.
 * choose() writes the id into a shared slot and leaves; pick() waits for the page to close and
 * then reads that slot.
 */
#include "screens/onboarding/onboarding_module_screen.h"

#include "config/theme.h"
#include "controls/page_stack.h"
#include "screens/onboarding/onboarding_card.h"
#include "utils/onboarding_modules.h"

#include <QLabel>
#include <QVBoxLayout>

OnboardingModuleScreen::OnboardingModuleScreen(QWidget *parent)
    : ProfilePage(QStringLiteral("分模块了解"), parent)
    , m_result(std::make_shared<Result>())
{
    setObjectName(QStringLiteral("onboardingModuleScreen"));
    auto *line = new QLabel(QStringLiteral("挑一个单独看，随时可重看"));
    line->setObjectName(QStringLiteral("moduleIntro"));
    line->setFont(Theme::font(Theme::kFontBody));
    Theme::setTextRole(line, Theme::TextRole::Secondary);
    column()->addWidget(line);
    for (const OnboardingModule &module : OnboardingModules::modules()) {
        auto *card = new OnboardingCard(module.icon, module.title, module.subtitle, false);
        card->setObjectName(QStringLiteral("moduleCard_") + module.id);
        const QString id = module.id;
        connect(card, &OnboardingCard::clicked, this, [this, id] { choose(id); });
        m_cards << card;
        column()->addWidget(card);
    }
    column()->addStretch(1);
}

void OnboardingModuleScreen::choose(const QString &moduleId)
{
    *m_result = moduleId;
    // The slot is filled before leaving, because closing the page is what lets pick() go on and
    // read it.
    leave();
}

QCoro::Task<OnboardingModuleScreen::Result> OnboardingModuleScreen::pick(QWidget *context)
{
    PageStack *stack = PageStack::of(context);
    if (!stack)
        co_return std::nullopt;
    auto *screen = new OnboardingModuleScreen;
    // Taken before the wait, since the page may be gone when the coroutine resumes; the shared
    // pointer keeps the result alive without it. Closing the page without a choice leaves the slot
    // empty, the same answer as when there is no page stack.
    const std::shared_ptr<Result> slot = screen->resultSlot();
    co_await stack->pushAndWait(screen, QStringLiteral("/onboarding/modules"));
    co_return *slot;
}
