#include "routes/task_list_filter.h"

#include "logic/record_fields.h"

#include <algorithm>

namespace srv::Routes {

namespace {

// Whether a stored date text is "yyyy-MM-dd" (ASCII digits), alone or
// followed by a time after "T" or a space. Such a text read as a date
// (logic::dateOf) is the date of its first ten characters, and those compare
// as text under any collation, being digits and dashes in the same places.
// Any other text may still be read as a date ("2025-3-1", " 2025-03-01").
QString looksCanonical(const QString &column)
{
    QString shape = QStringLiteral("substr(%1, 1, 10)").arg(column);
    for (char digit = '0'; digit <= '9'; ++digit)
        shape = QStringLiteral("replace(%1, '%2', '#')").arg(shape, QChar::fromLatin1(digit));
    return QStringLiteral("(%1 = '####-##-##' AND (length(%2) = 10 OR substr(%2, 11, 1) IN ('T', ' ')))")
        .arg(shape, column);
}

// True only when the column holds no date on the range's side of the bound
// (op '>' for the range's end, '<' for its start): it is empty, or canonical
// and beyond the bound. A canonical text that is no date ("2025-02-30")
// holds no date on either side, so comparing it as text is right too.
QString beyondBound(const QString &column, const char *op)
{
    return QStringLiteral("(%1 IS NULL OR (%2 AND substr(%1, 1, 10) %3 ?))")
        .arg(column, looksCanonical(column), QString::fromLatin1(op));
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
