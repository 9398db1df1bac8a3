/*
 * Works out where the parts of a task card sit and draws them from the model's roles. Painting and
 * check box hits both go through layoutOf, which reads the roles and hands plain values to
 * cardLayout, so a click is tested against the same rectangles that are drawn. sizeHint takes its
 * height from rowHeight, whose conditions for the due and names lines have to match those in
 * layoutOf, or the text would not fit the row. An empty rectangle in the layout means the part is
 * absent, and paint skips it.
 */
#include "screens/today/task_list_delegate.h"

#include "config/theme.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"
#include "controls/row_painter.h"
#include "screens/today/task_list_logic.h"
#include "screens/today/task_list_model.h"

#include <QPainter>
#include <QPainterPath>

namespace {

struct Fonts {
    QFont title = Theme::font(15, QFont::DemiBold);
    QFont line = Theme::font(12, QFont::Normal);
    QFont tag = Theme::font(11, QFont::DemiBold);
    QFont action = Theme::font(13, QFont::DemiBold);
};

// Built on the first call rather than at program start, because a QFont needs the application
// object to exist. tagWidth measures with the same tag font that paint draws with, so the pill
// fits its text.
const Fonts &fonts()
{
    static const Fonts f;
    return f;
}

constexpr int kCardInsetX = 12;
constexpr int kCardInsetY = 5;
constexpr int kLineHeight = 18;
constexpr int kTitleHeight = 22;

} // namespace

TaskListDelegate::TaskListDelegate(QObject *parent) : SwipeRowDelegate(parent) {}

QRect TaskListDelegate::cardArea(const QRect &rect)
{
    return rect.adjusted(kCardInsetX, kCardInsetY, -kCardInsetX, -kCardInsetY);
}

// The fixed part is 10 + 24 + 22 = 56, so a card with a title alone gets the minimum of 64; one
// extra line gives 76 and two give 96. Each line counts 2 px of gap, as in cardLayout.
int TaskListDelegate::rowHeight(bool hasDue, bool hasNames)
{
    const int lines = (hasDue ? 1 : 0) + (hasNames ? 1 : 0);
    return std::max(64, 2 * kCardInsetY + 24 + kTitleHeight + lines * (kLineHeight + 2));
}

// Zero tells cardLayout to leave the pill out and give its space to the text. The extra 16 px are
// the padding, 8 on each side of the centred text.
int TaskListDelegate::tagWidth(int days)
{
    if (days <= 0)
        return 0;
    return QFontMetrics(fonts().tag).horizontalAdvance(TaskListLogic::overdueTag(days)) + 16;
}

TaskListDelegate::CardLayout TaskListDelegate::cardLayout(const QRect &rect, double reveal, bool recurring,
                                                          bool hasDue, bool hasNames, int tagWidthPx)
{
    CardLayout l;
    // The rest is placed relative to l.card, so the bar, text and check box follow the card when
    // the swipe actions take part of its width.
    const Split actions = split(cardArea(rect), reveal, kActionsShare);
    l.card = actions.content;
    l.editAction = actions.edit;
    l.deleteAction = actions.remove;

    l.bar = QRect(l.card.left() + 10, l.card.top() + 12, 4, l.card.height() - 24);
    l.check = QRect(l.card.right() - 14 - kCheckSize, l.card.center().y() - kCheckSize / 2, kCheckSize,
                    kCheckSize);
    // The end side is filled from the right: check box, then pill, then text. For a card spanning
    // x 12 to 347 the check box starts at 309 and the text ends at 299; a 60 px pill would start
    // at 239 and pull the text end back to 231.
    int textRight = l.check.left() - 10;
    if (tagWidthPx > 0) {
        l.overdueTag = QRect(textRight - tagWidthPx, l.card.center().y() - 11, tagWidthPx, 22);
        textRight = l.overdueTag.left() - 8;
    }
    const int lines = 1 + (hasDue ? 1 : 0) + (hasNames ? 1 : 0);
    const int textHeight = kTitleHeight + (lines - 1) * (kLineHeight + 2);
    // Centres the text block on the card. With both extra lines the block is 22 + 2 * 20 = 62 px
    // high, so it starts 31 px above the centre.
    int y = l.card.center().y() - textHeight / 2;
    int left = l.bar.right() + 12;
    // On a card narrowed by the swipe, textRight can fall left of the text start. The clamp turns
    // negative widths into zero, and a zero-width due or names rectangle is empty, so paint drops
    // that line.
    const int right = std::max(left, textRight);
    if (recurring) {
        l.repeatIcon = QRect(left, y + 3, 16, 16);
        l.title = QRect(left + 20, y, std::max(0, right - left - 20), kTitleHeight);
    } else {
        l.title = QRect(left, y, right - left, kTitleHeight);
    }
    y += kTitleHeight + 2;
    if (hasDue) {
        l.due = QRect(left, y, right - left, kLineHeight);
        y += kLineHeight + 2;
    }
    if (hasNames)
        l.names = QRect(left, y, right - left, kLineHeight);
    return l;
}

