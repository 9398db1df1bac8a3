/*
 * Draws the money tab's rows directly from the list model. paint() asks the model for the row kind
 * and sends the extra last row to paintMore() and the others to paintTransaction(), which combines
 * the cached texts of displayAt() with the rectangles and font sizes of rowLayout(). The layout
 * depends on its arguments alone, and the swipe position from the base class counts only for the
 * row it names as revealed.
 */
#include "screens/money/transaction_list_delegate.h"

#include "config/theme.h"
#include "controls/focus_ring.h"
#include "controls/row_painter.h"
#include "screens/money/transaction_list_model.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

QFont font(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    return Theme::font(pixelSize, weight);
}

} // namespace

TransactionListDelegate::TransactionListDelegate(QObject *parent) : SwipeRowDelegate(parent) {}

TransactionListDelegate::RowLayout TransactionListDelegate::rowLayout(const QRect &rect, double reveal,
                                                                      bool hasSubtitle, double fontScale,
                                                                      int amountLength)
{
    RowLayout l;
    const Split actions = split(rect, reveal, kActionsShare);
    l.content = actions.content;
    l.editAction = actions.edit;
    l.deleteAction = actions.remove;

    // Font sizes follow the full row, so they do not jump while swiping.
    l.narrow = 0.3 * (rect.width() - 2 * kSidePadding) < 80;
    // With a side padding of 12, a row 290 wide is narrow (0.3 * 266 = 79.8) and one 291 wide is
    // not (80.1). The narrow sizes ignore fontScale.
    if (l.narrow) {
        l.dateFontSize = 11;
        l.amountFontSize = 12;
    } else {
        // At scale 1.2 the date gets 16 (15.6 rounded) and the amount 19 (19.2 rounded), or 16
        // from 10 characters on.
        l.dateFontSize = int(std::lround(13 * fontScale));
        l.amountFontSize = int(std::lround((amountLength >= 10 ? 13 : 16) * fontScale));
    }

    const QRect inner = l.content.adjusted(kSidePadding, 0, -kSidePadding, 0);
    // A far swipe can leave less room than the two paddings take; the clamp keeps column widths
    // from going negative.
    const int w = std::max(0, inner.width());
    const int leftW = w * 3 / 10;
    const int rightW = w * 3 / 10;
    // The middle column takes what integer division drops, so the three fill w exactly: 335 gives
    // 100, 135 and 100.
    const int midW = w - leftW - rightW;
    const int gap = 8;
    const int mid = inner.top() + inner.height() / 2;
    const QRect left(inner.left(), inner.top(), leftW, inner.height());
    // QRect::right() is left + width - 1, so the + 1 starts this column on the next free pixel.
    const QRect middle(left.right() + 1, inner.top(), midW, inner.height());
    const QRect right(middle.right() + 1, inner.top(), rightW, inner.height());

    l.date = QRect(left.left(), mid - 21, std::max(0, left.width() - gap), 20);
    l.kind = QRect(left.left(), mid + 2, std::max(0, left.width() - gap), 18);
    // In a row 64 high from y 0, mid is 32: the title starts at 10 and the subtitle at 34, while a
    // title alone starts at 21 and is centred.
    if (hasSubtitle) {
        l.title = QRect(middle.left(), mid - 22, middle.width(), 22);
        l.subtitle = QRect(middle.left(), mid + 2, middle.width(), 18);
    } else {
        l.title = QRect(middle.left(), mid - 11, middle.width(), 22);
    }
    l.amount = QRect(right.left() + gap, mid - 12, std::max(0, right.width() - gap), 24);
    return l;
}

QSize TransactionListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    return {option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight};
}

void TransactionListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // Saving and restoring here also covers the early return in paintTransaction(), so no font,
    // pen or hint reaches the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(TransactionListModel::RowKindRole).toInt() == int(TransactionListModel::RowKind::More))
        paintMore(painter, option.rect);
    else
        paintTransaction(painter, option, index);
    painter->restore();
}

void TransactionListDelegate::paintTransaction(QPainter *p, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    // displayAt() exists only on this model, so a row reached through a proxy model would stay
    // blank.
    const auto *model = qobject_cast<const TransactionListModel *>(index.model());
    if (!model)
        return;
    const TransactionListModel::Display &d = model->displayAt(index.row());
    const QColor color = TransactionListLogic::kindColor(d.kind);
    const double reveal = index.row() == revealedRow() ? revealAmount() : 0.0;
    const RowLayout l = rowLayout(option.rect, reveal, !d.subtitle.isEmpty(), m_fontScale, int(d.amount.size()));

    if (reveal > 0.0) {
        paintEditDelete(*p, {l.content, l.editAction, l.deleteAction}, font(13, QFont::DemiBold));
    }
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->fillRect(l.content, QColor::fromRgba(hovered ? Theme::kRowHover : Theme::kSurface));
    RowPainter::paintSeparator(*p, l.content, l.content.left() + kSidePadding, kSidePadding);

    const auto drawElided = [p](const QRect &r, const QString &text, const QFont &f, const QColor &c,
                                Qt::Alignment align) {
        // Columns closed by a swipe have width 0 and are skipped, as is an absent subtitle.
        if (r.width() <= 0 || text.isEmpty())
            return;
        p->setFont(f);
        p->setPen(c);
        p->drawText(r, int(align | Qt::AlignVCenter), QFontMetrics(f).elidedText(text, Qt::ElideRight, r.width()));
    };
    drawElided(l.date, d.date, font(l.dateFontSize), QColor::fromRgba(Theme::kTextSecondary), Qt::AlignLeft);
    drawElided(l.kind, TransactionListLogic::kindLabel(d.kind), font(12, QFont::Medium), color, Qt::AlignLeft);
    const RowPainter::LineStyle &style = RowPainter::lineStyle();
    drawElided(l.title, d.title, style.titleFont, style.titleColor, Qt::AlignLeft);
    drawElided(l.subtitle, d.subtitle, style.subtitleFont, style.subtitleColor, Qt::AlignLeft);
    drawElided(l.amount, d.amount, font(l.amountFontSize, QFont::DemiBold), color, Qt::AlignRight);

    if (option.state & QStyle::State_HasFocus)
        FocusRing::paint(*p, QRectF(l.content).adjusted(4, 2, -4, -2), 8);
}
