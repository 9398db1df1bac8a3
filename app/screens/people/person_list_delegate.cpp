/*
 * Draws the rows of the people list straight from model roles. paint reads the row kind and hands
 * over to the painter for that kind, while rowHeight gives sizeHint the matching height. For a
 * person row, paintPerson measures the hub count, lets personLayout turn the row rectangle and the
 * reveal amount into part rectangles, and then draws from those. Measuring and drawing share one
 * set of fonts, built on first use.
 */
#include "screens/people/person_list_delegate.h"

#include "config/theme.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"
#include "controls/row_painter.h"
#include "screens/people/person_list_model.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// Letter spacing is set in absolute pixels, and only when it is not 0. The result is not kept
// here; fonts() holds the shared ones.
QFont cachedFont(int pixelSize, QFont::Weight weight, double spacing = 0)
{
    QFont f = Theme::font(pixelSize, weight);
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

struct Fonts {
    QFont section = cachedFont(12, QFont::DemiBold, 1.5);
    QFont count = cachedFont(11, QFont::Normal);
    QFont name = cachedFont(15, QFont::DemiBold);
    QFont subtitle = cachedFont(12, QFont::Normal);
    QFont hub = cachedFont(12, QFont::Normal);
    QFont action = cachedFont(13, QFont::DemiBold);
};

const Fonts &fonts()
{
    // Built on the first call instead of at program start, when there may be no application object
    // yet for fonts to rely on.
    static const Fonts f;
    return f;
}

} // namespace

PersonListDelegate::PersonListDelegate(QObject *parent) : SwipeRowDelegate(parent) {}

// Takes the kind as the int that KindRole delivers. A value outside RowKind falls through the
// switch and gets the height of a person row.
int PersonListDelegate::rowHeight(int kind)
{
    switch (PersonListModel::RowKind(kind)) {
    case PersonListModel::RowKind::Section: return kSectionHeight;
    case PersonListModel::RowKind::Person: return kPersonHeight;
    case PersonListModel::RowKind::More: return kMoreHeight;
    }
    return kPersonHeight;
}

PersonListDelegate::PersonLayout PersonListDelegate::personLayout(const QRect &rect, double reveal,
                                                                  bool hasSubtitle, bool hasHub, int hubWidth)
{
    PersonLayout l;
    // The row narrows from the end so that the person stays readable.
    const Split actions = split(rect, reveal, kActionsShare);
    // Everything below is laid out in the content part, so the avatar, texts and chevron move
    // along as the actions are revealed.
    l.content = actions.content;
    l.editAction = actions.edit;
    l.deleteAction = actions.remove;

    RowPainter::Spec spec;
    spec.leadInset = 16;
    spec.leadSize = kAvatarSize;
    spec.leadNudge = 1;
    spec.leadGap = 12;
    spec.endInset = 12;
    spec.trailingWidth = 20;
    spec.hasSubtitle = hasSubtitle;
    const RowPainter::Layout row = RowPainter::layout(l.content, spec);
    l.avatar = row.lead;
    l.chevron = row.trailing;
    l.name = row.title;
    l.subtitle = row.subtitle;
    // With textRight at 300 and a hub 26 wide, the hub starts at 274 and the name's last pixel is
    // 265, which leaves 8 free pixels between them.
    if (hasHub) {
        // The hub count sits between the text and the chevron.
        l.hub = QRect(row.textRight - hubWidth, row.trailing.top(), hubWidth, 20);
        const int right = l.hub.left() - 8;
        // QRect::right() is the last pixel inside, so the lower bound of left - 1 gives a width of
        // 0, never a negative one, when the hub leaves no room.
        l.name.setRight(std::max(l.name.left() - 1, right - 1));
        if (!l.subtitle.isEmpty())
            l.subtitle.setRight(std::max(l.subtitle.left() - 1, right - 1));
    }
    return l;
}

QSize PersonListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // 360 stands in for the width as long as the option has no width yet.
    return {option.rect.width() > 0 ? option.rect.width() : 360,
            rowHeight(index.data(PersonListModel::KindRole).toInt())};
}

void PersonListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // The row painters change pen, brush and font; save and restore keep that from leaking into
    // the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (PersonListModel::RowKind(index.data(PersonListModel::KindRole).toInt())) {
    case PersonListModel::RowKind::Section: paintSection(painter, option.rect, index); break;
    case PersonListModel::RowKind::Person: paintPerson(painter, option, index); break;
    case PersonListModel::RowKind::More: paintMore(painter, option.rect); break;
    }
    painter->restore();
}

