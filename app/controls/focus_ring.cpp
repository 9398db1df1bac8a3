/*
 * Strokes a rounded outline that stays within the given rectangle and restores the painter's state
 * afterwards.
 */
#include "controls/focus_ring.h"

#include "config/theme.h"

#include <QPainter>

namespace FocusRing {

void paint(QPainter &painter, const QRectF &rect, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(Theme::kPrimary), kWidth));
    // The pen is centred on its path, so insetting by half of 2.0 puts the stroke's outer edge on
    // `rect`.
    const double inset = kWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

} // namespace FocusRing
