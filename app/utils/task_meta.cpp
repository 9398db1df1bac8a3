/*
 * Translates between stored task JSON and the values the task screens work with: quadrant numbers,
 * repeat choices and reminders. Reading goes through textOf, hasValue and readInt, which answer a
 * missing key with an empty or absent result, so that each caller applies its own default. Writing
 * goes the other way, through encodeTaskRepeat and TaskReminder::toJson. The tables are
 * function-local statics, built on first use and then handed out by const reference.
 */
#include "utils/task_meta.h"

#include "models/enums.h"

namespace {

// taskQuadrantIndex compares against these exactly, case included.
const QString kImportant = QStringLiteral("important");
const QString kUnimportant = QStringLiteral("unimportant");
const QString kUrgent = QStringLiteral("urgent");
const QString kNotUrgent = QStringLiteral("not_urgent");

QString textOf(const Json &task, const char *key)
{
    if (!task.is_object())
        return {};
    const auto it = task.find(key);
    return it == task.end() ? QString() : jStr(*it);
}

// An explicit JSON null counts as absent, so a null urgency gets the same default as a missing
// one.
bool hasValue(const Json &task, const char *key)
{
    if (!task.is_object())
        return false;
    const auto it = task.find(key);
    return it != task.end() && !it->is_null();
}

// A whole number from a JSON number or a decimal text; none otherwise.
std::optional<int> readInt(const Json &task, const char *key)
{
    if (!hasValue(task, key))
        return std::nullopt;
    const Json &v = task.at(key);
    if (v.is_number_integer())
        return int(v.get<qint64>());
    if (v.is_number()) {
        const double d = v.get<double>();
        // The round trip through qint64 drops any fraction, so only whole values pass: 3.0 gives
        // 3, while 3.5 comes back as 3, differs and gives none.
        if (d == double(qint64(d)))
            return int(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        bool ok = false;
        // toInt takes the whole trimmed text or fails: " 12 " gives 12, while "12.5" and an empty
        // text fall through to none.
        const int n = QString::fromStdString(v.get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

} // namespace

const std::array<TaskQuadrant, 4> &kTaskQuadrants()
{
    // Each entry's position must equal its index field, because taskQuadrant subscripts by
    // position with the numbers taskQuadrantIndex returns.
    static const std::array<TaskQuadrant, 4> table{{
        {0, QStringLiteral("important_urgent"), kImportant, kUrgent, QStringLiteral("high"),
         QStringLiteral("重要且紧急"), QStringLiteral("立刻做"), QColor(0xE5, 0x39, 0x35),
         QStringLiteral("local_fire_department")},
        {1, QStringLiteral("important_not_urgent"), kImportant, kNotUrgent, QStringLiteral("medium"),
         QStringLiteral("重要不紧急"), QStringLiteral("计划做"), QColor(0x4C, 0xAF, 0x50),
         QStringLiteral("schedule")},
        {2, QStringLiteral("unimportant_urgent"), kUnimportant, kUrgent, QStringLiteral("medium"),
         QStringLiteral("紧急不重要"), QStringLiteral("委托做"), QColor(0xFF, 0x98, 0x00),
         QStringLiteral("bolt")},
        {3, QStringLiteral("unimportant_not_urgent"), kUnimportant, kNotUrgent, QStringLiteral("low"),
         QStringLiteral("不紧急不重要"), QStringLiteral("后做/删除"), QColor(0x9E, 0x9E, 0x9E),
         QStringLiteral("inbox")},
    }};
    return table;
}

const TaskQuadrant &taskQuadrant(int index)
{
    // Clamping keeps the subscript inside the array: -1 selects entry 0 and 9 selects entry 3.
    return kTaskQuadrants()[std::size_t(qBound(0, index, 3))];
}

int taskQuadrantIndex(const QString &importance, const QString &urgency)
{
    // The case with both must be tested first, or the single tests below would catch it. Any text
    // other than the two exact positive values counts as the negative side, so an empty importance
    // with "urgent" gives 2.
    if (importance == kImportant && urgency == kUrgent)
        return 0;
    if (importance == kImportant)
        return 1;
    if (urgency == kUrgent)
        return 2;
    return 3;
}

int taskQuadrantForEditing(const Json &task)
{
    // The defaults replace only a missing or null value; unknown text is passed on and counts as
    // the negative side. An empty object gives quadrant 1, and one holding only urgency "urgent"
    // gives 0.
    const QString importance = hasValue(task, "importance") ? textOf(task, "importance") : kImportant;
    const QString urgency = hasValue(task, "urgency") ? textOf(task, "urgency") : kNotUrgent;
    return taskQuadrantIndex(importance, urgency);
}

int taskQuadrantForPresets(const std::optional<QString> &importance,
                           const std::optional<QString> &urgency,
                           const std::optional<QString> &priority)
{
    // An absent priority compares unequal and so is not high. Each axis is then filled on its own:
    // priority "high" with urgency "not_urgent" and no importance gives quadrant 1.
    const bool high = priority == QStringLiteral("high");
    return taskQuadrantIndex(importance.value_or(high ? kImportant : kUnimportant),
                             urgency.value_or(high ? kUrgent : kNotUrgent));
}

TaskRepeat readTaskRepeat(const Json &task)
{
    TaskRepeat repeat;
    // Lower-casing makes "Weekly" and "weekly" the same pattern; a task without a pattern yields
    // an empty text and ends in the last branch.
    const QString pattern = textOf(task, "recurrence_pattern").toLower();
    const int interval = readInt(task, "recurrence_interval").value_or(1);
    repeat.interval = interval < 1 ? 1 : interval;
    if (pattern == QLatin1String("yearly")) {
        repeat.kind = TaskRepeatKind::memorial;
        // A memorial comes once a year, so a stored interval is dropped; operator== compares the
        // interval too and would otherwise see two equal memorials as different.
        repeat.interval = 1;
        repeat.lunar = textOf(task, "calendar_type").toLower() == QLatin1String("lunar");
        // Month and day are read for a solar memorial as well, but encodeTaskRepeat writes them
        // only when lunar is set.
        repeat.lunarMonth = readInt(task, "lunar_month").value_or(8);
        repeat.lunarDay = readInt(task, "lunar_day").value_or(15);
    } else if (pattern == QLatin1String("monthly")) {
        repeat.kind = TaskRepeatKind::monthly;
    } else if (pattern == QLatin1String("daily")) {
        repeat.kind = TaskRepeatKind::daily;
    } else if (pattern == QLatin1String("weekly")) {
        repeat.kind = TaskRepeatKind::daily;
        // There is no weekly kind, so encodeTaskRepeat turns such a task into "daily" with
        // interval 7.
        repeat.interval = 7;
    } else {
        repeat.kind = TaskRepeatKind::none;
        // Resetting the interval makes a task without repetition compare equal to a default
        // TaskRepeat, even if it still stores an interval of 5.
        repeat.interval = 1;
    }
    return repeat;
}

TaskRecurrenceFields encodeTaskRepeat(const TaskRepeat &repeat)
{
    TaskRecurrenceFields f;
    // The struct can be filled without going through readTaskRepeat, so the lower bound is applied
    // here again.
    const int interval = repeat.interval < 1 ? 1 : repeat.interval;
    switch (repeat.kind) {
    case TaskRepeatKind::none:
        // The default fields already say it: not recurring, and every optional empty.
        break;
    case TaskRepeatKind::daily:
        f.isRecurring = true;
        f.pattern = QStringLiteral("daily");
        f.interval = interval;
        break;
    case TaskRepeatKind::monthly:
        f.isRecurring = true;
        f.pattern = QStringLiteral("monthly");
        f.interval = interval;
        break;
    case TaskRepeatKind::memorial:
        f.isRecurring = true;
        f.pattern = QStringLiteral("yearly");
        f.interval = 1;
        if (repeat.lunar) {
            f.calendarType = QStringLiteral("lunar");
            f.lunarMonth = repeat.lunarMonth;
            f.lunarDay = repeat.lunarDay;
            // A lunar day falls on a different solar date each year, so month and day carry the
            // anniversary and the flag tells the caller to store no dates.
            f.noDates = true;
        } else {
            f.calendarType = QStringLiteral("solar");
            f.datesAreAnniversary = true;
        }
        break;
    }
    return f;
}

QString taskRepeatText(const TaskRepeat &repeat)
{
    switch (repeat.kind) {
    case TaskRepeatKind::daily:
        return QStringLiteral("每%1日").arg(repeat.interval);
    case TaskRepeatKind::monthly:
        return QStringLiteral("每%1月").arg(repeat.interval);
    case TaskRepeatKind::memorial:
        return QStringLiteral("纪念日（每年）");
    case TaskRepeatKind::none:
        break;
    }
    return QStringLiteral("不重复");
}

int parseRepeatInterval(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // The ok flag is tested along with the range: " 5 " gives 5, while "-2", "0" and "3.5" give 1.
    return ok && n >= 1 ? n : 1;
}

Json TaskReminder::toJson() const
{
    switch (type) {
    case Type::time: {
        Json j = Json::object();
        j["type"] = "time";
        j["time"] = time.toStdString();
        j["date"] = date.toStdString();
        return j;
    }
    case Type::before: {
        Json j = Json::object();
        j["type"] = "before";
        j["value"] = daysBefore;
        j["unit"] = "day";
        j["time"] = time.toStdString();
        return j;
    }
    case Type::none:
        break;
    }
    return nullptr;
}

TaskReminder TaskReminder::fromJson(const Json &value)
{
    TaskReminder r;
    if (!value.is_object())
        return r;
    const QString type = textOf(value, "type");
    const QString time = textOf(value, "time");
    // An empty or missing time leaves the struct's default in place.
    if (!time.isEmpty())
        r.time = time;
    if (type == QLatin1String("time")) {
        r.type = Type::time;
        r.date = textOf(value, "date");
    } else if (type == QLatin1String("before")) {
        r.type = Type::before;
        r.daysBefore = readInt(value, "value").value_or(3);
    } else {
        // A fresh object is returned because r may already hold a stored time, which would make it
        // differ from a default reminder under operator==.
        return TaskReminder();
    }
    return r;
}

TaskReminder TaskReminder::at(const QString &time, const QString &date)
{
    TaskReminder r;
    r.type = Type::time;
    r.time = time;
    r.date = date;
    return r;
}

TaskReminder TaskReminder::before(int days, const QString &time)
{
    TaskReminder r;
    r.type = Type::before;
    r.daysBefore = days;
    r.time = time;
    return r;
}

const QList<std::pair<QString, QString>> &kTaskStatusLabels()
{
    // The lambda runs once, on the first call. Labels and order both come from
    // TaskStatus::values(), so the two lists stay in step when a status is added there.
    static const QList<std::pair<QString, QString>> table = [] {
        QList<std::pair<QString, QString>> out;
        for (const TaskStatus &s : TaskStatus::values())
            out.append({s.wire(), s.label()});
        return out;
    }();
    return table;
}

const QStringList &kTaskStatusOrder()
{
    static const QStringList order = [] {
        QStringList out;
        for (const TaskStatus &s : TaskStatus::values())
            out.append(s.wire());
        return out;
    }();
    return order;
}

QString taskStatusLabel(const QString &value)
{
    return TaskStatus::fromValue(value).label();
}

QColor taskStatusColor(const QString &value)
{
    return TaskStatus::fromValue(value).color();
}

QColor taskPriorityColor(const QString &value)
{
    return TaskPriority::fromValue(value).color();
}
