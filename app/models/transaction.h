/*
 * Gives typed read access to one money movement; the getters convert the stored JSON on each call,
 * and enum fields are normalised at construction.
 */
#pragma once

#include "models/enums.h"
#include "models/model.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

// One money movement (table "transactions").
class Transaction : public JsonModel {
public:
    Transaction() = default;
    explicit Transaction(const Json &value) : JsonModel(normalizeEnumFields(value)) {}

    TransactionDirection direction() const { return TransactionDirection::fromValue(value("direction")); }
    TransactionType type() const { return TransactionType::fromValue(value("type")); }
    double amount() const { return jDouble(value("amount")); }
    QString description() const { return jStr(value("description")); }
    std::optional<QDateTime> date() const { return jDate(value("date")); }
    // Both account ids are optional, so check for a value before using either of them.
    std::optional<QString> accountId() const { return jStrOrNull(value("account_id")); }
    std::optional<QString> targetAccountId() const { return jStrOrNull(value("target_account_id")); }
};
