/*
 * Builds the iCalendar text by appending to one byte array, task by task. Helpers in the unnamed
 * namespace read the task's fields and turn a missing or unreadable one into an empty or default
 * result; optional lines are written only when that result is usable, so a sparse task still gives
 * a closed VTODO. Stored text is escaped first and then passed to contentLine for folding, while
 * fixed lines are appended as finished bytes with their CRLF.
 */
#include "utils/icalendar_writer.h"

#include "models/enums.h"
#include "utils/export_text.h"

#include <QDate>
#include <QTime>

using ExportText::contentLine;
using ExportText::escapeText;

namespace ICalendarWriter {

namespace {

// An absent key and a blank value both come back empty, so callers need a single isEmpty() test.
QString text(const Json &row, const char *key)
{
    return row.contains(key) ? jStr(row[key]).trimmed() : QString();
}

QDate dateOf(const QString &value)
{
    // "2026-12-15" or a full ISO time whose date part is wanted.
    return QDate::fromString(value.left(10), Qt::ISODate);
}

// Accepts "08:30" first, then "08:30:00"; each pattern must match the whole text. Anything else
// returns an invalid time, which moment() turns into midnight.
QTime timeOf(const QString &value)
{
    if (value.isEmpty())
        return {};
    QTime time = QTime::fromString(value, QStringLiteral("HH:mm"));
    if (!time.isValid())
        time = QTime::fromString(value, QStringLiteral("HH:mm:ss"));
    return time;
}

struct Moment {
    QDateTime at; // a date-time, or only its date for all-day tasks
    bool valid = false;
};

// The date decides whether there is a moment at all: without a readable one the result stays
// invalid and calendar() writes no line for it. A missing or unreadable time only falls back to
// 00:00, and for all-day tasks the stored time is not even read.
Moment moment(const Json &task, const char *dateKey, const char *timeKey, bool allDay)
{
    const QDate date = dateOf(text(task, dateKey));
    if (!date.isValid())
        return {};
    QTime time = allDay ? QTime(0, 0) : timeOf(text(task, timeKey));
    if (!time.isValid())
        time = QTime(0, 0);
    return {QDateTime(date, time), true};
}

// The date-time form carries no "Z" and no zone, which makes it a floating time: 08:30 stays 08:30
// in whatever zone the reader is. The all-day form must go with the ";VALUE=DATE" parameter that
// calendar() adds.
QString format(const Moment &m, bool allDay)
{
    return allDay ? m.at.date().toString(QStringLiteral("yyyyMMdd"))
                  : m.at.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString statusOf(const Json &task)
{
    switch (TaskStatus::fromValue(task.contains("status") ? task["status"] : Json())) {
    case TaskStatus::inProgress:
        return QStringLiteral("IN-PROCESS");
    case TaskStatus::completed:
        return QStringLiteral("COMPLETED");
    case TaskStatus::cancelled:
        return QStringLiteral("CANCELLED");
    case TaskStatus::pending:
        break;
    }
    return QStringLiteral("NEEDS-ACTION");
}

int priorityOf(const Json &task)
{
    switch (TaskPriority::fromValue(task.contains("priority") ? task["priority"] : Json())) {
    case TaskPriority::high:
        return 1;
    case TaskPriority::low:
        return 9;
    case TaskPriority::medium:
        break;
    }
    return 5;
}

// Returns an empty text whenever no rule can be written: not recurring, lunar, or an unknown
// pattern. calendar() then leaves RRULE out and the task is exported as a single one.
QString ruleOf(const Json &task)
{
    if (!task.contains("is_recurring") || !jBool(task["is_recurring"]))
        return {};
    // Lunar repetition has no RRULE form; it is left out.
    if (text(task, "calendar_type").compare(QStringLiteral("lunar"), Qt::CaseInsensitive) == 0)
        return {};
    const QString pattern = text(task, "recurrence_pattern").toLower();
    QString freq;
    if (pattern == QLatin1String("daily"))
        freq = QStringLiteral("DAILY");
    else if (pattern == QLatin1String("weekly"))
        freq = QStringLiteral("WEEKLY");
    else if (pattern == QLatin1String("monthly"))
        freq = QStringLiteral("MONTHLY");
    else if (pattern == QLatin1String("yearly"))
        freq = QStringLiteral("YEARLY");
    else
        return {};
    // The fraction is cut off, and 1, 0 or a negative interval writes no INTERVAL, whose default
    // is 1. "weekly" with 2 gives "FREQ=WEEKLY;INTERVAL=2".
    const int interval = task.contains("recurrence_interval") ? int(jDouble(task["recurrence_interval"])) : 1;
    return interval > 1 ? QStringLiteral("FREQ=%1;INTERVAL=%2").arg(freq).arg(interval)
                        : QStringLiteral("FREQ=%1").arg(freq);
}

} // namespace

QByteArray calendar(const std::vector<Json> &tasks, const QDateTime &now)
{
    // Taken once before the loop, so all tasks of one export carry the same DTSTAMP. The
    // conversion to UTC is what justifies the literal "Z".
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    out += contentLine(QStringLiteral("PRODID"),
                       QStringLiteral("-//Tallymere//Tallymere %1//ZH").arg(QStringLiteral(TALLYMERE_VERSION)));
    out += "CALSCALE:GREGORIAN\r\n";
    for (const Json &task : tasks) {
        out += "BEGIN:VTODO\r\n";
        out += contentLine(QStringLiteral("UID"), escapeText(text(task, "id")));
        out += contentLine(QStringLiteral("DTSTAMP"), stamp);
        QString title = text(task, "title");
        out += contentLine(QStringLiteral("SUMMARY"), escapeText(title.isEmpty() ? QStringLiteral("未命名任务") : title));
        QStringList description;
        if (const QString d = text(task, "description"); !d.isEmpty())
            description << d;
        if (const QString n = text(task, "notes"); !n.isEmpty())
            description << n;
        if (!description.isEmpty())
            out += contentLine(QStringLiteral("DESCRIPTION"), escapeText(description.join(QStringLiteral("\n\n"))));
        out += contentLine(QStringLiteral("STATUS"), statusOf(task));
        out += contentLine(QStringLiteral("PRIORITY"), QString::number(priorityOf(task)));

        const bool allDay = task.contains("is_all_day") && jBool(task["is_all_day"]);
        const Moment start = moment(task, "start_date", "start_time", allDay);
        const Moment due = moment(task, "end_date", "end_time", allDay);
        const QString valueParam = allDay ? QStringLiteral(";VALUE=DATE") : QString();
        if (start.valid)
            out += contentLine(QStringLiteral("DTSTART") + valueParam, format(start, allDay));
        // With no valid start there is nothing to compare and DUE stands alone. A start at 09:00
        // and an end on the same day without a time compares 00:00 with 09:00, so DUE is dropped.
        if (due.valid && (!start.valid || due.at >= start.at))
            out += contentLine(QStringLiteral("DUE") + valueParam, format(due, allDay));
        // A rule needs DTSTART as the anchor its repetitions are counted from, so it is left out
        // when the start date is unreadable.
        if (const QString rule = ruleOf(task); !rule.isEmpty() && start.valid)
            out += contentLine(QStringLiteral("RRULE"), rule);

        // Each entry is escaped before joining: commas inside an entry become "\,", while the
        // joining commas stay bare and separate the categories. Escaping the joined text would
        // merge them into one.
        QStringList categories;
        if (const QString importance = text(task, "importance"); !importance.isEmpty())
            categories << escapeText(importance);
        if (const QString urgency = text(task, "urgency"); !urgency.isEmpty())
            categories << escapeText(urgency);
        if (!categories.isEmpty())
            out += contentLine(QStringLiteral("CATEGORIES"), categories.join(QLatin1Char(',')));
        if (const QString created = ExportText::utcStamp(task.contains("created_at") ? task["created_at"] : Json());
            !created.isEmpty())
            out += contentLine(QStringLiteral("CREATED"), created);
        if (const QString changed = ExportText::utcStamp(task.contains("updated_at") ? task["updated_at"] : Json());
            !changed.isEmpty())
            out += contentLine(QStringLiteral("LAST-MODIFIED"), changed);
        out += "END:VTODO\r\n";
    }
    out += "END:VCALENDAR\r\n";
    return out;
}

} // namespace ICalendarWriter
