/*
 * Turns a person and the lists loaded for them into the sums, dates, lines and one piece of advice
 * that the profile shows. derive does the gathering, and insightFor then chooses a sentence from
 * its result, so derive has to run first. The functions keep no state, and the current day is
 * passed in, which makes a result depend on the arguments and the local time zone.
 */
#include "screens/people/person_profile_logic.h"

#include "config/theme.h"

namespace PersonProfileLogic {

int daysBetween(const QDateTime &then, const QDate &today)
{
    // Calendar dates are compared, not hours: 23:50 yesterday to 00:10 today gives 1. A moment
    // later than today gives a negative number.
    return int(then.toLocalTime().date().daysTo(today));
}

QString dateText(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return {};
    return date->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

Derived derive(const Person &person, const QList<PersonRelation> &relations, const QList<Task> &tasks,
               const QList<Transaction> &records, const QHash<QString, QString> &names, const QDate &today)
{
    Derived d;
    for (const Transaction &r : records) {
        // A record with another direction adds to neither sum but still counts below as a contact.
        const QString direction = r.direction().wire();
        if (direction == QLatin1String("expense"))
            d.expense += r.amount();
        else if (direction == QLatin1String("income"))
            d.income += r.amount();
    }
    for (const Task &t : tasks) {
        const QString status = t.status().wire();
        if (status != QLatin1String("completed") && status != QLatin1String("cancelled"))
            d.pendingTasks.append(t);
        // Tested outside the pending filter, so a completed task can match too; the first match in
        // list order is kept.
        if (!d.birthdayTask && t.title().contains(QStringLiteral("生日")))
            d.birthdayTask = t;
    }
    d.lastContact = person.lastContactDate();
    // A date stored on the person wins; records and tasks are searched for the latest moment only
    // without one.
    if (!d.lastContact) {
        const auto consider = [&d](const std::optional<QDateTime> &when) {
            if (when && when->isValid() && (!d.lastContact || *when > *d.lastContact))
                d.lastContact = when;
        };
        for (const Transaction &r : records) {
            const std::optional<QDateTime> date = r.date();
            // The creation time stands in only for a record that has no date of its own.
            consider(date ? date : jDate(r.value("created_at")));
        }
        for (const Task &t : tasks)
            consider(jDate(t.value("created_at")));
    }
    if (d.lastContact)
        d.daysSinceContact = daysBetween(*d.lastContact, today);

    const QString self = person.id();
    for (const PersonRelation &r : relations) {
        // The person may stand on either side of a relation, so the side that is not this person
        // is taken.
        const QString other = r.personId() == self ? r.relatedPersonId() : r.personId();
        if (other.isEmpty())
            continue;
        const auto it = names.constFind(other);
        d.network.append({other, it == names.constEnd() ? QStringLiteral("已删除联系人") : *it, r.relationType(),
                          r.relationLabel()});
    }

    const Json contacts = person.contacts();
    for (const Json &c : contacts) {
        if (!c.is_object())
            continue;
        const QString value = c.contains("value") ? jStr(c["value"]).trimmed() : QString();
        if (value.isEmpty())
            continue;
        // An entry without a type counts as a phone; lower case lets later comparisons match
        // "Phone" as well.
        QString type = c.contains("type") ? jStr(c["type"]).toLower() : QString();
        if (type.isEmpty())
            type = QStringLiteral("phone");
        d.contactLines.append({type, value});
    }
    // The single fields are a fallback for when the contacts list gave no usable line, so the two
    // sources are not mixed.
    if (d.contactLines.isEmpty()) {
        for (const char *key : {"phone", "email", "wechat", "address"}) {
            const QString value = jStr(person.value(key)).trimmed();
            if (!value.isEmpty())
                d.contactLines.append({QString::fromLatin1(key), value});
        }
    }
    return d;
}

Insight insightFor(const Derived &d, int recordCount)
{
    // The order of the tests is the priority: 120 days of silence hides a birthday task, while 89
    // days falls through to it.
    if (d.daysSinceContact && *d.daysSinceContact >= 90)
        return {QStringLiteral("已经有 %1 天没联系了，该打个招呼").arg(*d.daysSinceContact), QStringLiteral("waving_hand"),
                QColor::fromRgba(Theme::kAmber)};
    if (d.birthdayTask)
        return {QStringLiteral("「") + d.birthdayTask->title() + QStringLiteral("」已记在日程里，别错过"),
                QStringLiteral("cake"), QColor::fromRgba(Theme::kCoral)};
    if (!d.pendingTasks.isEmpty())
        return {QStringLiteral("答应 TA 的 %1 件事还没完成").arg(d.pendingTasks.size()), QStringLiteral("checklist"),
                QColor::fromRgba(Theme::kPrimary)};
    // Both directions are added, not netted: 120.4 spent and 80.3 received read as ¥201.
    if (recordCount > 0)
        return {QStringLiteral("你们共有 %1 笔往来，合计 ¥%2").arg(recordCount).arg(QString::number(d.expense + d.income, 'f', 0)),
                QStringLiteral("sync_alt"), QColor::fromRgba(Theme::kSuccess)};
    if (d.network.isEmpty())
        return {QStringLiteral("补全资料，让这段关系更立体"), QStringLiteral("auto_awesome"), QColor::fromRgba(Theme::kPrimary)};
    return {QStringLiteral("通过 TA 认识 %1 位联系人").arg(d.network.size()), QStringLiteral("hub"),
            QColor::fromRgba(Theme::kPrimary)};
}

std::optional<Account> iouAccountFor(const QList<Account> &accounts, const QString &personId)
{
    for (const Account &a : accounts) {
        // An account without a person compares as an empty id; the first match wins.
        if (jStr(a.value("account_type")) == QLatin1String("iou") && a.personId().value_or(QString()) == personId)
            return a;
    }
    return std::nullopt;
}

QString contactIcon(const QString &type)
{
    if (type == QLatin1String("phone"))
        return QStringLiteral("smartphone");
    if (type == QLatin1String("landline"))
        return QStringLiteral("phone");
    if (type == QLatin1String("email"))
        return QStringLiteral("email");
    if (type == QLatin1String("wechat"))
        return QStringLiteral("chat");
    if (type == QLatin1String("qq"))
        return QStringLiteral("forum");
    if (type == QLatin1String("address"))
        return QStringLiteral("place");
    return QStringLiteral("contact_phone");
}

} // namespace PersonProfileLogic
