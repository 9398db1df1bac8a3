#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

class KeyboardDoneBar;
class OverlayLayer;
class PageStack;
class QApplication;
class SelfUpdate;

// The root object of the program: the page stack with its routes, wrapped
// (bottom to top) with the update banner's layer and the guide host's layer,
// the three together inside KeyboardDoneBar. It picks the first route, keeps
// the navigator key, reacts when the application returns to the foreground
// and checks for a newer version once after its first frame.
//
// Routes: "/" is the login screen; "/home" and any other name are the main
// screen behind AuthGuard.
class TallymereApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kLoginRoute = "/";
    static constexpr const char *kHomeRoute = "/home";

    // Builds the stack on the route chosen by initialRoute(). AuthProvider
    // must be published (AppProviders). With `selfUpdate` (it outlives the
    // object) the update banner covers the pages and the version is checked
    // after the first frame; without it neither happens.
    explicit TallymereApp(SelfUpdate *selfUpdate = nullptr, QWidget *parent = nullptr);
    ~TallymereApp() override;

    // "/home" when the published AuthProvider holds a token and a user,
    // otherwise "/".
    static QString initialRoute();
    // The page of a route name.
    static QWidget *buildRoute(const QString &name);

    // The program-wide settings: theme, Chinese locale with the toolkit's
    // Chinese texts.
    static void applySettings(QApplication &app);

    PageStack *pageStack() const { return m_stack; }
    OverlayLayer *updateBannerLayer() const { return m_bannerLayer; }
    OverlayLayer *guideLayer() const { return m_guideLayer; }
    KeyboardDoneBar *keyboardBar() const { return m_keyboardBar; }
    SelfUpdate *selfUpdate() const { return m_selfUpdate; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    QCoro::Task<void> checkForUpdate();

    SelfUpdate *m_selfUpdate;
    PageStack *m_stack;
    OverlayLayer *m_bannerLayer;
    OverlayLayer *m_guideLayer;
    KeyboardDoneBar *m_keyboardBar;
    bool m_updateCheckScheduled = false;
    Qt::ApplicationState m_lastState;
};
