// The user's money accounts: list with balances, create, edit, delete
// (refused while transactions name the account), the statement of a period
// and the number of transactions of an account.

#include "routes/routes.h"

#include "auth/secrets.h"
#include "http/json_input.h"
#include "logic/record_fields.h"
#include "routes/money_support.h"
#include "routes/route_support.h"
#include "store/money_store.h"
#include "store/record_store.h"

#include <cmath>

namespace srv::Routes {

namespace {

using namespace JsonInput;
using namespace RouteSupport;

// Bounds the initial balance in both directions, since it is compared with the absolute value.
constexpr double kMaxAmount = 1e12;

const TableSpec &accounts()
{
    return RecordTables::get(RecordTables::kAccounts);
}

// Returns the error rather than throwing it, so it can also be handed to the shared update and
// delete helpers.
HttpError notFound()
{
    return HttpError(404, QStringLiteral("账户不存在"));
}

// Validates and normalises the account in place, for creation and for updates alike. Callers must
// store the changed JSON: name and type are trimmed, an empty type becomes "cash" and an empty
// person_id becomes null.
void checkAccount(Json &account)
{
    const QString name = requiredText(account, "name", QStringLiteral("账户名称")).trimmed();
    checkLength(name, 50, QStringLiteral("账户名称"));
    account["name"] = name.toStdString();
    // Built-in types and the user's own kinds (free text such as "投资").
    QString type = optText(account, "account_type").value_or(QString()).trimmed();
    if (type.isEmpty())
        type = QStringLiteral("cash");
    checkLength(type, 30, QStringLiteral("账户类型"));
    account["account_type"] = type.toStdString();
    if (auto icon = optText(account, "icon"))
        checkLength(*icon, 16, QStringLiteral("账户图标"));
    const auto balance = account.find("initial_balance");
    if (balance != account.end() && !balance->is_null()) {
        // The type test has to come first, because reading a double from a JSON string would throw
        // the JSON library's own error instead of this 400. A missing or null balance skips the
        // check.
        if (!balance->is_number() || !std::isfinite(balance->get<double>())
            || std::fabs(balance->get<double>()) > kMaxAmount)
            throw HttpError(400, QStringLiteral("初始余额必须是数字"));
    }
    if (auto date = bodyDate(account, "initial_date", QStringLiteral("初始日期")))
        account["initial_date"] = logic::dateText(*date);
    if (auto person = optText(account, "person_id"); person && person->isEmpty())
        account["person_id"] = nullptr;
}

// Loads the account and adds its current balance for the answer. An account without an entry in
// the balance map gets 0.
Json withBalance(Request &request, const QString &id)
{
    auto account = MoneySupport::findAccount(request, id);
    if (!account)
        throw notFound();
    (*account)["balance"] = MoneyStore(request.database()).balances(request.userId()).value(id, 0.0);
    return *account;
}

Response listAccounts(Request &request)
{
    return Response::json(MoneySupport::accountsWithBalance(request));
}

Response getAccount(Request &request)
{
    return Response::json(withBalance(request, request.param(0)));
}

// A client may repeat a creation. When createId() finds that the record exists already, the stored
// account is returned and nothing is inserted, so a retry makes no second account and does not
// overwrite later edits.
Response createAccount(Request &request)
{
    const Json body = request.jsonObject();
    Json account = tableFields(accounts(), body);
    checkAccount(account);
    UserWrite write(request.database(), request.userId());
    const RouteSupport::CreateId created = RouteSupport::createId(request, accounts(), body);
    const QString id = created.id;
    if (created.existing) {
        write.commit();
        if (logic::isActive(*created.existing))
            return Response::json(withBalance(request, id));
        return Response::json(*created.existing); // created before and deleted since
    }
    // Without a position the account goes to the end: with orders 0, 1 and 4 stored, the new one
    // gets 5. MAX is null when there is nothing to compare, and numbering then starts at 0. The
    // write is already open, so the number is read and used within it.
    if (!account.contains("sort_order") || account["sort_order"].is_null()) {
        const QVariant last = request.database()
                                  .exec(QStringLiteral("SELECT MAX(sort_order) FROM accounts WHERE user_id = ?"),
                                        {request.userId()})
                                  .scalar();
        account["sort_order"] = last.isNull() ? 0 : last.toLongLong() + 1;
    }
    RecordStore(request.database(), accounts())
        .insert(request.userId(), id, RecordCodec::fieldValues(accounts(), account), true,
                write.clock().next(accounts()));
    write.commit();
    return Response::json(withBalance(request, id));
}

Response updateAccount(Request &request)
{
    const Json fields = tableFields(accounts(), request.jsonObject());
    const QString id = request.param(0);
    // The check runs on the merged record, not on the sent fields alone. A body with just a new
    // icon passes because the name comes from the stored account.
    updateOwnRecord(request, accounts(), id, fields, notFound(), [](Json &merged) { checkAccount(merged); });
    return Response::json(withBalance(request, id));
}

Response deleteAccount(Request &request)
{
    const QString id = request.param(0);
    // The callback refuses the deletion by throwing while transactions still name the account. The
    // count goes into the message so the user knows how many to move or delete.
    softDeleteOwnRecord(request, accounts(), id, notFound(), [&] {
        const qint64 used = MoneyStore(request.database()).transactionCount(request.userId(), id);
        if (used > 0)
            throw HttpError(400, QStringLiteral("该账户还有 %1 笔流水，请先删除或转移这些流水").arg(used));
    });
    return Response::json(deletedAnswer(id));
}

Response statement(Request &request)
{
    auto account = MoneySupport::findAccount(request, request.param(0));
    if (!account)
        throw notFound();
    // Read once, so both defaults come from the same day even around midnight. Without parameters
    // on 17 May the period is 1 May to 17 May.
    const QDate now = today();
    const QDate start = queryDate(request, QStringLiteral("start_date"), QStringLiteral("开始日期"))
                            .value_or(QDate(now.year(), now.month(), 1));
    const QDate end = queryDate(request, QStringLiteral("end_date"), QStringLiteral("结束日期")).value_or(now);
    // Checks the period after the defaults are filled in, so one given date is also checked
    // against the other's default.
    checkRange(start, end);
    return Response::json(MoneyStore(request.database())
                              .statement(request.userId(), *account, start, end,
                                         MoneySupport::allCategories(request)));
}

Response transactionCount(Request &request)
{
    const QString id = request.param(0);
    // An unknown account must answer 404; the count alone could not tell it from an account
    // without transactions.
    if (!MoneySupport::findAccount(request, id))
        throw notFound();
    Json answer = Json::object();
    answer["account_id"] = id.toStdString();
    answer["count"] = MoneyStore(request.database()).transactionCount(request.userId(), id);
    return Response::json(answer);
}

} // namespace

void addMoneyAccountRoutes(Router &router)
{
    router.get(QStringLiteral("/accounts"), listAccounts);
    router.post(QStringLiteral("/accounts"), createAccount);
    router.get(QStringLiteral("/accounts/{id}"), getAccount);
    router.put(QStringLiteral("/accounts/{id}"), updateAccount);
    router.del(QStringLiteral("/accounts/{id}"), deleteAccount);
    router.get(QStringLiteral("/accounts/{id}/statement"), statement);
    router.get(QStringLiteral("/accounts/{id}/transaction-count"), transactionCount);
}

} // namespace srv::Routes
