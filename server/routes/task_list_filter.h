#pragma once

// The filters of the task list (GET /tasks/): what the database narrows the
// rows down to, and the exact test of a row.

#include "http/json.h"

#include <QDate>
#include <QString>
#include <QVariantList>

#include <optional>

namespace srv::Routes {

struct TaskListFilter
{
    QString status;     // checked and lower-case; empty: any
    QString priority;   // checked and lower-case; empty: any
    QString personId;   // trimmed; empty: any
    std::optional<QDate> from;
    std::optional<QDate> to;

    struct Sql
    {
        QString where;
        QVariantList args;
    };
    // The WHERE text: exactly the answer's rows when sqlIsExact(), else a
    // superset of them that matches() decides on.
    Sql sql() const;
    bool sqlIsExact() const { return personId.isEmpty() && !from && !to; }

    // The person (in `person_id` or the `person_ids` list, read loosely)
    // and the date range (tasks whose dates overlap it; dates read loosely).
    bool matches(const Json &task) const;
};

} // namespace srv::Routes
