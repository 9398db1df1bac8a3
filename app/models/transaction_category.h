#pragma once

#include "models/model.h"

#include <optional>

// An income or expense category, two levels deep (table
// "transaction_categories"); user_id "system" marks the built-in ones.
class TransactionCategory : public JsonModel {
public:
    TransactionCategory() = default;
    explicit TransactionCategory(const Json &value) : JsonModel(normalizeEnumFields(value)) {}

    QString name() const { return jStr(value("name")); }
    // "expense" or "income".
    QString direction() const { return jStr(value("direction")); }
    std::optional<QString> parentId() const { return jStrOrNull(value("parent_id")); }
    std::optional<QString> color() const { return jStrOrNull(value("color")); }
};
