/*
 * Draws the map's rows and works out their geometry. A card is not one shape but a run of rows: a
 * header rounded at the top, then person rows, of which the one marked last is rounded at the
 * bottom, so neighbours must share the card rectangle from cardRect() to line up. The kind role
 * picks both the height in sizeHint() and the branch in paint(). Person rows take their rectangles
 * from personLayout(), which depends just on the row, the second line and the phone.
 */
#include "screens/network/network_map_delegate.h"

#include "config/theme.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"
#include "controls/row_painter.h"
#include "screens/network/network_map_logic.h"
#include "screens/network/network_map_model.h"
#include "screens/network/path_logic.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using Kind = NetworkMapModel::Kind;

// A rectangle rounded at the top, at the bottom, or both.
QPainterPath cardPath(const QRectF &r, bool top, bool bottom, double radius)
{
    QPainterPath path;
    // The rectangles added below overlap the rounded one. Under the default odd-even rule the
    // overlaps would become holes; winding fill keeps them solid.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(r, radius, radius);
    // A side is squared by laying a strip as high as the radius over its two rounded corners. With
    // both flags false, as for a person in the middle of a card, the result is a plain rectangle.
    if (!top)
        path.addRect(QRectF(r.left(), r.top(), r.width(), radius));
    if (!bottom)
        path.addRect(QRectF(r.left(), r.bottom() - radius, r.width(), radius));
    return path.simplified();
}

} // namespace

QRect NetworkMapDelegate::cardRect(const QRect &row)
{
    // Leaves 16 pixels on either side until the cap applies. A row 400 wide gives a card of 368 at
    // offset 16; one 1000 wide gives 720 at offset 140. Rows narrower than 32 would give a
    // negative width, which is raised to 0 below.
    const int width = std::min(row.width() - 32, kCardMaxWidth);
    return QRect(row.left() + (row.width() - width) / 2, row.top(), std::max(width, 0), row.height());
}

NetworkMapDelegate::PersonLayout NetworkMapDelegate::personLayout(const QRect &row, bool hasSecondLine, bool hasPhone)
{
    PersonLayout out;
    out.card = cardRect(row);
    RowPainter::Spec spec;
    spec.leadInset = 14;
    spec.leadSize = kDiscSize;
    spec.leadGap = 12;
    spec.endInset = 10;
    // Room for the chevron (20) and, with a phone, the call button and a gap of 4: 36 + 4 + 20 =
    // 60. Without a phone the text gains those 40 pixels.
    spec.trailingWidth = (hasPhone ? kCallSize + 4 : 0) + 20;
    spec.trailingHeight = kCallSize;
    spec.hasSubtitle = hasSecondLine;
    const RowPainter::Layout l = RowPainter::layout(out.card, spec);
    out.disc = l.lead;
    out.title = l.title;
    out.subtitle = l.subtitle;
    // QRect::right() is the last pixel inside, hence 19 for a width of 20. In a trailing area 60
    // wide starting at 0, right() is 59, the chevron starts at 40 and the call button covers 0 to
    // 35, which leaves the gap of 4.
    out.chevron = QRect(l.trailing.right() - 19, l.trailing.center().y() - 10, 20, 20);
    if (hasPhone)
        out.call = QRect(l.trailing.left(), l.trailing.top(), kCallSize, kCallSize);
    return out;
}

QSize NetworkMapDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    switch (index.data(NetworkMapModel::KindRole).value<Kind>()) {
    case Kind::Me: return {option.rect.width(), kMeHeight};
    case Kind::Gap: return {option.rect.width(), kGapHeight};
    case Kind::Header: return {option.rect.width(), kHeaderHeight};
    case Kind::Person: return {option.rect.width(), kPersonHeight};
    }
    return {};
}

void NetworkMapDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The branches change pen, brush and font freely; the restore at the end keeps that from
    // reaching the next row, so no branch may return early.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const Kind kind = index.data(NetworkMapModel::KindRole).value<Kind>();
    const QString group = index.data(NetworkMapModel::GroupRole).toString();
    const QColor color = NetworkMapLogic::groupColor(group);
    const QColor border = QColor::fromRgba(Theme::kBorder);
    switch (kind) {
    case Kind::Gap: break;
    case Kind::Me: {
        // A top margin of 16 plus the radius of 40: the disc covers 16 to 96 of the row's 132
        // pixels.
        const QPointF c(r.center().x() + 0.5, r.top() + 16 + 40);
        // Four faint circles with radii 50, 47.5, 45 and 42.5, moved down by 4, build up a soft
        // shadow that is denser towards the disc. The largest ends at 56 + 4 + 50 = 110, still
        // inside the row. The solid disc must follow, as it covers their middle.
        for (int i = 4; i >= 1; --i) {
            p->setPen(Qt::NoPen);
            p->setBrush(Theme::withOpacity(Theme::kPrimary, 0.06));
            p->drawEllipse(c + QPointF(0, 4), 40 + i * 2.5, 40 + i * 2.5);
        }
        p->setBrush(QColor::fromRgba(Theme::kPrimary));
        p->drawEllipse(c, 40, 40);
        MaterialIcon::paint(*p, QRectF(c.x() - 14, c.y() - 26, 28, 28), u"person", Qt::white, 26);
        p->setPen(Qt::white);
        p->setFont(Theme::font(Theme::kFontSubtitle, QFont::Bold));
        p->drawText(QRectF(c.x() - 40, c.y() + 2, 80, 22), Qt::AlignCenter, QStringLiteral("我"));
        break;
    }
    case Kind::Header: {
        const QRectF card = QRectF(cardRect(r));
        const QPainterPath shape = cardPath(card, true, false, Theme::kCardRadius);
        // The opaque surface goes first so that the 10% tint blends with the card colour and not
        // with whatever lies behind the list.
        p->fillPath(shape, QColor::fromRgba(Theme::kSurface));
        p->fillPath(shape, Theme::withOpacity(color.rgba(), 0.10));
        const QRectF icon(card.left() + 14, card.center().y() - 11, 22, 22);
        MaterialIcon::paint(*p, icon, NetworkMapLogic::groupIcon(group), color, 20);
        const QString count = QString::number(index.data(NetworkMapModel::CountRole).toInt());
        QFont badgeFont = Theme::font(Theme::kFontSmall, QFont::DemiBold);
        // Eight pixels on either side of the count, but at least 26 in all: a count 7 wide would
        // need 23 and gets 26, one 20 wide gets 36.
        const int badgeWidth = std::max(26, QFontMetrics(badgeFont).horizontalAdvance(count) + 16);
        const QRectF badge(card.right() - 14 - badgeWidth, card.center().y() - 11, badgeWidth, 22);
        p->setFont(Theme::font(Theme::kFontSubtitle, QFont::Bold));
        p->setPen(color);
        // The name takes what is left between icon and badge, less 10 on each side, which is why
        // the badge is measured first. A long name is shortened with the font set just above, so
        // the measured and drawn widths agree.
        const QRectF name(icon.right() + 10, card.top(), badge.left() - icon.right() - 20, card.height());
        p->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(p->font()).elidedText(group, Qt::ElideRight, int(name.width())));
        p->setPen(Qt::NoPen);
        p->setBrush(Theme::withOpacity(color.rgba(), 0.20));
        p->drawRoundedRect(badge, 11, 11);
        p->setPen(color);
        p->setFont(badgeFont);
        p->drawText(badge, Qt::AlignCenter, count);
        break;
    }
    case Kind::Person: {
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString second = index.data(NetworkMapModel::SecondLineRole).toString();
        const QString phone = index.data(NetworkMapModel::PhoneRole).toString();
        const bool last = index.data(NetworkMapModel::LastRole).toBool();
        const PersonLayout l = personLayout(r, !second.isEmpty(), !phone.isEmpty());
        const QPainterPath shape = cardPath(QRectF(l.card), false, last, Theme::kCardRadius);
        p->fillPath(shape, QColor::fromRgba(option.state & QStyle::State_MouseOver ? Theme::kRowHover : Theme::kSurface));
        if (last) {
            p->setPen(QPen(border, 1));
            p->setBrush(Qt::NoBrush);
        }
        RowPainter::paintDisc(*p, QRectF(l.disc), color, PathLogic::initial(name), Theme::font(15, QFont::Bold), 0.15);
        // RowPainter expects its own layout type. Just the two text rectangles are copied, since
        // the disc, button and chevron are painted separately here.
        RowPainter::Layout lines;
        lines.title = l.title;
        lines.subtitle = l.subtitle;
        RowPainter::paintLines(*p, lines, name, second, RowPainter::lineStyle());
        if (!l.call.isEmpty()) {
            p->setPen(Qt::NoPen);
            p->setBrush(Theme::withOpacity(Theme::kSuccess, 0.12));
            // The circle is inset by 3, so it is 30 wide while the whole 36 pixel square answers
            // clicks.
            p->drawEllipse(QRectF(l.call).adjusted(3, 3, -3, -3));
            MaterialIcon::paint(*p, QRectF(l.call), u"call", QColor::fromRgba(Theme::kSuccess), 18);
        }
        MaterialIcon::paint(*p, QRectF(l.chevron), u"chevron_right", QColor::fromRgba(Theme::kChevron), 20);
        // Lines divide persons within a card; the last one ends at the card's rounded edge
        // instead.
        if (!last)
            RowPainter::paintSeparator(*p, l.card, l.title.left(), 0);
        // Painted after the row's fill and content, which would otherwise cover it.
        if (option.state & QStyle::State_HasFocus)
            FocusRing::paint(*p, QRectF(l.card).adjusted(3, 2, -3, -2), 10);
        break;
    }
    }
    p->restore();
}
