#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

class AppContext;
class KeyboardDoneBar;
class OverlayLayer;
class PageStack;
class QApplication;

// The root object of the program: the page stack with its routes, wrapped
// (bottom to top) with the update banner's layer and the guide host's layer,
// the three together inside KeyboardDoneBar. It picks the first route,
// reacts when the application returns to the foreground
// and checks for a newer version once after its first frame.
//
// Routes: "/" is the login screen; "/home" and any other name are the main
// screen behind AuthGuard.
class TallymereApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kLoginRoute = "/";
    static constexpr const char *kHomeRoute = "/home";

    // Builds the stack on the route chosen by initialRoute(); every page
    // gets `context`, which outlives the root object. With the context's
    // self-update the update banner covers the pages and the version is
    // checked after the first frame; without it neither happens.
    explicit TallymereApp(AppContext &context, QWidget *parent = nullptr);
    ~TallymereApp() override;

    // "/home" when the context's AuthProvider holds a token and a user,
    // otherwise "/".
    static QString initialRoute(const AppContext &context);
    // The page of a route name.
    static QWidget *buildRoute(AppContext &context, const QString &name);

    // The program-wide settings: theme, Chinese locale with the toolkit's
    // Chinese texts.
    static void applySettings(QApplication &app);

    PageStack *pageStack() const { return m_stack; }
    OverlayLayer *updateBannerLayer() const { return m_bannerLayer; }
    OverlayLayer *guideLayer() const { return m_guideLayer; }
    KeyboardDoneBar *keyboardBar() const { return m_keyboardBar; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    QCoro::Task<void> checkForUpdate();

    AppContext &m_context;
    PageStack *m_stack;
    OverlayLayer *m_bannerLayer;
    OverlayLayer *m_guideLayer;
    KeyboardDoneBar *m_keyboardBar;
    bool m_updateCheckScheduled = false;
    Qt::ApplicationState m_lastState;
};
