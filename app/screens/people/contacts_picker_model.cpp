/*
 * Supplies the picker's rows and paints them. The model keeps its own list of the shown contacts
 * but only points at the sets of imported names and selected ids, and answers each role from them
 * when asked. A tick therefore needs just a change in the set and a call of selectionChanged(),
 * while a new list needs setContacts(). The delegate reads everything through roles and holds no
 * state.
 */
#include "screens/people/contacts_picker_model.h"

#include "config/theme.h"
#include "controls/focus_ring.h"
#include "controls/material_icon.h"
#include "controls/row_painter.h"

#include <QPainter>

ContactsPickerModel::ContactsPickerModel(QObject *parent) : QAbstractListModel(parent) {}

// Both sets stay the caller's and must live as long as the model may be asked for data; null means
// that nothing is marked. The reset makes attached views drop their current row, so call this for
// a new list, not for a tick.
void ContactsPickerModel::setContacts(const QList<Contact> &shown, const QSet<QString> *existingNames,
                                      const QSet<QString> *selected)
{
    beginResetModel();
    m_shown = shown;
    m_names = existingNames;
    m_selected = selected;
    endResetModel();
}

void ContactsPickerModel::selectionChanged()
{
    // An empty list has no last row: size() - 1 would be -1. Only SelectedRole is named, as the
    // other roles do not depend on the selection.
    if (!m_shown.isEmpty())
        emit dataChanged(index(0), index(int(m_shown.size()) - 1), {SelectedRole});
}

int ContactsPickerModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QString ContactsPickerModel::initialOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane takes two UTF-16 units, and cutting it after one would
    // leave half a character: an emoji in front gives length 2, "anna" gives 1 and "A".
    const int len = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(len).toUpper();
}

QVariant ContactsPickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Contact &c = m_shown[index.row()];
    switch (role) {
    case Qt::DisplayRole: return c.displayName;
    // Imported goes by name but selected by identifier, so two contacts with the same name share
    // the first mark and not the second. A contact without an identifier never counts as selected.
    case ImportedRole: return m_names && m_names->contains(c.displayName);
    case SelectedRole: return m_selected && !c.identifier.isEmpty() && m_selected->contains(c.identifier);
    // Only the first phone is used, and empty parts are left out: "123" and "Studio" give "123
    // Studio", a missing phone gives just "Studio".
    case SubtitleRole: {
        QStringList parts;
        if (!c.phones.isEmpty() && !c.phones.first().isEmpty())
            parts << c.phones.first();
        if (!c.organization.isEmpty())
            parts << c.organization;
        return parts.join(QStringLiteral("  "));
    }
    case Qt::AccessibleTextRole:
        return RowPainter::accessibleText({c.displayName, data(index, SubtitleRole).toString(),
                                           data(index, ImportedRole).toBool() ? QStringLiteral("已导入") : QString()});
    case InitialRole: return initialOf(c.displayName);
    case IdentifierRole: return c.identifier;
    default: return {};
    }
}

QSize ContactsPickerDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The same height for each row, which the list relies on when it treats item sizes as uniform.
    return {option.rect.width(), kRowHeight};
}

void ContactsPickerDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool imported = index.data(ContactsPickerModel::ImportedRole).toBool();
    const bool selected = index.data(ContactsPickerModel::SelectedRole).toBool();
    p->fillRect(r, selected ? Theme::withOpacity(Theme::kPrimary, 0.07) : QColor(Qt::white));
    RowPainter::paintSeparator(*p, r, r.left() + 108, 16);

    const QColor primary = QColor::fromRgba(Theme::kPrimary);
    const QColor muted = QColor::fromRgba(Theme::kTextMuted);
    // Checkbox.
    const QRectF box(r.left() + 20, r.center().y() - 10, 20, 20);
    // Imported comes before selected, so such a row shows the grey box whatever the selection
    // says.
    if (imported) {
        p->setPen(QPen(QColor::fromRgba(Theme::kMarkOffBorder), 1.5));
        p->setBrush(QColor::fromRgba(Theme::kMarkOffFill));
        p->drawRoundedRect(box, 4, 4);
    } else if (selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(primary);
        p->drawRoundedRect(box, 4, 4);
        MaterialIcon::paint(*p, box, u"check", Qt::white, 18);
    } else {
        p->setPen(QPen(QColor::fromRgba(Theme::kTextDisabled), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(box, 4, 4);
    }
    // Disc with the initial, the name and the phone, the badge at the end.
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(ContactsPickerModel::SubtitleRole).toString();
    const QFont badgeFont = Theme::font(11, QFont::DemiBold);
    const QString badge = QStringLiteral("已导入");
    RowPainter::Spec spec;
    spec.leadInset = 56;
    spec.leadSize = 36;
    spec.leadGap = 14;
    spec.endInset = 16;
    // The text's width plus 8 px of padding on each side; 0 reserves no badge, leaving the room to
    // the name.
    spec.trailingWidth = imported ? QFontMetrics(badgeFont).horizontalAdvance(badge) + 16 : 0;
    spec.trailingHeight = 22;
    spec.trailingGap = 8;
    spec.hasSubtitle = !subtitle.isEmpty();
    const RowPainter::Layout l = RowPainter::layout(r, spec);
    if (!imported) {
        RowPainter::paintDisc(*p, l.lead, primary, index.data(ContactsPickerModel::InitialRole).toString(),
                              Theme::font(15, QFont::Bold), 0.14);
    } else {
        // An imported contact: a grey disc and the badge.
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(Theme::kMutedFill));
        p->drawEllipse(QRectF(l.lead));
        p->setPen(muted);
        p->setFont(Theme::font(15, QFont::Bold));
        p->drawText(QRectF(l.lead), Qt::AlignCenter, index.data(ContactsPickerModel::InitialRole).toString());
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(Theme::kBadgeFill));
        // The radius is half the badge height of 22, which gives fully round ends.
        p->drawRoundedRect(QRectF(l.trailing), 11, 11);
        p->setPen(muted);
        p->setFont(badgeFont);
        p->drawText(QRectF(l.trailing), Qt::AlignCenter, badge);
    }
    RowPainter::LineStyle style = RowPainter::lineStyle();
    if (imported)
        style.titleColor = muted;
    // The placeholder is only painted: DisplayRole stays empty for a contact without a name.
    RowPainter::paintLines(*p, l, name.isEmpty() ? QStringLiteral("未知") : name, subtitle, style);
    if (option.state & QStyle::State_HasFocus)
        FocusRing::paint(*p, QRectF(r).adjusted(6, 2, -6, -2), 8);
    // Pairs with save() at the top, because the view uses the same painter for the following rows.
    p->restore();
}
