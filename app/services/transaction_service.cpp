/*
 * Turns bookkeeping calls into HTTP requests and keeps the local database in step with the
 * answers. List loaders ask the service first when a token exists, merge the answer into the local
 * table and lay pending rows over it; if the request or the answer is unusable, they read the
 * local table instead. Account and category writes go only to the service and let errors through,
 * while transaction writes also have a local path. The static body builders touch neither network
 * nor database; the coroutines serialise their result and send it. getAccounts,
 * getTransactionCategories and getTransactions share listFromCache, so overlapping runs overwrite
 * each other's value.
 */
#include "services/transaction_service.h"

#include "services/api_client.h"
#include "services/background_pool.h"
#include "services/http_client.h"
#include "services/local_database.h"
#include "services/money_queries.h"
#include "services/list_load.h"
#include "services/record_write.h"
#include "services/service_request.h"
#include "utils/clock.h"
#include "utils/service_date.h"
#include "utils/log_categories.h"


#include <QFuture>
#include <QCoroFuture>

#include <cmath>

using namespace ServiceRequest;

namespace {

// Table name for storeServiceReply and RecordWrite. getTransactionPage spells the same name out as
// literals, so a rename has to cover both.
const QString kTransactions = QStringLiteral("transactions");

// JSON that is not an array, null included, gives an empty list instead of an error. For an array,
// the order and number of elements are kept.
template<typename Record>
QList<Record> toRecords(const Json &list)
{
    QList<Record> out;
    if (!list.is_array())
        return out;
    out.reserve(qsizetype(list.size()));
    for (const Json &item : list)
        out.append(Record(item));
    return out;
}

// Rows of the local database.
template<typename Record>
QList<Record> toRecords(std::vector<Json> &rows)
{
    QList<Record> out;
    out.reserve(qsizetype(rows.size()));
    for (Json &row : rows) {
        // The row is handed over as an rvalue, so its contents may be gone after this call;
        // nothing may read it again.
        out.append(recordFromCache<Record>(std::move(row)));
        // Frees whatever the row still holds at once, so a long list does not keep all raw rows
        // next to all finished records. The caller's vector keeps its length but holds only nulls
        // afterwards.
        row = Json();
    }
    return out;
}

// Picks the single person of a record: personId when it is set, else the first of personIds, else
// null. With personId unset and personIds {"a", "b"} the result is "a".
Json personIdOf(const TransactionFields &f)
{
    if (f.personId)
        return f.personId->toStdString();
    if (f.personIds && !f.personIds->isEmpty())
        return f.personIds->first().toStdString();
    return nullptr;
}

// An absent amount becomes JSON null and not 0, so a real amount of 0 stays distinct from no
// amount.
Json amountOf(const TransactionFields &f)
{
    return f.amount ? Json(*f.amount) : Json();
}


} // namespace

// m_db and token(), used by the methods below, are inherited from FeatureService. Without a token
// source the argument is null.
TransactionService::TransactionService(LocalDatabase *database, TokenSource *tokens)
    : FeatureService(database, tokens)
{
}

// ---- Pieces -----------------------------------------------------------------

Json TransactionService::_fmtDate(const std::optional<QDate> &date)
{
    // Dates inside JSON bodies go through here; dates in URL queries use serviceDateText, which
    // takes a plain QDate.
    return serviceDate(date);
}

// Writes every key even when the field is unset; a missing amount, person_ids or tags is null.
// _localRecord copies this body key by key, so a key added here also ends up in the locally stored
// row.
Json TransactionService::_createBody(const TransactionFields &f)
{
    Json body = Json::object();
    body["amount"] = amountOf(f);
    body["direction"] = textOrNull(f.direction);
    body["type"] = textOrNull(f.type);
    body["description"] = textOrNull(f.description);
    body["date"] = _fmtDate(f.date);
    // Derived through personIdOf, so a caller that fills only personIds still gets a person_id in
    // the record.
    body["person_id"] = personIdOf(f);
    body["person_ids"] = f.personIds ? textList(*f.personIds) : Json();
    body["account_id"] = textOrNull(f.accountId);
    body["target_account_id"] = textOrNull(f.targetAccountId);
    body["category_id"] = textOrNull(f.categoryId);
    body["tags"] = f.tags ? textList(*f.tags) : Json();
    return body;
}

