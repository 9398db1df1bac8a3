/*
 * Places the parts of a list row and draws them with the caller's painter. layout() only computes
 * rectangles from a Spec; the paint functions take such rectangles and keep nothing between calls.
 * Where a function here sets a pen, font or brush it does so between save() and restore(), so the
 * next part or row finds the painter as the caller left it.
 */
#include "controls/row_painter.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace RowPainter {

// Works inwards from both ends, and the text gets what is left. With the default Spec, a row at
// 0,0 of 320 by 56 has its lead at x 16 and its text from 62 to 307, 245 wide; a trailing part 20
// wide would start at 287 and move the text's end to 279.
Layout layout(const QRect &rect, const Spec &spec)
{
    Layout l;
    const int cy = rect.center().y();
    const int left = rect.left() + spec.leadInset;
    if (spec.leadSize > 0)
        l.lead = QRect(left, cy - spec.leadSize / 2 + spec.leadNudge, spec.leadSize, spec.leadSize);
    int right = rect.right() - spec.endInset;
    if (spec.trailingWidth > 0) {
        l.trailing = QRect(right - spec.trailingWidth, cy - spec.trailingHeight / 2, spec.trailingWidth,
                           spec.trailingHeight);
        right = l.trailing.left() - spec.trailingGap;
    }
    l.textLeft = spec.leadSize > 0 ? left + spec.leadSize + spec.leadGap : left;
    l.textRight = right;
    // In a row too narrow for its parts the width stops at 0, but textRight is not clamped and may
    // lie left of textLeft.
    const int width = std::max(0, right - l.textLeft);
    if (spec.hasSubtitle) {
        l.title = QRect(l.textLeft, cy - 20, width, spec.titleHeight);
        l.subtitle = QRect(l.textLeft, cy + 3, width, spec.subtitleHeight);
    } else {
        l.title = QRect(l.textLeft, cy - spec.titleHeight / 2, width, spec.titleHeight);
    }
    return l;
}

const LineStyle &lineStyle()
{
    // Built on the first call and kept, so the fonts are not made again for each row.
    static const LineStyle style{Theme::font(15, QFont::DemiBold), QColor::fromRgba(Theme::kText), Theme::font(12),
                                 QColor::fromRgba(Theme::kTextMuted)};
    return style;
}

void paintDisc(QPainter &p, const QRectF &disc, const QColor &color, const QString &text, const QFont &font,
               double fillOpacity)
{
    // Only the fill is made faint: its alpha replaces the one `color` carries, while the text is
    // drawn in `color` unchanged.
    QColor fill = color;
    fill.setAlphaF(float(fillOpacity));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(disc);
    p.setPen(color);
    p.setFont(font);
    p.drawText(disc, Qt::AlignCenter, text);
    p.restore();
}

void paintLines(QPainter &p, const Layout &l, const QString &title, const QString &subtitle, const LineStyle &style)
{
    p.save();
    p.setFont(style.titleFont);
    p.setPen(style.titleColor);
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(style.titleFont).elidedText(title, Qt::ElideRight, l.title.width()));
    // Either an empty rectangle or an empty text skips the second line; the title stays where
    // layout() put it.
    if (!l.subtitle.isEmpty() && !subtitle.isEmpty()) {
        p.setFont(style.subtitleFont);
        p.setPen(style.subtitleColor);
        p.drawText(l.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(style.subtitleFont).elidedText(subtitle, Qt::ElideRight, l.subtitle.width()));
    }
    p.restore();
}

void paintTrailingIcon(QPainter &p, const QRectF &rect, const QString &icon, const QColor &color, int size)
{
    MaterialIcon::paint(p, rect, icon, color, size);
}

void paintSeparator(QPainter &p, const QRect &row, int left, int endInset)
{
    p.save();
    // `left` is a coordinate, such as Layout::textLeft, while `endInset` is a distance. QRect's
    // bottom() is the last pixel line inside the row.
    p.setPen(QPen(QColor::fromRgba(Theme::kRowSeparator), 1));
    p.drawLine(left, row.bottom(), row.right() - endInset, row.bottom());
    p.restore();
}

QString accessibleText(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        // Lines of nothing but spaces are dropped too, so no separator is left without text beside
        // it.
        if (!line.trimmed().isEmpty())
            kept << line.trimmed();
    }
    return kept.join(QStringLiteral("，"));
}

void paintSwipeAction(QPainter &p, const QRect &rect, const QColor &color, const QString &icon,
                      const QString &text, const QFont &font)
{
    p.fillRect(rect, color);
    if (rect.width() < 24)
        return;
    p.save();
    const QRect iconRect(rect.center().x() - 10, rect.center().y() - 20, 20, 20);
    MaterialIcon::paint(p, iconRect, icon, Qt::white, 20);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(rect.left(), rect.center().y() + 2, rect.width(), 20), Qt::AlignCenter, text);
    p.restore();
}

} // namespace RowPainter
