/*
 * Sorts tasks into four importance/urgency groups and builds the JSON reply for them.
 * buildQuadrants filters with showsInQuadrants, picks a group with quadrantIndex, orders each
 * group and attaches the texts from kQuadrants. The index is the link between the classification
 * and the table, so both must keep the same order.
 */
#include "logic/quadrants.h"

#include "logic/recurrence.h"

#include <algorithm>
#include <array>

namespace logic {

namespace {

struct QuadrantInfo {
    const char *key;
    const char *label;
    const char *advice;
    const char *priority;
};

// Row order must match the numbers quadrantIndex returns, since the accessors look rows up by that
// index.
constexpr std::array<QuadrantInfo, 4> kQuadrants{{
    {"important_urgent", "重要且紧急", "立刻做", "high"},
    {"important_not_urgent", "重要不紧急", "计划做", "medium"},
    {"unimportant_urgent", "紧急不重要", "委托做", "medium"},
    {"unimportant_not_urgent", "不紧急不重要", "后做/删除", "low"},
}};

const QuadrantInfo &info(int index)
{
    // An index out of range takes the nearest row: -1 reads row 0 and 7 reads row 3.
    return kQuadrants[size_t(std::clamp(index, 0, 3))];
}

} // namespace

int quadrantIndex(const Json &task)
{
    const QString importance = enumOf(field(task, "importance"));
    const QString urgency = enumOf(field(task, "urgency"));
    // Only an empty importance defaults to important; an unknown word counts as unimportant. For
    // urgency, anything but "urgent" is not urgent.
    const bool important = importance.isEmpty() || importance == QLatin1String("important");
    const bool urgent = urgency == QLatin1String("urgent");
    if (important && urgent)
        return 0;
    if (important)
        return 1;
    if (urgent)
        return 2;
    return 3;
}

const char *quadrantKey(int index) { return info(index).key; }
const char *quadrantLabel(int index) { return info(index).label; }
const char *quadrantAdvice(int index) { return info(index).advice; }
const char *quadrantPriority(int index) { return info(index).priority; }

bool showsInQuadrants(const Json &task, const QDate &today, const QTimeZone &zone)
{
    if (!task.is_object() || !isActive(task))
        return false;
    const QString status = enumOf(field(task, "status"));
    // An absent or unknown status reads as pending, as in the program.
    if (status == QLatin1String("cancelled"))
        return false;
    if (status != QLatin1String("completed"))
        return true;
    auto when = timestampOf(field(task, "completed_at"));
    // Also used when `completed_at` is present but does not read as a timestamp. If neither reads,
    // the completed task is hidden.
    if (!when)
        when = timestampOf(field(task, "updated_at"));
    // The day is taken after the zone change: 2024-03-05T17:00Z is already 2024-03-06 in a UTC+8
    // zone. `today` must come from the same zone.
    return when && when->toTimeZone(zone).date() == today;
}

Json buildQuadrants(const std::vector<Json> &tasks, const QDate &today, const QTimeZone &zone)
{
    struct Entry {
        std::optional<QDate> due;
        QString created;
        size_t position;
        // Points into the caller's vector, which outlives the groups; the task is copied only into
        // the reply.
        const Json *task;
    };
    std::array<std::vector<Entry>, 4> groups;
    size_t position = 0;
    for (const Json &task : tasks) {
        ++position;
        if (!showsInQuadrants(task, today, zone))
            continue;
        groups[size_t(quadrantIndex(task))].push_back(
            {dueDateOf(task, today), textOf(field(task, "created_at")), position, &task});
    }
    Json quadrants = Json::object();
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        auto &entries = groups[size_t(i)];
        // Compares due date, then creation text, then input position. std::sort does not keep the
        // order of equal elements, so the unique position makes the result repeatable. The
        // creation step compares texts, which follows time only while they share one fixed-width
        // format.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            if (a.due.has_value() != b.due.has_value())
                return a.due.has_value();
            if (a.due && *a.due != *b.due)
                return *a.due < *b.due;
            if (a.created != b.created)
                return a.created < b.created;
            return a.position < b.position;
        });
        Json list = Json::array();
        for (const Entry &e : entries)
            list.push_back(*e.task);
        total += int(entries.size());
        // Json keeps insertion order, so the keys appear in quadrant order, and an empty group
        // still gets its entry with count 0.
        quadrants[quadrantKey(i)] = Json{{"label", quadrantLabel(i)},
                                         {"advice", quadrantAdvice(i)},
                                         {"count", entries.size()},
                                         {"tasks", std::move(list)}};
    }
    return Json{{"date", dateText(today)}, {"total", total}, {"quadrants", std::move(quadrants)}};
}

} // namespace logic