// Same keys as _createBody, but nulls are removed at the end, so an unset field means "leave
// unchanged" and does not overwrite the stored value. It follows that an update built here cannot
// send null to clear a field.
Json TransactionService::_updateBody(const TransactionFields &f)
{
    Json body = Json::object();
    body["amount"] = amountOf(f);
    body["direction"] = textOrNull(f.direction);
    body["type"] = textOrNull(f.type);
    body["description"] = textOrNull(f.description);
    body["date"] = _fmtDate(f.date);
    // Taken from personId alone, unlike in _createBody: an update that carries only personIds must
    // not change person_id as a side effect.
    body["person_id"] = textOrNull(f.personId);
    body["person_ids"] = f.personIds ? textList(*f.personIds) : Json();
    body["account_id"] = textOrNull(f.accountId);
    body["target_account_id"] = textOrNull(f.targetAccountId);
    body["category_id"] = textOrNull(f.categoryId);
    body["tags"] = f.tags ? textList(*f.tags) : Json();
    return withoutNulls(body);
}

// Builds the complete row for a transaction the service has not confirmed: the id, the create
// body, then the bookkeeping columns. The caller supplies the id and the time, so the result
// depends on the arguments alone.
Json TransactionService::_localRecord(const TransactionFields &f, const QString &id, const QString &userId,
                                      const QString &now)
{
    Json record = Json::object();
    record["id"] = id.toStdString();
    const Json body = _createBody(f);
    // The create body has no "id" key, so this copy leaves the id set above alone. The columns
    // below are written afterwards and would win over a body key of the same name.
    for (auto it = body.begin(); it != body.end(); ++it)
        record[it.key()] = it.value();
    record["receipt_image"] = nullptr;
    // An empty user id is stored as the text "unknown", so the row always has a user_id that is
    // not empty.
    record["user_id"] = (userId.isEmpty() ? QStringLiteral("unknown") : userId).toStdString();
    record["created_at"] = now.toStdString();
    record["updated_at"] = now.toStdString();
    record["is_active"] = 1;
    // Marks the row as a change not yet sent; a merge of the service's list keeps such rows.
    record["locally_updated"] = 1;
    return record;
}

// The optional parts are treated differently: initial_balance is always present, null when not
// given, while person_id and initial_date are left out when absent, empty or invalid.
Json TransactionService::_createAccountBody(const QString &type, const QString &name,
                                            const std::optional<QString> &personId,
                                            const std::optional<double> &initialBalance,
                                            const std::optional<QDate> &initialDate)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["account_type"] = type.toStdString();
    body["initial_balance"] = initialBalance ? Json(*initialBalance) : Json();
    if (personId && !personId->isEmpty())
        body["person_id"] = personId->toStdString();
    if (initialDate && initialDate->isValid())
        body["initial_date"] = _fmtDate(initialDate);
    return body;
}

// The person has three outcomes: null, an id, or no key at all, which leaves it unchanged.
// clearPerson is tested first, so it wins even when personId is "p1" too.
Json TransactionService::_updateAccountBody(const QString &type, bool clearPerson,
                                            const std::optional<double> &initialBalance,
                                            const std::optional<QDate> &initialDate, const QString &name,
                                            const std::optional<QString> &personId)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["account_type"] = type.toStdString();
    if (clearPerson)
        body["person_id"] = nullptr;
    else if (personId && !personId->isEmpty())
        body["person_id"] = personId->toStdString();
    // Tests whether a balance was given, not its value, so 0.0 is sent as a real balance.
    if (initialBalance)
        body["initial_balance"] = *initialBalance;
    if (initialDate && initialDate->isValid())
        body["initial_date"] = _fmtDate(initialDate);
    return body;
}

// ---- Lists --------------------------------------------------------------------

