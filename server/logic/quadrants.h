#pragma once

#include "logic/record_fields.h"

#include <QDate>
#include <QTimeZone>

#include <vector>

// The four importance/urgency quadrants of the task view.
namespace logic {

// 0 important+urgent, 1 important+not urgent, 2 unimportant+urgent,
// 3 unimportant+not urgent. An absent importance counts as "important", an
// absent urgency as "not_urgent".
int quadrantIndex(const Json &task);

// "important_urgent", "important_not_urgent", "unimportant_urgent",
// "unimportant_not_urgent" for 0..3.
const char *quadrantKey(int index);
// "重要且紧急", "重要不紧急", "紧急不重要", "不紧急不重要".
const char *quadrantLabel(int index);
// "立刻做", "计划做", "委托做", "后做/删除".
const char *quadrantAdvice(int index);
// The priority stored with a task of that quadrant: "high", "medium",
// "medium", "low".
const char *quadrantPriority(int index);

// Whether a task is shown in the quadrants on `today` (a date in `zone`):
// active and not completed or cancelled (an unknown status reads as
// pending), or completed today (by `completed_at`
// when present, else by `updated_at`, read in `zone`).
bool showsInQuadrants(const Json &task, const QDate &today, const QTimeZone &zone);

// GET /tasks/quadrants:
//   {"date": "yyyy-MM-dd", "total": n,
//    "quadrants": {key: {"label", "advice", "count", "tasks": [...]}, ...}}
// with all four keys; tasks ordered by due date (end_date, else start_date,
// a lunar anniversary by its next date; undated last), then by creation.
Json buildQuadrants(const std::vector<Json> &tasks, const QDate &today, const QTimeZone &zone);

} // namespace logic
