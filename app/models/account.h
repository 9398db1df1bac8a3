/*
 * Typed read access to one account record held as JSON; the getters look their field up in the
 * JsonModel base when called, and nothing is cached here.
 */
#pragma once

#include "models/model.h"

#include <QDateTime>

#include <optional>

// A money account (table "accounts").
class Account : public JsonModel {
public:
    Account() = default;
    // Enum fields are normalised before the base stores them, so accountType() reads the
    // normalised value.
    explicit Account(const Json &value) : JsonModel(normalizeEnumFields(value)) {}

    QString name() const { return jStr(value("name")); }
    QString accountType() const { return jStr(value("account_type"), QStringLiteral("cash")); }
    std::optional<QString> icon() const { return jStrOrNull(value("icon")); }
    std::optional<QString> personId() const { return jStrOrNull(value("person_id")); }
    double initialBalance() const { return jDouble(value("initial_balance")); }
    std::optional<QDateTime> initialDate() const { return jDate(value("initial_date")); }
    // Computed by the service; never stored locally.
    std::optional<double> balance() const { return jDoubleOrNull(value("balance")); }
};
