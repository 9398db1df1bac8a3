#pragma once

#include <QList>
#include <QRect>

#include <optional>

class PreferencesStore;
class QWidget;

// Where the main window was, how large, whether maximised, and which tab
// was open, kept between runs in the preferences (keys under "window/",
// added beside the user's other preferences; nothing else is touched).
//
// The window's state is written when it closes and when the program quits;
// the tab each time it changes. A saved place that no screen shows any more
// (a monitor was unplugged) is not used: the window keeps the system's
// placement and only takes the saved size, shrunk to fit.
namespace WindowState {

inline constexpr const char *kX = "window/x";
inline constexpr const char *kY = "window/y";
inline constexpr const char *kWidth = "window/width";
inline constexpr const char *kHeight = "window/height";
inline constexpr const char *kMaximized = "window/maximized";
inline constexpr const char *kLastTab = "window/last_tab";

// The smallest part of a saved frame that must lie on a screen for the
// place to be used.
inline constexpr int kMinVisible = 64;

// Where to put a window saved at `saved`, given the screens' available
// areas: `saved` itself (placed) when it fits a screen and at least
// kMinVisible points of it each way lie on it; otherwise only its size,
// shrunk to the largest screen, and the system chooses the position.
struct Placement {
    QRect rect;
    bool placed = false; // false: keep the system's position, use rect.size()
};
Placement place(const QRect &saved, const QList<QRect> &screens);

// Applies the saved state to `window` (before it is shown); nothing when
// none was saved or the preferences are unavailable. Returns whether a
// saved state was applied.
bool restore(QWidget *window, PreferencesStore *prefs);
// Writes the window's normal (not maximised) geometry and maximised flag.
void save(const QWidget *window, PreferencesStore *prefs);
// restore(), then save() whenever the window closes or the program quits.
void keep(QWidget *window, PreferencesStore *prefs);

// The tab open when the program last ran, within [0, tabCount).
std::optional<int> lastTab(const PreferencesStore *prefs, int tabCount);
void saveLastTab(PreferencesStore *prefs, int index);

} // namespace WindowState
