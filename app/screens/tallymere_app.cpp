/*
 * Assembles the root widget and drives its start-up and resume work. The constructor creates the
 * page stack and overlays in one shared area, fills in the context's openers, and pushes the first
 * page last, so the page is built when those are in place. Showing the widget starts a single
 * version check, while a return to the foreground starts a token refresh and a sync. These jobs
 * are detached coroutines, so the check looks again at whether the widget still exists after each
 * wait before it touches members.
 */
#include "screens/tallymere_app.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "context/profile_seams.h"
#include "controls/icon_button_names.h"
#include "controls/keyboard_done_bar.h"
#include "controls/material_icon.h"
#include "controls/onboarding_targets.h"
#include "controls/overlay_layer.h"
#include "controls/page_stack.h"
#include "controls/update_dialog.h"
#include "controls/update_progress_banner.h"
#include "services/self_update.h"
#include "providers/auth_provider.h"
#include "services/sync_manager.h"
#include "screens/auth_guard.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
#include "screens/onboarding/onboarding_center_screen.h"
#include "screens/onboarding/onboarding_host.h"
#include "screens/network/network_views_wiring.h"
#include "services/fire_and_forget.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

// The layers fill the same area, in order of creation (bottom to top).
class LayerStack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // No layout manages the layers, so each resize stretches them by hand. Only direct
        // children are touched; deeper widgets are placed by their own parents.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

// The profile tab's "版本" entry: the same check and dialog as at start-up.
void offerVersionCheck(ProfileSeams::Openers &seams, SelfUpdate &updates)
{
    SelfUpdate *self = &updates;
    // Both closures keep a bare pointer to the self-update object, so it must outlive the openers
    // stored in the context. An empty result means the check brought no release information, which
    // differs from a result saying there is no update.
    seams.checkForUpdate = [self]() -> QCoro::Task<std::optional<ProfileSeams::UpdateCheck>> {
        SelfUpdate *updates = self; // the frame's own copy: the closure may go first
        auto checking = updates->updates().check();
        const std::optional<UpdateInfo> info = co_await std::move(checking);
        if (!info)
            co_return std::nullopt;
        const QString running = updates->installer().options().runningVersion;
        co_return ProfileSeams::UpdateCheck{info->hasUpdate(running), info->isForced(running), *info};
    };
    seams.showUpdateDialog = [self](QWidget *context, const ProfileSeams::UpdateCheck &check) {
        // The opener returns at once; the dialog's coroutine carries on by itself.
        startDetached(showUpdateDialog(context, *self, check.info, check.forced), "profile: update dialog");
    };
}

} // namespace

TallymereApp::TallymereApp(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_lastState(QGuiApplication::applicationState())
{
    setObjectName(QStringLiteral("tallymereApp"));
    auto *layers = new LayerStack;
    installNetworkViews(context);
    m_stack = new PageStack([&context](const QString &name) { return buildRoute(context, name); }, layers);
    m_bannerLayer = new OverlayLayer(QStringLiteral("updateBannerLayer"), layers);
    m_guideLayer = new OverlayLayer(QStringLiteral("guideLayer"), layers);
    if (SelfUpdate *updates = context.selfUpdate()) {
        m_bannerLayer->setContent(new UpdateProgressBanner(updates->downloads()));
        offerVersionCheck(context.profileSeams(), *updates);
    }
    // The guide over every page; it opens the contacts picker on the stack.
    m_guideLayer->setContent(new OnboardingHost(context, m_stack));
    OnboardingCenterScreen::install(context);
    m_keyboardBar = new KeyboardDoneBar(layers, this);

    m_stack->pushNamed(initialRoute(context));

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &TallymereApp::onApplicationStateChanged);
}

TallymereApp::~TallymereApp() = default;

QString TallymereApp::initialRoute(const AppContext &context)
{
    const AuthProvider &auth = context.auth();
    // Both are required: a token without a user record still leads to the login page.
    const bool signedIn = auth.token() && auth.user();
    return QString::fromLatin1(signedIn ? kHomeRoute : kLoginRoute);
}

QWidget *TallymereApp::buildRoute(AppContext &context, const QString &name)
{
    if (name == QLatin1String(kLoginRoute))
        return new LoginScreen(context);
    // The guard receives a factory rather than a finished screen, and the factory holds the
    // context by reference, so the context must outlive the guard.
    return new AuthGuard(context.auth(), [&context] { return new MainScreen(context); });
}

void TallymereApp::applySettings(QApplication &app)
{
    MaterialIcon::ensureLoaded();
    Theme::apply(app);
    IconButtonNames::install(app);
    OnboardingTargets::install(app);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The toolkit's own controls (date pickers, standard buttons) in Chinese.
    auto *translator = new QTranslator(&app);
    // The locale, prefix and separator combine into names such as qtbase_zh_CN. If nothing loads,
    // the translator is deleted and the toolkit keeps its built-in texts; otherwise the
    // application owns it as parent.
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

void TallymereApp::resizeEvent(QResizeEvent *)
{
    m_keyboardBar->setGeometry(rect());
}

void TallymereApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_updateCheckScheduled)
        return;
    // Set before the check starts, because a widget gets a show event each time it is hidden and
    // shown again. A check that ends early is not repeated.
    m_updateCheckScheduled = true;
    startDetached(checkForUpdate(), "TallymereApp: update check");
}

QCoro::Task<void> TallymereApp::checkForUpdate()
{
    // Once, after the first frame.
    QPointer<TallymereApp> self(this);
    // A zero delay hands control back to the event loop once. The widget may be destroyed or
    // hidden meanwhile, so the guarded pointer is tested before any member is read.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || !self->isVisible() || !self->m_context.selfUpdate())
        co_return;
    SelfUpdate *updates = self->m_context.selfUpdate();
    try {
        auto checking = updates->updates().check();
        const std::optional<UpdateInfo> info = co_await std::move(checking);
        // The request can outlast the widget, so the same test is repeated here before the stack
        // is used.
        if (!self || !self->isVisible() || !info)
            co_return;
        const bool forced = info->isForced(updates->installer().options().runningVersion);
        // A forced release is offered even when hasUpdate() is false; the check ends quietly only
        // when both are false.
        if (!info->hasUpdate(updates->installer().options().runningVersion) && !forced)
            co_return;
        // The dialog needs a page to open over, so an empty stack ends the check.
        QWidget *page = self->m_stack->currentPage();
        if (!page)
            co_return;
        auto showing = showUpdateDialog(page, *updates, *info, forced);
        co_await std::move(showing);
    } catch (...) {
        // Silent: the start-up check never disturbs the user.
    }
}

void TallymereApp::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Only the change into the active state counts: inactive to active is a resume, while active
    // to active and active to inactive are not.
    const bool resumed = state == Qt::ApplicationActive && m_lastState != Qt::ApplicationActive;
    m_lastState = state;
    if (!resumed)
        return;
    AuthProvider &auth = m_context.auth();
    // Both jobs are detached, so this handler does not wait for either to finish.
    startDetached(auth.refreshToken(), "TallymereApp: token refresh");
    startDetached(m_context.sync().sync(&auth), "TallymereApp: sync on resume");
}
