#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Painted rows of choices (the navigation rail, the bottom tab bar, the
// segmented selector) seen by screen readers as a tab list: the widget is a
// PageTabList whose children are PageTab elements named by their text, with
// the selected and focused states and a press action that chooses the tab
// as a click does.
//
// A control takes part by deriving from AccessibleTabSource as well as
// QWidget, calling AccessibleTabs::ensureFactory() in its constructor and
// AccessibleTabs::announce*() when its selection or focus mark moves.
class AccessibleTabSource {
public:
    virtual int tabCount() const = 0;
    virtual QString tabText(int index) const = 0;
    // Where tab `index` is drawn, in the widget's coordinates.
    virtual QRect tabRect(int index) const = 0;
    virtual int currentTab() const = 0;
    // The tab the keyboard focus mark is on (-1 while the widget has no focus).
    virtual int markedTab() const = 0;
    // Chooses `index` as a click on it does.
    virtual void pressTab(int index) = 0;

protected:
    ~AccessibleTabSource() = default;
};

namespace AccessibleTabs {

// Registers the accessibility factory for AccessibleTabSource widgets
// (once; later calls do nothing).
void ensureFactory();
// Tells assistive technology that the selection of `bar` moved from tab
// `previous` (-1 for none) to `current`.
void announceSelection(QWidget *bar, int previous, int current);
// Tells assistive technology that the keyboard focus mark of `bar` is on `index`.
void announceFocus(QWidget *bar, int index);

} // namespace AccessibleTabs