QCoro::Task<QList<Account>> TransactionService::getAccounts(QString userId)
{
    // Set before the first suspension, so each way out that lacks a usable service list leaves it
    // true. It turns false only once the records have been built.
    listFromCache = true;
    if (token()) {
        try {
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/accounts/"));
            HttpResponse response = co_await send("GET", url);
            // No value means the answer holds no usable list. The throw that follows leads to the
            // handler below, so a bad answer takes the same way to the local copy as a failed
            // request.
            const std::optional<Json> list = listAnswer(response);
            if (!list)
                throw std::runtime_error("HTTP " + std::to_string(response.statusCode) + ": no list in the answer");
            QList<Account> accounts = toRecords<Account>(*list);
            listFromCache = false;
            // Leaves before the merge, so the answer to a refused token never touches the local
            // table. listFromCache is already false, because the service did answer.
            if (response.statusCode == 401)
                co_return accounts;
            // The merge has its own handler, so a database error costs only the refresh and the
            // pending rows. Without it the exception would reach the outer handler and the
            // service's list would be dropped for the local copy.
            try {
                std::vector<Json> rows = cacheable("accounts", toJsonList(accounts));
                // The merge stores the service's rows and hands back the user's rows with unsent
                // changes, which are laid over the list next.
                std::vector<Json> pending =
                    co_await m_db->mergeServiceList(QStringLiteral("accounts"), std::move(rows), userId);
                // The last argument lets accounts that exist only locally join the list; that is
                // right here because the request has no filter.
                accounts = overlayPending(std::move(accounts), std::move(pending), true);
            } catch (const std::exception &error) {
                qCWarning(lcMoney).noquote() << "TransactionService.getAccounts cache write error:" << error.what();
            }
            co_return accounts;
        } catch (const std::exception &error) {
            qCWarning(lcMoney).noquote() << "TransactionService.getAccounts network error:" << error.what();
        }
    }
    // Reached without a token or after a logged failure. The local read stands after the handler
    // and not inside it, because C++ does not allow co_await in a catch block.
    try {
        std::vector<Json> rows = co_await m_db->getCachedAccounts(userId);
        co_return toRecords<Account>(rows);
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionService.getAccounts cache read error:" << error.what();
    }
    co_return QList<Account>();
}

QCoro::Task<QList<TransactionCategory>> TransactionService::getTransactionCategories()
{
    // Categories are loaded for no particular user; this only fills the user parameter of
    // mergeServiceList.
    const QString userId;
    listFromCache = true;
    if (token()) {
        try {
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/transaction-categories/"));
            HttpResponse response = co_await send("GET", url);
            const std::optional<Json> list = listAnswer(response);
            if (!list)
                throw std::runtime_error("HTTP " + std::to_string(response.statusCode) + ": no list in the answer");
            QList<TransactionCategory> categories = toRecords<TransactionCategory>(*list);
            listFromCache = false;
            // As in getAccounts, a refused token must not lead to a merge.
            if (response.statusCode == 401)
                co_return categories;
            try {
                std::vector<Json> rows = cacheable("transaction_categories", toJsonList(categories));
                std::vector<Json> pending =
                    co_await m_db->mergeServiceList(QStringLiteral("transaction_categories"), std::move(rows), userId);
                Q_UNUSED(pending); // categories are changed on the service only
            } catch (const std::exception &error) {
                qCWarning(lcMoney).noquote() << "TransactionService.getTransactionCategories cache write error:"
                                   << error.what();
            }
            co_return categories;
        } catch (const std::exception &error) {
            qCWarning(lcMoney).noquote() << "TransactionService.getTransactionCategories network error:" << error.what();
        }
    }
    try {
        std::vector<Json> rows = co_await m_db->getCachedTransactionCategories();
        co_return toRecords<TransactionCategory>(rows);
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionService.getTransactionCategories cache read error:" << error.what();
    }
    co_return QList<TransactionCategory>();
}

QCoro::Task<QList<Transaction>> TransactionService::getTransactions(QString userId, std::optional<QString> personId,
                                                                    std::optional<QDate> startDate,
                                                                    std::optional<QDate> endDate, int limit)
{
    // The flag reads true while the page loads and then takes the page's own value.
    // getTransactionPage reports its source in the result, so only this wrapper touches the shared
    // field.
    listFromCache = true;
    QCoro::Task<TransactionPage> loading = getTransactionPage(userId, personId, startDate, endDate, limit, 0);
    TransactionPage page = co_await std::move(loading);
    listFromCache = page.fromCache;
    co_return std::move(page.items);
}

