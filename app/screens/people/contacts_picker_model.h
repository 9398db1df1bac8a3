#pragma once

#include "platform/contacts_store.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>

// The shown contacts of the contacts picker, with their imported and
// selected marks, and the delegate that paints one row: a checkbox, a disc
// with the first character, the name, the first phone and the company; an
// imported contact is greyed with the badge "已导入", a selected one tinted.
class ContactsPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ImportedRole = Qt::UserRole + 1, SelectedRole, SubtitleRole, InitialRole, IdentifierRole };

    explicit ContactsPickerModel(QObject *parent = nullptr);

    void setContacts(const QList<Contact> &shown, const QSet<QString> *existingNames,
                     const QSet<QString> *selected);
    // Repaints the marks after the selection changed.
    void selectionChanged();
    const Contact &contactAt(int row) const { return m_shown[row]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // First character of the name in upper case, "?" for an empty name.
    static QString initialOf(const QString &name);

private:
    QList<Contact> m_shown;
    const QSet<QString> *m_names = nullptr;
    const QSet<QString> *m_selected = nullptr;
};

class ContactsPickerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
