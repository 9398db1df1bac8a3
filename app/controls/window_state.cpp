/*
 * Keeps the main window's frame, maximised flag and last tab in the preferences. keep() restores
 * the window first and then attaches a Keeper, which calls save() when the window closes or the
 * program quits. restore() checks the stored numbers and leaves to place(), which is pure
 * geometry, whether the old position can be used. The PreferencesStore is held by raw pointer and
 * not owned, so it must outlive the window.
 */
#include "controls/window_state.h"

#include "platform/preferences_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace WindowState {

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Saves the window's state when it closes; deleted with the window.
class Keeper : public QObject {
public:
    Keeper(QWidget *window, PreferencesStore *prefs)
        : QObject(window)
        , m_window(window)
        , m_prefs(prefs)
    {
        window->installEventFilter(this);
        // Covers a quit that sends the window no close event. With this as context, the connection
        // ends with the Keeper.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { saveNow(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Close)
            saveNow();
        // The event is only observed; returning true would swallow it and the window could not
        // close.
        return false;
    }

private:
    void saveNow()
    {
        // A window already hidden by closing is not saved again at quit, and the QPointer is null
        // once the window is destroyed.
        if (m_window && m_window->isVisible())
            save(m_window, m_prefs);
    }

    QPointer<QWidget> m_window;
    PreferencesStore *m_prefs;
};

} // namespace

Placement place(const QRect &saved, const QList<QRect> &screens)
{
    if (!saved.isValid() || screens.isEmpty())
        return {};
    for (const QRect &screen : screens) {
        const QRect shown = saved.intersected(screen);
        // A window narrower or lower than kMinVisible need only show its full extent. An 800 wide
        // window at x = 1880 on a 1920 wide screen shows 40 points, fewer than 64, so that screen
        // is refused.
        if (shown.width() >= std::min(kMinVisible, saved.width())
            && shown.height() >= std::min(kMinVisible, saved.height())
            && saved.width() <= screen.width() && saved.height() <= screen.height())
            return {saved, true};
    }
    QSize largest;
    for (const QRect &screen : screens) {
        // The area is computed in 64 bits so that large sizes cannot overflow int.
        if (qint64(screen.width()) * screen.height() > qint64(largest.width()) * largest.height())
            largest = screen.size();
    }
    return {QRect(QPoint(), saved.size().boundedTo(largest)), false};
}

bool restore(QWidget *window, PreferencesStore *prefs)
{
    if (!window || !prefs)
        return false;
    const auto x = prefs->getInt(key(kX));
    const auto y = prefs->getInt(key(kY));
    const auto width = prefs->getInt(key(kWidth));
    const auto height = prefs->getInt(key(kHeight));
    // One missing or out-of-range number rejects the whole frame, before the values are narrowed
    // to int below.
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0 || *width > 100000 || *height > 100000
        || std::abs(*x) > 100000 || std::abs(*y) > 100000)
        return false;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QSize minimum = window->minimumSize();
    QRect saved{int(*x), int(*y), int(*width), int(*height)};
    // Grown to the minimum before place() runs, so the fit is tested with the size the window will
    // really take.
    saved.setSize(saved.size().expandedTo(minimum));
    const Placement placement = place(saved, screens);
    if (!placement.rect.isValid())
        return false;
    if (placement.placed)
        window->setGeometry(placement.rect);
    else
        window->resize(placement.rect.size());
    // Maximised comes after the frame, so leaving that state returns to the restored size.
    if (prefs->getBool(key(kMaximized)).value_or(false))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return true;
}

void save(const QWidget *window, PreferencesStore *prefs)
{
    if (!window || !prefs)
        return;
    // While maximised or full screen, geometry() would be the enlarged frame, and saving it would
    // lose the user's own size.
    const QRect normal = window->isMaximized() || window->isFullScreen() ? window->normalGeometry()
                                                                          : window->geometry();
    if (normal.isValid()) {
        prefs->setInt(key(kX), normal.x());
        prefs->setInt(key(kY), normal.y());
        prefs->setInt(key(kWidth), normal.width());
        prefs->setInt(key(kHeight), normal.height());
    }
    prefs->setBool(key(kMaximized), window->isMaximized());
}

void keep(QWidget *window, PreferencesStore *prefs)
{
    if (!window || !prefs)
        return;
    restore(window, prefs);
    new Keeper(window, prefs);
}

std::optional<int> lastTab(const PreferencesStore *prefs, int tabCount)
{
    if (!prefs)
        return std::nullopt;
    const auto index = prefs->getInt(key(kLastTab));
    // With four tabs, 0 to 3 pass and a stored 4 gives none.
    if (!index || *index < 0 || *index >= tabCount)
        return std::nullopt;
    return int(*index);
}

void saveLastTab(PreferencesStore *prefs, int index)
{
    if (prefs)
        prefs->setInt(key(kLastTab), index);
}

} // namespace WindowState