QCoro::Task<TransactionPage> TransactionService::getTransactionPage(QString userId, std::optional<QString> personId,
                                                                    std::optional<QDate> startDate,
                                                                    std::optional<QDate> endDate, int limit, int skip)
{
    // The parameters are taken by value because they are read again after the request has
    // suspended the coroutine, when the caller's arguments may be gone.
    if (token()) {
        try {
            // A negative skip is sent as 0, so -5 asks for the first page. The overlay condition
            // below agrees with this by testing skip <= 0.
            QueryItems query{{QStringLiteral("skip"), QString::number(std::max(0, skip))},
                             {QStringLiteral("limit"), QString::number(limit)}};
            if (personId)
                query.append({QStringLiteral("person_id"), *personId});
            // An invalid date counts as no bound and is left out of the query.
            if (startDate && startDate->isValid())
                query.append({QStringLiteral("start_date"), serviceDateText(*startDate)});
            if (endDate && endDate->isValid())
                query.append({QStringLiteral("end_date"), serviceDateText(*endDate)});
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/transactions/"), query);
            HttpResponse response = co_await send("GET", url);
            const std::optional<Json> list = listAnswer(response);
            if (!list)
                throw std::runtime_error("HTTP " + std::to_string(response.statusCode) + ": no list in the answer");
            QList<Transaction> transactions = toRecords<Transaction>(*list);
            if (response.statusCode == 401)
                co_return TransactionPage{std::move(transactions), false};
            // The merge also runs for filtered and later pages, so each page that loads adds to
            // what can be shown offline.
            try {
                std::vector<Json> rows = cacheable("transactions", toJsonList(transactions));
                std::vector<Json> pending =
                    co_await m_db->mergeServiceList(QStringLiteral("transactions"), std::move(rows), userId);
                // Offline creates join only the first page of an unfiltered list.
                transactions = overlayPending(std::move(transactions), std::move(pending),
                                              !personId && !startDate && !endDate && skip <= 0);
            } catch (const std::exception &error) {
                qCWarning(lcMoney).noquote() << "TransactionService.getTransactions cache write error:" << error.what();
            }
            co_return TransactionPage{std::move(transactions), false};
        } catch (const std::exception &error) {
            qCWarning(lcMoney).noquote() << "TransactionService.getTransactions network error:" << error.what();
        }
    }
    try {
        const MoneyQueries::TransactionQuery query{
            .userId = userId, .personId = personId, .start = startDate, .end = endDate, .skip = skip, .limit = limit};
        // Captures the query by value: the lambda runs on the database thread and must not refer
        // to variables of this coroutine.
        auto work = [query](LocalStore &store) {
            std::vector<Json> rows = MoneyQueries::transactionPage(store, query);
            return toRecords<Transaction>(rows);
        };
        QCoro::Task<QList<Transaction>> reading = m_db->read(std::move(work));
        QList<Transaction> local = co_await std::move(reading);
        co_return TransactionPage{std::move(local), true};
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionService.getTransactions cache read error:" << error.what();
    }
    // An empty page marked as coming from the cache. The caller cannot tell a failed local read
    // from a local copy without matching rows; only the log shows the difference.
    co_return TransactionPage{{}, true};
}

QCoro::Task<PeriodTotals> TransactionService::getPeriodTotals(QString userId, QDate startDate, QDate endDate)
{
    // Works on local rows only and needs no token. There is no handler, so a failed read reaches
    // the caller and is not mistaken for totals of zero.
    auto work = [userId, startDate, endDate](LocalStore &store) {
        return MoneyQueries::periodTotals(store, userId, startDate, endDate);
    };
    QCoro::Task<PeriodTotals> summing = m_db->read(std::move(work));
    co_return co_await std::move(summing);
}

