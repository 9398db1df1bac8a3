/*
 * Paints a vertical column of destinations and turns mouse and keyboard input into the
 * destinationSelected signal. Input never changes the selection here: the receiver of the signal
 * has to call setSelectedIndex() for the highlight to move. Painting, hit testing and the
 * accessible tab rectangles all go through itemRect(), so they cannot drift apart. Selection,
 * hover and keyboard mark are three separate indexes, and one repaint draws them together.
 */
#include "controls/navigation_rail.h"

#include "config/theme.h"
#include "controls/app_logo.h"
#include "controls/destination_keys.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kLogoTop = 20;
constexpr int kLogoSize = 40;
constexpr int kFirstItemTop = 92;
constexpr int kItemHeight = 72;
constexpr int kPillWidth = 56;
constexpr int kPillHeight = 32;
} // namespace

NavigationRail::NavigationRail(QList<TabDestination> destinations, QWidget *parent)
    : QWidget(parent)
    , m_destinations(std::move(destinations))
    , m_logo(new AppLogo(kLogoSize, QColor::fromRgba(Theme::kPrimary), this))
{
    setObjectName(QStringLiteral("navigationRail"));
    setFixedWidth(kWidth);
    // Without tracking, move events arrive only while a button is held, and the hover pill would
    // not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click chooses without leaving a focus mark.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("导航"));
    AccessibleTabs::ensureFactory();
    m_logo->move((kWidth - kLogoSize) / 2, kLogoTop);
    // A child without a cursor of its own takes the rail's, so the logo would look clickable.
    m_logo->setCursor(Qt::ArrowCursor);
}

void NavigationRail::setSelectedIndex(int index)
{
    if (m_selected == index)
        return;
    const int previous = m_selected;
    // Stored before the announcement, so currentTab() already gives the new index to whoever asks
    // during it.
    m_selected = index;
    update();
    AccessibleTabs::announceSelection(this, previous, index);
}

QRect NavigationRail::itemRect(int index) const
{
    // Item 2 starts at 92 + 2 * 72 = 236 and is 72 high, over the full rail width.
    return QRect(0, kFirstItemTop + index * kItemHeight, kWidth, kItemHeight);
}

int NavigationRail::indexAt(const QPoint &pos) const
{
    for (int i = 0; i < m_destinations.size(); ++i) {
        if (itemRect(i).contains(pos))
            return i;
    }
    // The logo area above the first item and the space below the last one belong to no
    // destination.
    return -1;
}

void NavigationRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QColor blue = QColor::fromRgba(Theme::kPrimary);
    const QColor grey = QColor::fromRgba(Theme::kTextMuted);
    for (int i = 0; i < m_destinations.size(); ++i) {
        const TabDestination &d = m_destinations[i];
        const bool selected = i == m_selected;
        const QRect item = itemRect(i);
        // With the rail at 88 the pill starts at x = 16; the label then begins 41 below the item's
        // top and ends inside its 72.
        const QRect pill((kWidth - kPillWidth) / 2, item.top() + 6, kPillWidth, kPillHeight);
        if (selected || i == m_hover) {
            QPainterPath path;
            path.addRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
            p.fillPath(path, selected ? QColor::fromRgba(Theme::kPrimaryPale) : QColor::fromRgba(Theme::kHoverFill));
        }
        MaterialIcon::paint(p, pill, selected ? d.selectedIcon : d.icon, selected ? blue : grey, 24);
        p.setPen(selected ? blue : grey);
        p.setFont(Theme::font(Theme::kFontSmall + 1, selected ? QFont::DemiBold : QFont::Medium));
        p.drawText(QRect(0, pill.bottom() + 4, kWidth, 20), Qt::AlignHCenter | Qt::AlignTop, d.label);
        if (hasFocus() && i == m_focus)
            FocusRing::paint(p, QRectF(item).adjusted(8, 2, -8, -2), 12);
    }
}

void NavigationRail::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0)
        emit destinationSelected(index);
}

void NavigationRail::mouseMoveEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (index != m_hover) {
        // Leaving the items for the empty part stores -1, which clears the pill; moves within one
        // item cause no repaint.
        m_hover = index;
        update();
    }
}

void NavigationRail::leaveEvent(QEvent *)
{
    // No move event comes from outside the widget, so the last hovered item would otherwise stay
    // lit.
    m_hover = -1;
    update();
}

void NavigationRail::keyPressEvent(QKeyEvent *event)
{
    const auto r = DestinationKeys::handle(*event, DestinationKeys::Orientation::Vertical, m_focus,
                                           int(m_destinations.size()));
    if (!r.handled) {
        // The base class ignores the key, which lets the parent widget handle it.
        QWidget::keyPressEvent(event);
        return;
    }
    // Compared before m_focus is overwritten; a handled key that leaves the mark in place is not
    // announced again.
    const bool moved = m_focus != r.focus;
    m_focus = r.focus;
    update();
    if (moved)
        AccessibleTabs::announceFocus(this, m_focus);
    if (r.choose)
        emit destinationSelected(m_focus);
}

void NavigationRail::focusInEvent(QFocusEvent *event)
{
    // The mark starts on the selected destination.
    m_focus = m_selected;
    update();
    QWidget::focusInEvent(event);
    AccessibleTabs::announceFocus(this, m_focus);
}

void NavigationRail::focusOutEvent(QFocusEvent *event)
{
    // m_focus keeps its value; the repaint drops the mark because hasFocus() is now false.
    update();
    QWidget::focusOutEvent(event);
}
