#pragma once

#include "logic/record_fields.h"

#include <QString>

#include <optional>

// The built-in two-level tree of income and expense categories that every
// user shares. Records carry no `user_id` (the program stores them as
// "system"); their ids are fixed so they stay the same across installations.
namespace logic {

// All built-in categories as records: `id`, `name`, `direction`
// ("expense"/"income"), `parent_id` (null for a top-level category), `icon`,
// `color`, `sort_order`, `is_active`, `created_at`, `updated_at`. Each
// top-level category comes before its children; expense before income.
const Json &systemCategories();

// The record with that id in a list of category records, or none.
const Json *findCategory(const Json &categories, const QString &id);

// The top-level category of a category (itself when it has no parent, or
// when its parent is not in the list).
const Json *topLevelCategory(const Json &categories, const Json &category);

// Checks the category of an income or expense: empty when it exists and its
// direction matches, else a Chinese reason ("收支项目不存在",
// "收支项目与收支方向不符").
QString categoryProblem(const Json &categories, const QString &categoryId, const QString &direction);

} // namespace logic
