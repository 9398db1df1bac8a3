/*
 * Draws a row of equal parts and keeps one of them selected. Mouse, keyboard and pressTab() all go
 * through setSelectedIndex(), which checks the index, repaints, informs screen readers and emits
 * the signal. partRect() is the one source of geometry, shared by painting, mouse hits and
 * tabRect(), so a change to it moves all three together. The first part starts selected, without a
 * signal.
 */
#include "controls/segmented_selector.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <algorithm>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SegmentedSelector::SegmentedSelector(QList<Part> parts, QWidget *parent)
    : QWidget(parent)
    , m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("segmentedSelector"));
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    AccessibleTabs::ensureFactory();
}

void SegmentedSelector::setSelectedIndex(int index)
{
    // The range check also serves the arrow keys, which pass an index one beyond the end and then
    // change nothing. Choosing the current part again emits no signal.
    if (index < 0 || index >= m_parts.size() || index == m_selected)
        return;
    const int previous = m_selected;
    // Stored before the announcements and the signal, so that a listener asking for currentTab()
    // gets the new index.
    m_selected = index;
    update();
    AccessibleTabs::announceSelection(this, previous, index);
    AccessibleTabs::announceFocus(this, index);
    emit selectedChanged(index);
}

QRect SegmentedSelector::partRect(int index) const
{
    const QRect inner = rect().adjusted(4, 4, -4, -4);
    // At least 1, so that an empty list does not divide by zero.
    const int count = std::max<int>(1, int(m_parts.size()));
    // Each edge is computed from the whole width, so a part ends where the next begins and
    // rounding leaves no gap: an inner width of 100 in three parts gives edges 0, 33, 66 and 100.
    const int left = inner.left() + inner.width() * index / count;
    const int right = inner.left() + inner.width() * (index + 1) / count;
    return QRect(left, inner.top(), right - left, inner.height());
}

void SegmentedSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(track, QColor::fromRgba(Theme::kTrackFill));

    const QFont font = Theme::font(14, QFont::DemiBold);
    const QFontMetrics fm(font);
    for (int i = 0; i < m_parts.size(); ++i) {
        const QRect part = partRect(i);
        const bool selected = i == m_selected;
        if (selected) {
            QPainterPath pill;
            pill.addRoundedRect(QRectF(part), 9, 9);
            // A faint copy one pixel lower, painted first, so that only its lower edge shows as a
            // shadow.
            p.fillPath(pill.translated(0, 1), QColor(0, 0, 0, 14));
            p.fillPath(pill, Qt::white);
        }
        const QColor color = selected ? QColor::fromRgba(Theme::kPrimary)
                                      : QColor::fromRgba(Theme::kTextMuted);
        const int textWidth = fm.horizontalAdvance(m_parts[i].label);
        // Icon, gap and label are centred as one group; the label therefore starts 24 after x.
        const int total = 18 + 6 + textWidth;
        const int x = part.center().x() - total / 2;
        MaterialIcon::paint(p, QRect(x, part.center().y() - 9, 18, 18), m_parts[i].icon, color, 18);
        p.setPen(color);
        p.setFont(font);
        p.drawText(QRect(x + 24, part.top(), textWidth + 2, part.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, m_parts[i].label);
    }
    if (hasFocus()) {
        // Drawn last, over the track, and inset so that the widget's edge does not cut the stroke.
        p.setPen(QPen(QColor::fromRgba(Theme::kPrimary), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
}

void SegmentedSelector::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_parts.size(); ++i) {
        if (partRect(i).contains(event->position().toPoint())) {
            setSelectedIndex(i);
            return;
        }
    }
}

void SegmentedSelector::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left) {
        setSelectedIndex(m_selected - 1);
        return;
    }
    if (event->key() == Qt::Key_Right) {
        setSelectedIndex(m_selected + 1);
        return;
    }
    QWidget::keyPressEvent(event);
}