// Works from the start to the end, each piece placed from the right edge of the one before. In a
// row at 0,0 that is 360 wide, the bar covers x 16 to 18, the label starts at 26 and the rule runs
// at y 25 up to x 343.
void PersonListDelegate::paintSection(QPainter *p, const QRect &r, const QModelIndex &index) const
{
    const QColor color = index.data(PersonListModel::ColorRole).value<QColor>();
    const QString label = index.data(PersonListModel::LabelRole).toString();
    const int count = index.data(PersonListModel::CountRole).toInt();
    const int baseY = r.top() + 16;
    const QRect bar(r.left() + 16, baseY + 2, 3, 14);
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    p->drawRoundedRect(bar, 1.5, 1.5);

    const Fonts &f = fonts();
    p->setFont(f.section);
    // The bar was drawn with NoPen, and text needs a pen to show at all.
    p->setPen(QColor::fromRgba(Theme::kTextMuted));
    const QFontMetrics fm(f.section);
    const int labelWidth = fm.horizontalAdvance(label);
    const QRect labelRect(bar.right() + 8, baseY, labelWidth + 2, 18);
    p->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, label);

    p->setFont(f.count);
    const QString countText = QString::number(count);
    const int countWidth = QFontMetrics(f.count).horizontalAdvance(countText);
    const QRect countRect(labelRect.right() + 6, baseY, countWidth + 2, 18);
    p->setPen(QColor::fromRgba(Theme::kTextDisabled));
    p->drawText(countRect, Qt::AlignLeft | Qt::AlignVCenter, countText);

    p->setPen(QPen(QColor::fromRgba(Theme::kDivider), 1));
    const int lineY = baseY + 9;
    p->drawLine(countRect.right() + 10, lineY, r.right() - 16, lineY);
}

// Paints from back to front: actions, row background, separator, avatar, texts, hub, chevron and
// last the focus ring.
void PersonListDelegate::paintPerson(QPainter *p, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const QRect r = option.rect;
    const QString name = index.data(PersonListModel::LabelRole).toString();
    const QString subtitle = index.data(PersonListModel::SubtitleRole).toString();
    const QString initials = index.data(PersonListModel::InitialsRole).toString();
    const QColor avatar = index.data(PersonListModel::ColorRole).value<QColor>();
    const int relations = index.data(PersonListModel::RelationCountRole).toInt();
    const Fonts &f = fonts();
    const QString hubText = QString::number(relations);
    // Icon 16, gap 3, then the number: a number 14 pixels wide makes 33. The text offset of 19
    // further down is the same 16 + 3 and must change with it.
    const int hubWidth = 16 + 3 + QFontMetrics(f.hub).horizontalAdvance(hubText);
    // Just one row can be revealed at a time; the others are laid out with 0.
    const double reveal = index.row() == revealedRow() ? revealAmount() : 0.0;
    const PersonLayout l = personLayout(r, reveal, !subtitle.isEmpty(), relations > 0, hubWidth);

    if (reveal > 0.0) {
        paintEditDelete(*p, {l.content, l.editAction, l.deleteAction}, f.action);
    }

    const bool hovered = option.state & QStyle::State_MouseOver;
    // Fills the content part alone, so the actions painted before stay visible beside it.
    p->fillRect(l.content, QColor::fromRgba(hovered ? Theme::kRowHover : Theme::kSurface));
    // Thin separator under the row, aligned with the text.
    RowPainter::paintSeparator(*p, l.content, l.name.left(), 12);

    RowPainter::paintDisc(*p, l.avatar, avatar, initials, cachedFont(14, QFont::Bold));
    // Uses the rectangles from personLayout, which are already shortened for the hub.
    RowPainter::Layout lines;
    lines.title = l.name;
    lines.subtitle = l.subtitle;
    RowPainter::paintLines(*p, lines, name, subtitle, RowPainter::lineStyle());
    // The same condition went into personLayout as hasHub; without it l.hub is an empty rectangle.
    if (relations > 0) {
        const QColor hubColor = QColor::fromRgba(Theme::kPrimary);
        MaterialIcon::paint(*p, QRectF(l.hub.left(), l.hub.top() + 2, 16, 16), u"hub", hubColor, 16);
        p->setFont(f.hub);
        p->setPen(hubColor);
        p->drawText(l.hub.adjusted(19, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, hubText);
    }
    RowPainter::paintTrailingIcon(*p, l.chevron, QStringLiteral("chevron_right"), QColor::fromRgba(Theme::kChevron));
    if (option.state & QStyle::State_HasFocus)
        FocusRing::paint(*p, QRectF(l.content).adjusted(4, 2, -4, -2), 8);
}
