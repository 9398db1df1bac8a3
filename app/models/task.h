/*
 * Gives typed read access to one task record; the getters convert the stored JSON on each call,
 * and enum fields are normalised at construction.
 */
#pragma once

#include "models/enums.h"
#include "models/model.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

// A task or an anniversary (table "tasks").
class Task : public JsonModel {
public:
    Task() = default;
    explicit Task(const Json &value) : JsonModel(normalizeEnumFields(value)) {}

    QString title() const { return jStr(value("title")); }
    QString description() const { return jStr(value("description")); }
    TaskStatus status() const { return TaskStatus::fromValue(value("status")); }
    TaskPriority priority() const { return TaskPriority::fromValue(value("priority")); }
    // Handed out as text, not as a parsed date; callers must handle the case without a value.
    std::optional<QString> endTime() const { return jStrOrNull(value("end_time")); }
    bool isAllDay() const { return jBool(value("is_all_day")); }
    bool isRecurring() const { return jBool(value("is_recurring")); }
    QStringList personIds() const { return jStrList(value("person_ids")); }
};
