/*
 * Builds the guide centre page and turns a click into a running guide. An identity card goes
 * straight through chooseIdentity(), while the modules card starts a coroutine that waits for the
 * module page's answer; both end by starting a scenario at step 0 on the onboarding provider and
 * then leaving this page. Of the two, only the identity path writes to the onboarding service.
 * open() puts the page on a stack, and install() makes that reachable from the profile side
 * through a callback.
 */
#include "screens/onboarding/onboarding_center_screen.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_buttons.h"
#include "controls/page_stack.h"
#include "providers/onboarding_provider.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_module_screen.h"
#include "services/fire_and_forget.h"
#include "services/onboarding_service.h"
#include "utils/onboarding_modules.h"
#include "utils/onboarding_scenarios.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

OnboardingCenterScreen::OnboardingCenterScreen(AppContext &context, bool firstRun, QWidget *parent)
    : ProfilePage(QStringLiteral("操作引导"), parent)
    , m_context(context)
    , m_firstRun(firstRun)
{
    setObjectName(QStringLiteral("onboardingCenterScreen"));
    auto *welcome = new QLabel(QStringLiteral("欢迎使用 Tallymere"));
    welcome->setObjectName(QStringLiteral("centerWelcome"));
    welcome->setFont(Theme::font(Theme::kFontDisplay + 2, QFont::Bold));
    Theme::setTextRole(welcome, Theme::TextRole::Primary);
    column()->addWidget(welcome);
    auto *intro = new QLabel(QStringLiteral("先选一个最贴近你的场景，\n我们用一段真实操作带你快速上手。"));
    intro->setObjectName(QStringLiteral("centerIntro"));
    intro->setFont(Theme::font(Theme::kFontBody));
    Theme::setTextRole(intro, Theme::TextRole::Secondary);
    column()->addWidget(intro);
    column()->addSpacing(4);

    for (const OnboardingIdentity &identity : OnboardingModules::identities()) {
        auto *card = new OnboardingCard(identity.icon, identity.title, identity.subtitle, true);
        card->setObjectName(QStringLiteral("identityCard_") + identity.id);
        // The handler runs long after the loop, so it captures its own copy of the id and not the
        // loop's reference.
        const QString id = identity.id;
        connect(card, &OnboardingCard::clicked, this, [this, id] { chooseIdentity(id); });
        m_identityCards << card;
        column()->addWidget(card);
    }

    column()->addSpacing(6);
    auto *section = new QLabel(QStringLiteral("分模块了解"));
    section->setObjectName(QStringLiteral("centerSection"));
    section->setFont(Theme::font(Theme::kFontCaption, QFont::DemiBold));
    Theme::setTextRole(section, Theme::TextRole::Muted);
    column()->addWidget(section);
    m_modulesCard = new OnboardingCard(QStringLiteral("apps"), QStringLiteral("人脉 · 记账 · 日程"),
                                       QStringLiteral("挑一个单独看，随时可重看"), false);
    m_modulesCard->setObjectName(QStringLiteral("modulesCard"));
    connect(m_modulesCard, &OnboardingCard::clicked, this,
            [this] { startDetached(chooseModule(), "guide centre: modules"); });
    column()->addWidget(m_modulesCard);

    // On any other visit m_later stays null, so users of laterButton() must check it.
    if (firstRun) {
        m_later = AppButtons::variant(QStringLiteral("以后再说"), "text", QStringLiteral("centerLater"));
        connect(m_later, &QPushButton::clicked, this, &OnboardingCenterScreen::leave);
        column()->addWidget(m_later, 0, Qt::AlignHCenter);
    }
    column()->addStretch(1);
}

// Without a signed-in user nothing is stored, but the guide still starts. The identity and step 0
// are written before start(), so the stored progress already belongs to the new scenario when the
// guide begins to move.
void OnboardingCenterScreen::chooseIdentity(const QString &identity)
{
    const QString uid = m_context.account().userId;
    if (!uid.isEmpty()) {
        m_context.onboardingService().setIdentity(uid, identity);
        // The new scenario starts at its first step, also after a restart.
        m_context.onboardingService().setStep(uid, 0);
    }
    m_context.onboarding().start(OnboardingScenarios::scenarioFor(identity), 0);
    leave();
}

QCoro::Task<void> OnboardingCenterScreen::chooseModule()
{
    // The page can be destroyed while the module screen is open. The guard is tested before any
    // member is touched after the wait.
    QPointer<OnboardingCenterScreen> self(this);
    auto picking = OnboardingModuleScreen::pick(this);
    const OnboardingModuleScreen::Result module = co_await std::move(picking);
    // An empty result means the module page closed without a choice; the centre then stays open
    // for another one.
    if (!self || !module)
        co_return;
    m_context.onboarding().start(OnboardingScenarios::moduleScenarioFor(*module), 0);
    leave();
}

QCoro::Task<void> OnboardingCenterScreen::open(QWidget *context, AppContext &app, bool firstRun)
{
    PageStack *stack = PageStack::of(context);
    if (!stack)
        co_return;
    auto *screen = new OnboardingCenterScreen(app, firstRun);
    co_await stack->pushAndWait(screen, QStringLiteral("/onboarding"));
}

void OnboardingCenterScreen::install(AppContext &context)
{
    // The callback outlives this call, so it captures a pointer to the context. The context must
    // live as long as the callback can be run.
    AppContext *app = &context;
    context.profileSeams().openGuideCentre = [app](QWidget *from) {
        startDetached(open(from, *app, false), "profile: guide centre");
    };
}
