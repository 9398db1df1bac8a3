#pragma once

#include "http/http_request.h"
#include "http/json.h"

#include <optional>

// Lookups shared by the account, category, transaction and AI routes.
namespace srv::MoneySupport {

// The built-in categories followed by the user's own active ones.
Json allCategories(Request &request);
// The user's active categories only.
Json userCategories(Request &request);
// The user's active accounts, in their order, each with `balance`.
Json accountsWithBalance(Request &request);
// One active account of the user, or none.
std::optional<Json> findAccount(Request &request, const QString &id);

} // namespace srv::MoneySupport
