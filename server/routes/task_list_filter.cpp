#include "routes/task_list_filter.h"

#include "logic/record_fields.h"

#include <algorithm>

namespace srv::Routes {

namespace {

// True only when the column holds no date on the range's side of the bound
// (op '>' for the range's end, '<' for its start): it is empty, or its first
// ten characters are beyond the bound and have dashes in the 5th and 8th
// place and a digit in the 10th. Such a text, when it is read as a date at
// all (logic::dateOf: "yyyy-M-d", ASCII digits only, then nothing or a time
// after "T" or a space), is the date of those ten characters, and they
// compare as text under any collation (digits and dashes in the same
// places). A text not read as a date holds none, so any answer is right for
// it; any other text ("2025-3-1", " 2025-03-01") may be a date and is kept.
// The comparison comes first: most rows stop there.
QString beyondBound(const QString &column, const char *op)
{
    return QStringLiteral("(%1 IS NULL OR (substr(%1, 1, 10) %2 ? AND substr(%1, 5, 1) = '-' AND substr(%1, 8, 1) = '-'"
                          " AND substr(%1, 10, 1) IN ('0', '1', '2', '3', '4', '5', '6', '7', '8', '9')))")
        .arg(column, QString::fromLatin1(op));
}

bool fourDigitYear(const QDate &date)
{
    return date.year() >= 1 && date.year() <= 9999;
}

bool overlaps(const Json &task, const std::optional<QDate> &from, const std::optional<QDate> &to)
{
    if (!from && !to)
        return true;
    auto first = logic::dateOf(logic::field(task, "start_date"));
    auto last = logic::dateOf(logic::field(task, "end_date"));
    if (!first)
        first = last;
    if (!last)
        last = first;
    if (!first)   // undated tasks match no date range
        return false;
    return (!to || *first <= *to) && (!from || *last >= *from);
}

} // namespace

TaskListFilter::Sql TaskListFilter::sql() const
{
    Sql out;
    QStringList where;
    if (!status.isEmpty()) {
        where << QStringLiteral("status = ?");
        out.args << status;
    }
    if (!priority.isEmpty()) {
        where << QStringLiteral("priority = ?");
        out.args << priority;
    }
    // A person's id is in `person_id` or inside the `person_ids` list text
    // (an id with quotes, backslashes or other than printable ASCII may be
    // written escaped there, so it is left to matches()).
    if (!personId.isEmpty()) {
        const bool plain = std::none_of(personId.begin(), personId.end(), [](QChar c) {
            return c == u'"' || c == u'\\' || c.unicode() < 0x20 || c.unicode() > 0x7e;
        });
        if (plain) {
            QString pattern = personId;
            pattern.replace(u'!', QStringLiteral("!!")).replace(u'%', QStringLiteral("!%")).replace(u'_', QStringLiteral("!_"));
            where << QStringLiteral("(person_id = ? OR person_ids LIKE ? ESCAPE '!')");
            out.args << personId << QStringLiteral("%") + pattern + QStringLiteral("%");
        }
    }
    // A task's first day is its start date, else its end date; its last day
    // its end date, else its start date. It is certainly outside the range
    // when neither date column holds a date on the range's side of a bound.
    if (from || to)
        where << QStringLiteral("(start_date IS NOT NULL OR end_date IS NOT NULL)");
    if (to && fourDigitYear(*to)) {
        const QString bound = to->toString(QStringLiteral("yyyy-MM-dd"));
        where << QStringLiteral("NOT (%1 AND %2)")
                     .arg(beyondBound(QStringLiteral("start_date"), ">"), beyondBound(QStringLiteral("end_date"), ">"));
        out.args << bound << bound;
    }
    if (from && fourDigitYear(*from)) {
        const QString bound = from->toString(QStringLiteral("yyyy-MM-dd"));
        where << QStringLiteral("NOT (%1 AND %2)")
                     .arg(beyondBound(QStringLiteral("end_date"), "<"), beyondBound(QStringLiteral("start_date"), "<"));
        out.args << bound << bound;
    }
    out.where = where.join(QStringLiteral(" AND "));
    return out;
}

bool TaskListFilter::matches(const Json &task) const
{
    if (!personId.isEmpty() && !logic::personIdsOf(task).contains(personId))
        return false;
    return overlaps(task, from, to);
}

} // namespace srv::Routes
