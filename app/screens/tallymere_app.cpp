#include "screens/tallymere_app.h"

#include "config/app_providers.h"
#include "config/theme.h"
#include "controls/keyboard_done_bar.h"
#include "controls/material_icon.h"
#include "controls/navigator_key.h"
#include "controls/overlay_layer.h"
#include "controls/page_stack.h"
#include "providers/auth_provider.h"
#include "services/sync_manager.h"
#include "screens/auth_guard.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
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
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

} // namespace

TallymereApp::TallymereApp(QWidget *parent)
    : QWidget(parent)
    , m_lastState(QGuiApplication::applicationState())
{
    setObjectName(QStringLiteral("tallymereApp"));
    auto *layers = new LayerStack;
    m_stack = new PageStack(&TallymereApp::buildRoute, layers);
    m_bannerLayer = new OverlayLayer(QStringLiteral("updateBannerLayer"), layers);
    m_guideLayer = new OverlayLayer(QStringLiteral("guideLayer"), layers);
    // The update progress banner (UpdateProgressBanner) and the guide host
    // (OnboardingHost, given the navigator key) are put into their layers
    // when they land.
    m_keyboardBar = new KeyboardDoneBar(layers, this);

    NavigatorKey::attach(m_stack);
    m_stack->pushNamed(initialRoute());

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &TallymereApp::onApplicationStateChanged);
}

TallymereApp::~TallymereApp() = default;

QString TallymereApp::initialRoute()
{
    const AuthProvider *auth = AppProviders::authIfPublished();
    const bool signedIn = auth && auth->token() && auth->user();
    return QString::fromLatin1(signedIn ? kHomeRoute : kLoginRoute);
}

QWidget *TallymereApp::buildRoute(const QString &name)
{
    if (name == QLatin1String(kLoginRoute))
        return new LoginScreen;
    return new AuthGuard([] { return new MainScreen; });
}

void TallymereApp::applySettings(QApplication &app)
{
    MaterialIcon::ensureLoaded();
    Theme::apply(app);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The toolkit's own controls (date pickers, standard buttons) in Chinese.
    auto *translator = new QTranslator(&app);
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
    m_updateCheckScheduled = true;
    startDetached(checkForUpdate(), "TallymereApp: update check");
}

QCoro::Task<void> TallymereApp::checkForUpdate()
{
    // Once, after the first frame.
    QPointer<TallymereApp> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || !self->isVisible())
        co_return;
    // UpdateService.check(), then showUpdateDialog(NavigatorKey::currentPage(),
    // info, isForced) when it says hasUpdate or isForced (any error ignored):
    // wired when the version check and the update dialogs land.
    co_return;
}

void TallymereApp::onApplicationStateChanged(Qt::ApplicationState state)
{
    const bool resumed = state == Qt::ApplicationActive && m_lastState != Qt::ApplicationActive;
    m_lastState = state;
    if (!resumed)
        return;
    AuthProvider *auth = AppProviders::authIfPublished();
    if (!auth)
        return;
    startDetached(auth->refreshToken(), "TallymereApp: token refresh");
    startDetached(SyncManager::instance().sync(auth), "TallymereApp: sync on resume");
}
