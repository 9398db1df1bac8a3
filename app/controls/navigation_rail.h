#pragma once

#include "controls/accessible_tab_list.h"
#include "controls/tab_destination.h"

#include <QList>
#include <QWidget>

class AppLogo;

// The navigation rail of wide windows: white, the logo (40 × 40) at its top,
// then the destinations with their labels always visible; the selected one
// in the brand blue with a semi-bold label on a pale pill, the others grey.
// Screen readers see it as a tab list of the destinations' labels.
class NavigationRail : public QWidget, public AccessibleTabSource {
    Q_OBJECT
public:
    static constexpr int kWidth = 88;

    explicit NavigationRail(QList<TabDestination> destinations, QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    // Where destination `index` is drawn (for clicks and tests).
    QRect itemRect(int index) const;
    QSize sizeHint() const override { return {kWidth, 400}; }

    // The destination the keyboard focus mark is on (-1 without focus).
    int focusIndex() const { return hasFocus() ? m_focus : -1; }

    int tabCount() const override { return int(m_destinations.size()); }
    QString tabText(int index) const override { return m_destinations.value(index).label; }
    QRect tabRect(int index) const override { return itemRect(index); }
    int currentTab() const override { return m_selected; }
    int markedTab() const override { return focusIndex(); }
    void pressTab(int index) override { emit destinationSelected(index); }

signals:
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int indexAt(const QPoint &pos) const;

    QList<TabDestination> m_destinations;
    AppLogo *m_logo;
    int m_selected = 0;
    int m_focus = 0;
    int m_hover = -1;
};
