#pragma once

#include "models/account.h"
#include "models/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The kinds of money account. Built-in kinds have a Chinese label; a kind
// the user added (free text such as "投资") is shown as its own text.

// The built-in kinds, value -> label, in their fixed order.
const QList<std::pair<QString, QString>> &kAccountTypeLabels();

// "现金" for an empty value, the label of a built-in value, otherwise the
// value itself.
QString accountTypeLabel(const QString &value);

// The five built-in values in order, then every non-empty `account_type` of
// the given accounts not yet listed, in order of first appearance.
QStringList accountTypeOptions(const QList<Account> &accounts);
QStringList accountTypeOptions(const std::vector<Json> &accounts);
