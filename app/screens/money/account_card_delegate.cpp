/*
 * Works out where the parts of an account card lie and paints the row from that. paint measures
 * the balance first, because cardLayout places it at the right edge and leaves the name and type
 * lines the space between it and the badge. The base class supplies the swipe state and the split
 * into card and actions; only the revealed row gets a reveal above zero.
 */
#include "screens/money/account_card_delegate.h"

#include "config/theme.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"
#include "controls/row_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kDarkGreen(0x1B, 0x5E, 0x20);
const QColor kDarkRed(0xB7, 0x1C, 0x1C);
constexpr int kMargin = 16;
} // namespace

// A row of 360 by 84 gives a card area of 328 by 72 at (16, 6), so neighbouring cards stand 12
// apart.
QRect AccountCardDelegate::cardArea(const QRect &rect)
{
    return rect.adjusted(kMargin, 6, -kMargin, -6);
}

// Everything is placed relative to the card left by the split, so it moves as the card narrows.
// For a card of 328 by 72 at (16, 6) and a balance 80 wide, the badge starts at x 32, the text at
// 89 and the balance at 247; the text is 146 wide.
AccountCardDelegate::CardLayout AccountCardDelegate::cardLayout(const QRect &rect, double reveal, int balanceWidth)
{
    CardLayout l;
    const Split actions = split(cardArea(rect), reveal, kActionsShare);
    l.card = actions.content;
    l.editAction = actions.edit;
    l.deleteAction = actions.remove;
    l.badge = QRect(l.card.left() + 16, l.card.center().y() - 22, 44, 44);
    const int textLeft = l.badge.right() + 14;
    l.balance = QRect(l.card.right() - 16 - balanceWidth, l.card.center().y() - 12, balanceWidth, 24);
    // Keeps the text width from going negative: a very wide balance squeezes the name to 0.
    const int textRight = std::max(textLeft, l.balance.left() - 12);
    l.name = QRect(textLeft, l.card.center().y() - 22, textRight - textLeft, 22);
    l.typeLine = QRect(textLeft, l.card.center().y() + 2, textRight - textLeft, 18);
    return l;
}

QList<SwipeRowDelegate::Action> AccountCardDelegate::actions() const
{
    return {{QStringLiteral("编辑"), QStringLiteral("edit")}, {QStringLiteral("删除"), QStringLiteral("delete")}};
}

QSize AccountCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The 360 stands in until the option carries a width.
    return {option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight};
}

void AccountCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QFont balanceFont = Theme::font(Theme::kFontTitle, QFont::Bold);
    const QString balance = index.data(BalanceRole).toString();
    // Must use the font that draws the balance below, or the reserved width would not fit the
    // text.
    const int balanceWidth = QFontMetrics(balanceFont).horizontalAdvance(balance) + 2;
    const double reveal = index.row() == revealedRow() ? revealAmount() : 0.0;
    const CardLayout l = cardLayout(option.rect, reveal, balanceWidth);
    // Painted before the card, which is then drawn over them.
    if (reveal > 0.0) {
        const QFont actionFont = Theme::font(13, QFont::DemiBold);
        RowPainter::paintSwipeAction(*p, l.editAction, QColor::fromRgba(Theme::kPrimary), QStringLiteral("edit"),
                                     QStringLiteral("编辑"), actionFont);
        RowPainter::paintSwipeAction(*p, l.deleteAction, QColor::fromRgba(Theme::kError), QStringLiteral("delete"),
                                     QStringLiteral("删除"), actionFont);
    }
    QPainterPath card;
    // The half-pixel inset centres the 1-pixel border on whole pixels, so antialiasing does not
    // blur it over two.
    card.addRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), Theme::kAppCardRadius, Theme::kAppCardRadius);
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->fillPath(card, QColor::fromRgba(hovered ? Theme::kRowHover : Theme::kSurface));
    p->setPen(QPen(QColor::fromRgba(Theme::kBorder), 1));
    p->drawPath(card);

    p->setPen(Qt::NoPen);
    p->setBrush(QColor::fromRgba(Theme::kPrimaryPale));
    p->drawEllipse(l.badge);
    // An empty badge must be ruled out before constFirst(), which needs an element. toUcs4 joins
    // surrogate pairs, so an emoji is tested as one code point.
    const QString badge = index.data(BadgeRole).toString();
    const QFont badgeFont = Theme::font(22);
    // Without a colour emoji font the default card glyph would paint as an
    // empty box: the icon font's card stands in for it.
    if (!badge.isEmpty() && !QFontMetrics(badgeFont).inFontUcs4(badge.toUcs4().constFirst())) {
        MaterialIcon::paint(*p, QRectF(l.badge).adjusted(10, 10, -10, -10), u"credit_card",
                            QColor::fromRgba(Theme::kPrimary), 24);
    } else {
        p->setFont(badgeFont);
        p->setPen(QColor::fromRgba(Theme::kText));
        p->drawText(l.badge, Qt::AlignCenter, badge);
    }

    RowPainter::Layout lines;
    lines.title = l.name;
    lines.subtitle = l.typeLine;
    RowPainter::paintLines(*p, lines, index.data(NameRole).toString(), index.data(TypeLineRole).toString(),
                           RowPainter::lineStyle());
    p->setFont(balanceFont);
    p->setPen(index.data(NegativeRole).toBool() ? kDarkRed : kDarkGreen);
    p->drawText(l.balance, Qt::AlignRight | Qt::AlignVCenter, balance);
    // The ring lies 2 outside the card, with the radius enlarged by 2 to keep its corners
    // parallel.
    if (option.state & QStyle::State_HasFocus)
        FocusRing::paint(*p, QRectF(l.card).adjusted(-2, -2, 2, 2), Theme::kAppCardRadius + 2);
    p->restore();
}
