/*
 * Reads a user's categories and accounts through the record store and hands them to the routes as
 * JSON arrays. Sorting is left to the SQL, the built-in categories go ahead of the user's own, and
 * balances are matched to accounts in memory by id.
 */
#include "routes/money_support.h"

#include "logic/category_tree.h"
#include "logic/record_fields.h"
#include "store/money_store.h"
#include "store/record_store.h"

namespace srv::MoneySupport {

Json userCategories(Request &request)
{
    Json list = Json::array();
    // The CASE puts rows without a sort_order last, whichever way the database itself would sort
    // NULL; created_at and id then break ties, so the order is stable.
    for (Json &category : RecordStore(request.database(), RecordTables::get(RecordTables::kTransactionCategories))
                              .select(request.userId(), {}, {},
                                      QStringLiteral("CASE WHEN sort_order IS NULL THEN 1 ELSE 0 END, "
                                                     "sort_order, created_at, id")))
        list.push_back(std::move(category));
    return list;
}

Json allCategories(Request &request)
{
    Json list = logic::systemCategories();
    for (Json &category : userCategories(request))
        list.push_back(std::move(category));
    return list;
}

Json accountsWithBalance(Request &request)
{
    const QHash<QString, double> balances = MoneyStore(request.database()).balances(request.userId());
    Json list = Json::array();
    for (Json &account : RecordStore(request.database(), RecordTables::get(RecordTables::kAccounts))
                             .select(request.userId(), {}, {},
                                     QStringLiteral("CASE WHEN sort_order IS NULL THEN 1 ELSE 0 END, "
                                                    "sort_order, created_at, id"))) {
        // An account with no entry in the balances answers 0.0, so the member is present in each
        // one.
        account["balance"] = balances.value(logic::textOf(account["id"]), 0.0);
        list.push_back(std::move(account));
    }
    return list;
}

std::optional<Json> findAccount(Request &request, const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    return RecordStore(request.database(), RecordTables::get(RecordTables::kAccounts)).find(request.userId(), id);
}

} // namespace srv::MoneySupport
