/*
 * Draws equal-width tabs and reports the one chosen by mouse, keyboard or assistive technology.
 * Choosing only emits a signal; the highlighted tab changes when the owner calls
 * setSelectedIndex(). The keyboard mark is a separate index that can move without choosing
 * anything. Painting, hit testing and the accessible rectangles share itemRect(), so they agree on
 * where each tab lies.
 */
#include "controls/bottom_tab_bar.h"

#include "config/theme.h"
#include "config/ui_config.h"
#include "controls/destination_keys.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"

#include <algorithm>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

BottomTabBar::BottomTabBar(QList<TabDestination> destinations, QWidget *parent)
    : QWidget(parent)
    , m_destinations(std::move(destinations))
{
    setObjectName(QStringLiteral("bottomTabBar"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click chooses without leaving a focus mark.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("导航"));
    AccessibleTabs::ensureFactory();
}

void BottomTabBar::setSelectedIndex(int index)
{
    if (m_selected == index)
        return;
    const int previous = m_selected;
    // Stored before the announcement, so a reader that asks for currentTab() in response gets the
    // new index. No destinationSelected is sent, so an owner may call this from its handler
    // without a loop.
    m_selected = index;
    update();
    AccessibleTabs::announceSelection(this, previous, index);
}

QFont BottomTabBar::labelFont() const
{
    // Worked out on each call, so the labels follow the window's width without a resize handler.
    return Theme::font(labelPixelSize(UiConfig::of(this).width()), QFont::Medium);
}

QRect BottomTabBar::itemRect(int index) const
{
    const int count = std::max<int>(1, int(m_destinations.size()));
    // Both edges are computed from the full width, so rounding leaves no gap. With width 361 and
    // three tabs the edges are 0, 120, 240 and 361, and the last cell takes the spare point. The
    // minimum count of 1 avoids a division by zero when there are no tabs.
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    return QRect(left, 0, right - left, height());
}

void BottomTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(Theme::kDivider));
    const QColor blue = QColor::fromRgba(Theme::kPrimary);
    const QColor grey = QColor::fromRgba(Theme::kTextMuted);
    const QFont font = labelFont();
    for (int i = 0; i < m_destinations.size(); ++i) {
        const TabDestination &d = m_destinations[i];
        const bool selected = i == m_selected;
        const QRect item = itemRect(i);
        MaterialIcon::paint(p, QRect(item.center().x() - 12, 8, 24, 24),
                            selected ? d.selectedIcon : d.icon, selected ? blue : grey, 24);
        p.setPen(selected ? blue : grey);
        p.setFont(font);
        p.drawText(QRect(item.left(), 34, item.width(), 20), Qt::AlignHCenter | Qt::AlignTop, d.label);
        if (hasFocus() && i == m_focus)
            FocusRing::paint(p, QRectF(item).adjusted(4, 4, -4, -2), 10);
    }
}

void BottomTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_destinations.size(); ++i) {
        // The cell under the release decides, so letting go outside the bar chooses nothing.
        if (itemRect(i).contains(event->position().toPoint())) {
            emit destinationSelected(i);
            return;
        }
    }
}

void BottomTabBar::keyPressEvent(QKeyEvent *event)
{
    const auto r = DestinationKeys::handle(*event, DestinationKeys::Orientation::Horizontal, m_focus,
                                           int(m_destinations.size()));
    if (!r.handled) {
        // Keys with no meaning here go to the base class, which lets the parent have them.
        QWidget::keyPressEvent(event);
        return;
    }
    const bool moved = m_focus != r.focus;
    // Updated before the announcement and the signal, both of which use the new index. A key may
    // move the mark, choose, or do both.
    m_focus = r.focus;
    update();
    if (moved)
        AccessibleTabs::announceFocus(this, m_focus);
    if (r.choose)
        emit destinationSelected(m_focus);
}

void BottomTabBar::focusInEvent(QFocusEvent *event)
{
    // The mark starts on the selected destination.
    m_focus = m_selected;
    update();
    QWidget::focusInEvent(event);
    AccessibleTabs::announceFocus(this, m_focus);
}

void BottomTabBar::focusOutEvent(QFocusEvent *event)
{
    // Repaints to remove the ring. The index is kept, but focusIndex() gives -1 until focus
    // returns.
    update();
    QWidget::focusOutEvent(event);
}