QCoro::Task<std::vector<GroupTotal>> TransactionService::getGroupTotals(QString userId, QDate startDate,
                                                                        QDate endDate, bool income, int limit)
{
    // Like getPeriodTotals, this reads only local rows and lets a database failure through to the
    // caller.
    auto work = [userId, startDate, endDate, income, limit](LocalStore &store) {
        return MoneyQueries::groupTotals(store, userId, startDate, endDate, income, limit);
    };
    QCoro::Task<std::vector<GroupTotal>> grouping = m_db->read(std::move(work));
    co_return co_await std::move(grouping);
}

QCoro::Task<std::optional<QDate>> TransactionService::getEarliestDate(QString userId)
{
    std::optional<QDate> earliest;
    if (token()) {
        try {
            // One request for the newest kEarliestProbe rows. With 1200 transactions the oldest
            // 200 are not in the answer, which is one reason the local copy is asked as well.
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/transactions/"),
                                            {{QStringLiteral("skip"), QStringLiteral("0")},
                                             {QStringLiteral("limit"), QString::number(kEarliestProbe)}});
            HttpResponse response = co_await send("GET", url);
            const std::optional<Json> list = listAnswer(response);
            // An answer with another status or without an array is passed over without a log
            // entry; the local date then decides alone.
            if (list && list->is_array() && response.statusCode >= 200 && response.statusCode < 300) {
                QString smallest;
                // Reads the raw JSON and builds no Transaction records, since only the date of
                // each item matters. Items without a text date are skipped.
                for (const Json &item : *list) {
                    if (!item.is_object())
                        continue;
                    const auto date = item.find("date");
                    if (date == item.end() || !date->is_string())
                        continue;
                    // Cuts a time off the end: "2024-03-05T10:00:00" becomes "2024-03-05". Days in
                    // this form sort as text in calendar order, so "2023-11-30" is smaller and
                    // replaces it without parsing either one.
                    const QString day = QString::fromStdString(date->get_ref<const std::string &>()).left(10);
                    if (day.size() == 10 && (smallest.isEmpty() || day < smallest))
                        smallest = day;
                }
                // If no item had a usable date the text is empty and parses to an invalid QDate,
                // so earliest stays unset. Only the winning text is ever parsed.
                const QDate day = QDate::fromString(smallest, Qt::ISODate);
                if (day.isValid())
                    earliest = day;
            }
        } catch (const std::exception &error) {
            qCWarning(lcMoney).noquote() << "TransactionService.getEarliestDate network error:" << error.what();
        }
    }
    try {
        // Runs even after a good answer, because the local table can hold older rows than the
        // probe returned, or rows not sent yet.
        auto work = [userId](LocalStore &store) { return MoneyQueries::earliestDate(store, userId); };
        QCoro::Task<std::optional<QDate>> reading = m_db->read(std::move(work));
        const std::optional<QDate> local = co_await std::move(reading);
        // With 2023-11-30 from the service and 2023-10-02 locally, the local day wins; without a
        // service date any local one is taken.
        if (local && (!earliest || *local < *earliest))
            earliest = local;
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionService.getEarliestDate cache read error:" << error.what();
    }
    co_return earliest;
}

QCoro::Task<Json> TransactionService::getSummary(QDate startDate, QDate endDate)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/transactions/summary"),
                                    {{QStringLiteral("start_date"), serviceDateText(startDate)},
                                     {QStringLiteral("end_date"), serviceDateText(endDate)}});
    HttpResponse response = co_await send("GET", url);
    // parseBody is used here where other calls use decode, which throws for an unsuccessful
    // status. The caller therefore gets an error body as ordinary JSON and has to check its
    // content; a request that cannot be sent still throws.
    co_return ApiClient::parseBody(response.body);
}

