#pragma once

#include "controls/accessible_tab_list.h"
#include "controls/tab_destination.h"

#include <QList>
#include <QWidget>

// The bottom tab bar of narrow windows: the destinations in equal cells,
// icon above label; the labels in 13-point type when the window is at least
// 500 points wide, otherwise 12-point, at weight 500. The selected tab is
// brand blue, the others grey. Screen readers see it as a tab list of the
// destinations' labels.
class BottomTabBar : public QWidget, public AccessibleTabSource {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    explicit BottomTabBar(QList<TabDestination> destinations, QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    // The label size for a window `width` points wide.
    static int labelPixelSize(double width) { return width >= 500 ? 13 : 12; }
    // The label font in use now.
    QFont labelFont() const;
    QRect itemRect(int index) const;
    QSize sizeHint() const override { return {360, kHeight}; }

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

private:
    QList<TabDestination> m_destinations;
    int m_selected = 0;
    int m_focus = 0;
};
