#pragma once

#include "models/json.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

// Rules every task screen shares: the quadrant of a task and the priority it
// implies, how a repetition is stored, the form of the `reminder` value, and
// the labels and colours of status and priority.

// ---- Quadrants -----------------------------------------------------------

struct TaskQuadrant {
    int index;           // 0..3
    QString key;         // key in the service's quadrant view
    QString importance;  // "important" / "unimportant"
    QString urgency;     // "urgent" / "not_urgent"
    QString priority;    // priority written with a task of this quadrant
    QString label;
    QString advice;
    QColor color;
    QString icon;        // Material Icons name
};

// The four quadrants by index: important & urgent, important, urgent, neither.
const std::array<TaskQuadrant, 4> &kTaskQuadrants();
// The quadrant of that index (clamped to 0..3).
const TaskQuadrant &taskQuadrant(int index);
// 0 when important and urgent, else 1 when important, else 2 when urgent,
// else 3.
int taskQuadrantIndex(const QString &importance, const QString &urgency);
// The quadrant of a stored task read for editing: an absent importance counts
// as "important", an absent urgency as "not_urgent".
int taskQuadrantForEditing(const Json &task);
// The quadrant of a new task opened with presets: a missing importance is
// "important" when the priority is "high", else "unimportant"; a missing
// urgency is "urgent" when the priority is "high", else "not_urgent".
int taskQuadrantForPresets(const std::optional<QString> &importance,
                           const std::optional<QString> &urgency,
                           const std::optional<QString> &priority);

// ---- Repetition ------------------------------------------------------------

enum class TaskRepeatKind { none, daily, monthly, memorial };

struct TaskRepeat {
    TaskRepeatKind kind = TaskRepeatKind::none;
    int interval = 1;          // every N days / months
    bool lunar = false;        // a memorial on a lunar date
    int lunarMonth = 8;        // 1-based
    int lunarDay = 15;

    friend bool operator==(const TaskRepeat &, const TaskRepeat &) = default;
};

// The stored form of a repeat choice. Dates: a solar memorial stores its
// anniversary date as both start and end date, a lunar one stores none.
struct TaskRecurrenceFields {
    bool isRecurring = false;
    std::optional<QString> pattern;
    std::optional<int> interval;
    std::optional<QString> calendarType;
    std::optional<int> lunarMonth;
    std::optional<int> lunarDay;
    bool datesAreAnniversary = false; // solar memorial
    bool noDates = false;             // lunar memorial
};

// Reads the repetition of a stored task: "yearly" is a memorial (lunar when
// calendar_type is "lunar", lunar month/day defaulting to 8/15), "monthly"
// and "daily" keep their kind, "weekly" reads as daily every 7 days; the
// interval defaults to 1 when absent, unreadable or below 1. Any other
// pattern is no repetition.
TaskRepeat readTaskRepeat(const Json &task);
// The fields to store for a repeat choice.
TaskRecurrenceFields encodeTaskRepeat(const TaskRepeat &repeat);
// "不重复", "每N日", "每N月" or "纪念日（每年）".
QString taskRepeatText(const TaskRepeat &repeat);
// A typed interval: trimmed and read as a whole number; unreadable or below
// 1 gives 1.
int parseRepeatInterval(const QString &text);

// ---- Reminder value ----------------------------------------------------------

struct TaskReminder {
    enum class Type { none, time, before };

    Type type = Type::none;
    QString time = QStringLiteral("09:00"); // "HH:mm"
    QString date;                           // "yyyy-MM-dd", type time
    int daysBefore = 3;                     // type before (unit "day")

    // {"type":"time","time","date"} / {"type":"before","value","unit":"day","time"};
    // null for none.
    Json toJson() const;
    // Reads a stored value; anything that is not an object of a known type
    // is none. Missing or unreadable parts take their defaults.
    static TaskReminder fromJson(const Json &value);

    static TaskReminder at(const QString &time, const QString &date);
    static TaskReminder before(int days, const QString &time);

    friend bool operator==(const TaskReminder &, const TaskReminder &) = default;
};

// ---- Labels and colours ------------------------------------------------------

// Status value -> label, for the four statuses in kTaskStatusOrder.
const QList<std::pair<QString, QString>> &kTaskStatusLabels();
// pending, in_progress, completed, cancelled.
const QStringList &kTaskStatusOrder();
// The label of the status with that value (pending's for an unknown value).
QString taskStatusLabel(const QString &value);
QColor taskStatusColor(const QString &value);
// The colour of that priority (medium's for an unknown value).
QColor taskPriorityColor(const QString &value);
