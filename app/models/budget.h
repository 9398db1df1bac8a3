#pragma once

#include "models/model.h"

// A spending budget (table "budgets"); stored and synchronised only.
class Budget : public JsonModel {
public:
    Budget() = default;
    explicit Budget(const Json &value) : JsonModel(normalizeEnumFields(value)) {}

    QString name() const { return jStr(value("name")); }
    QString category() const { return jStr(value("category")); }
    double amount() const { return jDouble(value("amount")); }
};
