#include "screens/people/contacts_picker_model.h"

#include "config/theme.h"
#include "controls/material_icon.h"

#include <QPainter>

ContactsPickerModel::ContactsPickerModel(QObject *parent) : QAbstractListModel(parent) {}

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
    if (!m_shown.isEmpty())
        emit dataChanged(index(0), index(int(m_shown.size()) - 1), {SelectedRole});
}

int ContactsPickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QString ContactsPickerModel::initialOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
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
    case ImportedRole: return m_names && m_names->contains(c.displayName);
    case SelectedRole: return m_selected && !c.identifier.isEmpty() && m_selected->contains(c.identifier);
    case SubtitleRole: {
        QStringList parts;
        if (!c.phones.isEmpty() && !c.phones.first().isEmpty())
            parts << c.phones.first();
        if (!c.organization.isEmpty())
            parts << c.organization;
        return parts.join(QStringLiteral("  "));
    }
    case InitialRole: return initialOf(c.displayName);
    case IdentifierRole: return c.identifier;
    default: return {};
    }
}

QSize ContactsPickerDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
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
    p->setPen(QColor::fromRgba(0xFFF0F1F3));
    p->drawLine(r.left() + 108, r.bottom(), r.right() - 16, r.bottom());

    const QColor primary = QColor::fromRgba(Theme::kPrimary);
    const QColor muted = QColor::fromRgba(Theme::kTextMuted);
    // Checkbox.
    const QRectF box(r.left() + 20, r.center().y() - 10, 20, 20);
    if (imported) {
        p->setPen(QPen(QColor::fromRgba(0xFFD5D8DD), 1.5));
        p->setBrush(QColor::fromRgba(0xFFF1F2F4));
        p->drawRoundedRect(box, 4, 4);
    } else if (selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(primary);
        p->drawRoundedRect(box, 4, 4);
        MaterialIcon::paint(*p, box, u"check", Qt::white, 18);
    } else {
        p->setPen(QPen(QColor::fromRgba(0xFFB0B5BC), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(box, 4, 4);
    }
    // Disc with the initial.
    const QRectF disc(r.left() + 56, r.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->setBrush(imported ? QColor::fromRgba(0xFFE9EBEE) : Theme::withOpacity(Theme::kPrimary, 0.14));
    p->drawEllipse(disc);
    p->setPen(imported ? muted : primary);
    p->setFont(Theme::font(15, QFont::Bold));
    p->drawText(disc, Qt::AlignCenter, index.data(ContactsPickerModel::InitialRole).toString());

    const int textLeft = int(disc.right()) + 14;
    int textRight = r.right() - 16;
    if (imported) {
        const QFont badgeFont = Theme::font(11, QFont::DemiBold);
        const QString badge = QStringLiteral("已导入");
        const int w = QFontMetrics(badgeFont).horizontalAdvance(badge) + 16;
        const QRectF badgeRect(textRight - w, r.center().y() - 11, w, 22);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(0xFFEDEFF2));
        p->drawRoundedRect(badgeRect, 11, 11);
        p->setPen(muted);
        p->setFont(badgeFont);
        p->drawText(badgeRect, Qt::AlignCenter, badge);
        textRight = int(badgeRect.left()) - 8;
    }
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(ContactsPickerModel::SubtitleRole).toString();
    const QFont nameFont = Theme::font(15, QFont::DemiBold);
    const int width = std::max(0, textRight - textLeft);
    p->setFont(nameFont);
    p->setPen(imported ? muted : QColor::fromRgba(Theme::kText));
    const QRect nameRect(textLeft, subtitle.isEmpty() ? r.center().y() - 11 : r.center().y() - 20, width, 22);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(name.isEmpty() ? QStringLiteral("未知") : name,
                                                  Qt::ElideRight, width));
    if (!subtitle.isEmpty()) {
        const QFont subFont = Theme::font(12);
        p->setFont(subFont);
        p->setPen(muted);
        p->drawText(QRect(textLeft, r.center().y() + 3, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(subFont).elidedText(subtitle, Qt::ElideRight, width));
    }
    p->restore();
}