QCoro::Task<std::optional<Json>> TransactionService::getAccountStatement(QString accountId, QDate startDate,
                                                                         QDate endDate)
{
    if (!token())
        co_return std::nullopt;
    try {
        const QUrl url = ApiClient::url(baseUrl(),
                                        QStringLiteral("/accounts/") + segment(accountId) + QStringLiteral("/statement"),
                                        {{QStringLiteral("start_date"), serviceDateText(startDate)},
                                         {QStringLiteral("end_date"), serviceDateText(endDate)}});
        HttpResponse response = co_await send("GET", url);
        // A long statement (thousands of entries) is parsed off the UI thread.
        QFuture<std::optional<Json>> decoding = runInBackground([answer = std::move(response)]() -> std::optional<Json> {
            // Failures are caught inside the background job and become an empty result, so the
            // future always delivers a value to the coroutine below.
            try {
                Json reply = ApiClient::decode(answer);
                if (reply.is_object())
                    return reply;
            } catch (const std::exception &error) {
                qCWarning(lcMoney).noquote() << "TransactionService.getAccountStatement error:" << error.what();
            }
            return std::nullopt;
        });
        // Suspends the coroutine until parsing is done. Waiting with QFuture::result() would block
        // the calling thread and undo the gain of the background job.
        std::optional<Json> statement = co_await decoding;
        co_return statement;
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionService.getAccountStatement error:" << error.what();
    }
    co_return std::nullopt;
}

QCoro::Task<int> TransactionService::getAccountTransactionCount(QString accountId)
{
    if (!token())
        co_return 0;
    try {
        const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/accounts/") + segment(accountId)
                                                       + QStringLiteral("/transaction-count"));
        HttpResponse response = co_await send("GET", url);
        const Json reply = ApiClient::decode(response);
        if (reply.is_object()) {
            const auto count = reply.find("count");
            // Accepts whole and fractional JSON numbers, then rounds to the nearest: 7.0 gives 7
            // and 7.6 gives 8. Text such as "7" is not a number and falls through to 0.
            if (count != reply.end() && count->is_number())
                co_return int(std::llround(count->get<double>()));
        }
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionService.getAccountTransactionCount error:" << error.what();
    }
    // Zero stands for "not known" as well as "no transactions", so it is no proof that an account
    // is empty.
    co_return 0;
}

// ---- Account and category writes ----------------------------------------------

QCoro::Task<Json> TransactionService::createAccount(QString type, QString name, std::optional<QString> personId,
                                                    std::optional<double> initialBalance,
                                                    std::optional<QDate> initialDate)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/accounts/"));
    const QByteArray payload = body(_createAccountBody(type, name, personId, initialBalance, initialDate));
    HttpResponse response = co_await send("POST", url, payload);
    Json reply = ApiClient::decode(response);
    // An object passes through Account, so the caller sees the same fields as in a loaded list;
    // any other JSON is returned as it came. The local table is not written: the new account gets
    // there with the next getAccounts that merges.
    co_return reply.is_object() ? Account(reply).map() : reply;
}

QCoro::Task<Json> TransactionService::updateAccount(QString id, QString type, bool clearPerson,
                                                    std::optional<double> initialBalance,
                                                    std::optional<QDate> initialDate, QString name,
                                                    std::optional<QString> personId)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/accounts/") + segment(id));
    // The argument order differs from _createAccountBody: here name comes near the end. Both type
    // and name are QString, so the compiler would not notice a swap.
    const QByteArray payload =
        body(_updateAccountBody(type, clearPerson, initialBalance, initialDate, name, personId));
    HttpResponse response = co_await send("PUT", url, payload);
    Json reply = ApiClient::decode(response);
    co_return reply.is_object() ? Account(reply).map() : reply;
}

QCoro::Task<void> TransactionService::deleteAccount(QString id)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/accounts/") + segment(id));
    HttpResponse response = co_await send("DELETE", url);
    // Called only for its exception on an unsuccessful status; the decoded value is dropped.
    // Without this call a refused delete would look like a success.
    ApiClient::decode(response);
}

QCoro::Task<Json> TransactionService::createTransactionCategory(QString direction, QString name)
{
    // A local variable named body would hide the function body() that is called below, hence the
    // longer name.
    Json payloadJson = Json::object();
    payloadJson["name"] = name.toStdString();
    payloadJson["direction"] = direction.toStdString();
    // Parent, icon and color are sent as explicit nulls; this method has no parameters for them.
    payloadJson["parent_id"] = nullptr;
    payloadJson["icon"] = nullptr;
    payloadJson["color"] = nullptr;
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/transaction-categories/"));
    const QByteArray payload = body(payloadJson);
    HttpResponse response = co_await send("POST", url, payload);
    Json reply = ApiClient::decode(response);
    co_return reply.is_object() ? TransactionCategory(reply).map() : reply;
}

