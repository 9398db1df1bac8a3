#pragma once

#include "models/account.h"
#include "models/json.h"
#include "models/person.h"
#include "models/person_relation.h"
#include "models/task.h"
#include "models/transaction.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The derived values and the one-line advice of the person profile.
namespace PersonProfileLogic {

struct NetworkEntry {
    QString id;
    QString name;
    QString type;
    QString label;
};

struct ContactLine {
    QString type;
    QString value;
};

struct Insight {
    QString text;
    QString icon;
    QColor color;
};

struct Derived {
    double expense = 0;
    double income = 0;
    QList<Task> pendingTasks;
    std::optional<Task> birthdayTask;
    std::optional<QDateTime> lastContact;
    std::optional<int> daysSinceContact;
    QList<NetworkEntry> network;
    QList<ContactLine> contactLines;
};

Derived derive(const Person &person, const QList<PersonRelation> &relations, const QList<Task> &tasks,
               const QList<Transaction> &records, const QHash<QString, QString> &names, const QDate &today);

// Whole days between the local dates of `then` and `today`.
int daysBetween(const QDateTime &then, const QDate &today);
Insight insightFor(const Derived &derived, int recordCount);
// yyyy-MM-dd of a date value (text or date), empty when it does not read.
QString dateText(const std::optional<QDateTime> &date);
// The user's IOU account with this person.
std::optional<Account> iouAccountFor(const QList<Account> &accounts, const QString &personId);
QString contactIcon(const QString &type);

} // namespace PersonProfileLogic