TaskListDelegate::CardLayout TaskListDelegate::layoutOf(const QRect &rect, const QModelIndex &index) const
{
    // The swipe offset belongs to one row; the others are laid out closed.
    const double reveal = index.row() == revealedRow() ? revealAmount() : 0.0;
    return cardLayout(rect, reveal, index.data(TaskListModel::RecurringRole).toBool(),
                      !index.data(TaskListModel::DueTextRole).toString().isEmpty(),
                      !index.data(TaskListModel::NamesRole).toString().isEmpty(),
                      tagWidth(index.data(TaskListModel::OverdueDaysRole).toInt()));
}

bool TaskListDelegate::hitsCheck(const QRect &rect, const QModelIndex &index, const QPoint &pos) const
{
    // A little slack around the box: it is the card's smallest target.
    return layoutOf(rect, index).check.adjusted(-8, -8, 8, 8).contains(pos);
}

QSize TaskListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Falls back to 360 px when the option carries no width yet.
    return {option.rect.width() > 0 ? option.rect.width() : 360,
            rowHeight(!index.data(TaskListModel::DueTextRole).toString().isEmpty(),
                      !index.data(TaskListModel::NamesRole).toString().isEmpty())};
}

void TaskListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view paints its rows with one painter, so pen, brush, font and clip are put back by the
    // restore at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const Fonts &f = fonts();
    const CardLayout l = layoutOf(option.rect, index);
    const QString title = index.data(TaskListModel::TitleRole).toString();
    const QString due = index.data(TaskListModel::DueTextRole).toString();
    const QString names = index.data(TaskListModel::NamesRole).toString();
    const int overdue = index.data(TaskListModel::OverdueDaysRole).toInt();
    const bool completed = index.data(TaskListModel::CompletedRole).toBool();

    // Skips the actions unless this row is the revealed one and the edit button starts inside the
    // card area.
    if (!l.editAction.isEmpty() && l.editAction.left() <= option.rect.right() - kCardInsetX
        && index.row() == revealedRow() && revealAmount() > 0) {
        QPainterPath clip;
        // One rounded shape spans the card and both buttons, which rounds the outer corners of the
        // delete button while the inner edges stay straight. The + 1 is needed because
        // QRect::right() is the last pixel inside.
        clip.addRoundedRect(QRectF(l.card.left(), l.card.top(), l.deleteAction.right() - l.card.left() + 1,
                                   l.card.height()),
                            12, 12);
        p->setClipPath(clip);
        p->fillRect(l.editAction, QColor::fromRgba(Theme::kPrimary));
        p->fillRect(l.deleteAction, QColor::fromRgba(Theme::kError));
        const auto drawAction = [&](const QRect &a, const char *icon, const QString &text) {
            // Below 24 px the 20 px icon would no longer fit with a margin, so a barely opened
            // button shows its colour alone.
            if (a.width() < 24)
                return;
            MaterialIcon::paint(*p, QRect(a.center().x() - 10, a.center().y() - 20, 20, 20),
                                QString::fromLatin1(icon), Qt::white, 20);
            p->setFont(f.action);
            p->setPen(Qt::white);
            p->drawText(QRect(a.left(), a.center().y() + 2, a.width(), 20), Qt::AlignCenter, text);
        };
        drawAction(l.editAction, "edit", QStringLiteral("修改"));
        drawAction(l.deleteAction, "delete", QStringLiteral("删除"));
        // The clip has to end here: the focus ring drawn later reaches 2 px outside the card and
        // would be cut off.
        p->setClipping(false);
    }

    const bool hovered = option.state & QStyle::State_MouseOver;
    p->setPen(QPen(QColor::fromRgba(Theme::kBorder), 1));
    p->setBrush(QColor::fromRgba(hovered ? Theme::kRowHover : Theme::kSurface));
    // The half-pixel inset centres the 1 px pen on whole pixels, which keeps the border sharp and
    // inside the card.
    p->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    p->setPen(Qt::NoPen);
    p->setBrush(index.data(TaskListModel::BarColorRole).value<QColor>());
    p->drawRoundedRect(l.bar, 2, 2);

    const QColor grey = QColor::fromRgba(Theme::kTextMuted);
    if (!l.repeatIcon.isEmpty())
        MaterialIcon::paint(*p, l.repeatIcon, u"repeat", QColor::fromRgba(Theme::kPrimary), 16);
    // A copy, because the fonts are shared by all rows and the strike-out is for this one. The
    // same copy measures the elision, so the shortened title matches what is drawn.
    QFont titleFont = f.title;
    titleFont.setStrikeOut(completed);
    p->setFont(titleFont);
    p->setPen(completed ? grey : QColor::fromRgba(Theme::kText));
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, l.title.width()));

    p->setFont(f.line);
    if (!l.due.isEmpty()) {
        const QColor color = index.data(TaskListModel::DueColorRole).value<QColor>();
        MaterialIcon::paint(*p, QRect(l.due.left(), l.due.top() + 2, 14, 14), u"schedule", color, 14);
        p->setPen(color);
        p->drawText(l.due.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, due);
    }
    if (!l.names.isEmpty()) {
        MaterialIcon::paint(*p, QRect(l.names.left(), l.names.top() + 2, 14, 14), u"people", grey, 14);
        p->setPen(grey);
        // The 14 px icon and a 4 px gap come off first, and the names are elided to the width that
        // remains.
        const QRect text = l.names.adjusted(18, 0, 0, 0);
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(f.line).elidedText(names, Qt::ElideRight, text.width()));
    }
    // The rectangle is empty when the overdue days are zero, so no second check is needed. The
    // radius of 11 is half the pill's height and gives it round ends.
    if (!l.overdueTag.isEmpty()) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xFF, 0xEB, 0xEE));
        p->drawRoundedRect(l.overdueTag, 11, 11);
        p->setFont(f.tag);
        p->setPen(QColor::fromRgba(Theme::kError));
        p->drawText(l.overdueTag, Qt::AlignCenter, TaskListLogic::overdueTag(overdue));
    }
    // The check box.
    const QRectF box = QRectF(l.check).adjusted(1, 1, -1, -1);
    if (completed) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(Theme::kSuccess));
        p->drawRoundedRect(box, 6, 6);
        MaterialIcon::paint(*p, box, u"check", Qt::white, 18);
    } else {
        p->setPen(QPen(QColor(0xC0, 0xC4, 0xCA), 1.5));
        p->setBrush(Qt::white);
        p->drawRoundedRect(box, 6, 6);
    }
    if (option.state & QStyle::State_HasFocus)
        FocusRing::paint(*p, QRectF(l.card).adjusted(-2, -2, 2, 2), 14);
    p->restore();
}
