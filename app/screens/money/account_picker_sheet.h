#pragma once

#include "models/account.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QWidget;
class BottomSheet;

// An account chooser in a bottom sheet: each account's name over its kind,
// "¥" and its balance at the end, a green check on the chosen one; "iou"
// accounts left out when asked. "新增账户" runs `create` (the new-account
// dialog and the creation), whose account is returned.
class AccountPickerSheet {
public:
    struct Options {
        QList<Account> accounts;
        QString selectedId;
        bool hideIou = false;
        QString excludeId; // the transfer's source, left out of the target's list
        QString title;
        std::function<QCoro::Task<std::optional<Account>>(QWidget *context)> create;
    };

    static QCoro::Task<std::optional<Account>> pick(QWidget *context, Options options);

    class View;
};

class AccountPickerSheet::View : public QObject {
    Q_OBJECT
public:
    explicit View(AccountPickerSheet::Options options);
    BottomSheet *sheet() const { return m_sheet; }
    QListWidget *list() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }
    const QList<Account> &shown() const { return m_shown; }

signals:
    void chosen(const QString &accountId);
    void addRequested();

private:
    AccountPickerSheet::Options m_options;
    QList<Account> m_shown;
    BottomSheet *m_sheet;
    QListWidget *m_list;
    QLabel *m_empty;
};