QCoro::Task<Json> TransactionService::parseTransaction(QString text)
{
    Json payloadJson = Json::object();
    payloadJson["text"] = text.toStdString();
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/ai/parse-transaction"));
    const QByteArray payload = body(payloadJson);
    HttpResponse response = co_await send("POST", url, payload);
    Json reply = ApiClient::decode(response);
    // Anything but an object becomes an empty object, so the caller can look up keys without
    // checking the type first. Nothing is stored; the result is only a proposal for a transaction.
    co_return reply.is_object() ? reply : Json::object();
}

// ---- Transaction writes ---------------------------------------------------------

QCoro::Task<Json> TransactionService::createTransaction(TransactionFields fields, QString userId)
{
    // Generated before the service is tried, so the request and the local record carry the same
    // id.
    const QString id = newRecordId();
    const Json local = _localRecord(fields, id, userId, Clock::nowLocalIso());
    if (token()) {
        // Stays empty when the request could not be sent, which separates "no answer" from "the
        // service refused". Only the first case may go on to the local save below.
        std::optional<HttpResponse> response;
        try {
            const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/transactions/"));
            // The record's own id: a create sent again after a lost answer
            // (by the synchronisation) is stored once, not counted twice.
            Json createBody = _createBody(fields);
            createBody["id"] = id.toStdString();
            const QByteArray payload = body(createBody);
            response = co_await send("POST", url, payload);
        } catch (const std::exception &error) {
            qCWarning(lcMoney).noquote() << "TransactionService.createTransaction network error, saving locally:"
                               << error.what();
        }
        // Decoding happens outside the try above. Inside it, the exception for a refused create
        // would be taken for a network error and the refused transaction would be saved locally.
        if (response) {
            // An unsuccessful answer goes to the caller; nothing is kept here.
            Json reply = ApiClient::decode(*response);
            if (reply.is_object() && reply.contains("id")) {
                // The service holds it: the local copy is its answer, unflagged.
                try {
                    Json copy = Transaction(reply).map();
                    // The caller's user id replaces the one in the answer, so local reads for that
                    // user find the row.
                    if (!userId.isEmpty())
                        copy["user_id"] = userId.toStdString();
                    // The row is stored under the id in the service's answer, not under the
                    // generated one.
                    auto storing = m_db->storeServiceReply(kTransactions, jStr(copy["id"]), copy, {});
                    co_await std::move(storing);
                } catch (const std::exception &error) {
                    // Only logged, because the service already holds the transaction; an exception
                    // would make a successful create look failed and invite a second one.
                    qCWarning(lcMoney).noquote() << "TransactionService.createTransaction cache write error:" << error.what();
                }
            }
            co_return reply.is_object() ? Transaction(reply).map() : reply;
        }
    }
    // Reached without a token or without an answer. This write has no handler on purpose of the
    // result: the row is the only copy of the transaction, so a failure to store it has to reach
    // the caller.
    std::vector<Json> rows{local};
    co_await m_db->cacheTransactions(std::move(rows));
    co_return Transaction(local).map();
}

QCoro::Task<Json> TransactionService::updateTransaction(QString id, TransactionFields fields)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/transactions/") + segment(id));
    // RecordWrite::update does both the request and the local row. It works through *this, so the
    // service object has to live until the task has finished.
    auto writing = RecordWrite::update(*this, kTransactions, id, _updateBody(fields), url,
                                       QStringLiteral("TransactionService.updateTransaction"));
    const Json written = co_await std::move(writing);
    // An object is passed through Transaction, whether it came from the service or was put
    // together locally, so callers read the same field names either way.
    co_return written.is_object() ? Transaction(written).map() : written;
}

QCoro::Task<Json> TransactionService::deleteTransaction(QString id)
{
    const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/transactions/") + segment(id));
    auto removing = RecordWrite::remove(*this, kTransactions, id, url,
                                        QStringLiteral("TransactionService.deleteTransaction"));
    // Returned as it is and not passed through Transaction, because the result is a status answer,
    // such as the one for a local delete, and not a transaction record.
    co_return co_await std::move(removing);
}
