#pragma once

#include "models/task.h"
#include "services/task_service.h"
#include "utils/task_meta.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The task form's values and rules, free of widgets: the values of a new
// task (from a quadrant's presets) or of a stored one, the date rules, the
// checks before saving, and the fields a save sends.
namespace TaskFormLogic {

inline constexpr int kTitleMax = 200;
inline constexpr int kDescriptionMax = 5000;

struct Values {
    QString title;
    QString description;
    int quadrant = 3;
    QString status = QStringLiteral("pending");
    QDate start;
    QDate due;
    TaskRepeat repeat;
    QString intervalText = QStringLiteral("1");
    QDate anniversary;                         // solar anniversary; invalid: none chosen
    bool reminderOn = false;
    QString reminderTime = QStringLiteral("09:00");
    int daysBefore = 3;
    QString anniversaryTime = QStringLiteral("09:00");
    QString budgetText;
    QString mainPerson;
    QStringList persons;
};

struct Presets {
    std::optional<QString> importance;
    std::optional<QString> priority;
    std::optional<QString> urgency;
};

// A new task: today as start and due date, the quadrant from the presets.
Values forNew(const Presets &presets, const QDate &today);
// A stored task read for editing (absent dates read as today).
Values fromTask(const Task &task, const QDate &today);

// Choosing a start after the due date moves the due date; a due date
// before the start moves the start.
void setStart(Values &values, const QDate &date);
void setDue(Values &values, const QDate &date);
// The range a date picker offers: [first, last] widened to hold today and
// the current value.
std::pair<QDate, QDate> pickerRange(const QDate &first, const QDate &last, const QDate &today,
                                    const QDate &current);
// The start/due pickers (2020-01-01 onwards, ten years past today) and the
// anniversary picker (2000-01-01 to 2100-01-01), each holding today and
// the current value.
std::pair<QDate, QDate> taskDateRange(const QDate &today, const QDate &current);
std::pair<QDate, QDate> anniversaryRange(const QDate &today, const QDate &current);

// The budget text: empty gives none; otherwise a finite decimal >= 0, else
// an error.
struct Budget {
    std::optional<double> amount;
    bool valid = true;
};
Budget parseBudget(const QString &text);

// What keeps the form from saving, in field order ("请输入标题", ...);
// none when it can be saved.
struct Problem {
    enum class Field { Title, Description, Budget, Anniversary } field;
    QString message;
};
std::optional<Problem> check(const Values &values);

// "当天" for 0, else "提前 N 天".
QString daysBeforeText(int days);
// "N 月" / "N 日".
QString lunarMonthText(int month);
QString lunarDayText(int day);
// "HH:mm" of a time, for the values.
QString timeText(const QTime &time);
// A stored "HH:mm" (09:00 when unreadable).
QTime readTime(const QString &text);

// The fields a save sends (check() passed). An edit also names in
// `cleared` every value the form holds none of, so the service and the
// local row forget it: reminder, recurrence, lunar date, dates of a lunar
// anniversary, budget, description and notes, the persons.
TaskFields toFields(const Values &values, bool editing);

} // namespace TaskFormLogic
