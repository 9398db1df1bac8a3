// The user's transactions: list (newest first) with person and date
// filters, create, edit, soft delete, and the income/expense totals of a
// period. Amounts are positive; the direction tells income from expense. A
// transfer moves money between two distinct accounts of the user and has no
// category; an income or expense names at most one account and a category of
// its own direction.

#include "routes/routes.h"

#include "auth/secrets.h"
#include "http/json_input.h"
#include "logic/category_tree.h"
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

constexpr double kMaxAmount = 1e12;

const TableSpec &transactions()
{
    return RecordTables::get(RecordTables::kTransactions);
}

// Returns the error instead of throwing it, because the edit and delete handlers pass it on to a
// helper while getTransaction throws it itself.
HttpError notFound()
{
    return HttpError(404, QStringLiteral("记录不存在"));
}

// `transfer` is accepted as input, but checkTransaction lets the direction decide whether it
// stays.
const QStringList kTypes{QStringLiteral("business"), QStringLiteral("social"), QStringLiteral("daily"),
                         QStringLiteral("gift"), QStringLiteral("other"), QStringLiteral("transfer")};

void checkAmount(const Json &record)
{
    const auto it = record.find("amount");
    if (it == record.end() || it->is_null())
        throw HttpError(400, QStringLiteral("请输入金额"));
    if (!it->is_number())
        throw HttpError(400, QStringLiteral("金额必须是数字"));
    const double amount = it->get<double>();
    // The finite test is needed beside the two comparisons: NaN is neither <= 0 nor > kMaxAmount
    // and would pass both.
    if (!std::isfinite(amount) || amount <= 0)
        throw HttpError(400, QStringLiteral("金额必须大于0"));
    if (amount > kMaxAmount)
        throw HttpError(400, QStringLiteral("金额过大"));
}

// A member without a value and one holding only blanks both give an empty string, so callers need
// a single test for "no id".
QString idMember(const Json &record, const char *key)
{
    return optText(record, key).value_or(QString()).trimmed();
}

// Checks a whole transaction record and settles the members that follow from
// others (type of a transfer, no category on a transfer, the category's name,
// the first person). `categories` are all categories the user may use.
void checkTransaction(Request &request, Json &record, const Json &categories)
{
    checkAmount(record);
    const QString direction = enumMember(record, "direction",
                                         {QStringLiteral("expense"), QStringLiteral("income"),
                                          QStringLiteral("transfer")},
                                         QStringLiteral("收支方向"))
                                  .value_or(QStringLiteral("expense"));
    // Written back so that a record sent without a direction is stored as an expense, not with an
    // empty column.
    record["direction"] = direction.toStdString();
    // Held in a local until the end of the direction branches, since either branch may still
    // replace it.
    QString type = enumMember(record, "type", kTypes, QStringLiteral("记账类型")).value_or(QStringLiteral("other"));

    // A record without a date is booked on today's date.
    const auto date = bodyDate(record, "date", QStringLiteral("日期"));
    record["date"] = logic::dateText(date.value_or(today()));
    if (auto description = optText(record, "description"))
        checkLength(*description, 500, QStringLiteral("备注"));

    // An income or expense may leave the account out, so only a named one is looked up; the
    // transfer branch refuses an empty id itself.
    const QString accountId = idMember(record, "account_id");
    if (!accountId.isEmpty() && !MoneySupport::findAccount(request, accountId))
        throw HttpError(400, QStringLiteral("账户不存在"));

    if (direction == u"transfer") {
        const QString targetId = idMember(record, "target_account_id");
        if (accountId.isEmpty() || targetId.isEmpty() || accountId == targetId)
            throw HttpError(400, QStringLiteral("转账需要选择两个不同的账户"));
        if (!MoneySupport::findAccount(request, targetId))
            throw HttpError(400, QStringLiteral("转入账户不存在"));
        // The direction wins over the type sent: a transfer sent as `daily` is stored as
        // `transfer`, and its category id and name are both cleared.
        type = QStringLiteral("transfer");
        record["category_id"] = nullptr;
        record["category"] = nullptr;
    } else {
        // Without this, a transfer edited into an expense could keep its old target and still be
        // listed under that account, because the account filter also looks at target_account_id.
        record["target_account_id"] = nullptr;
        // The reverse case: type `transfer` on an income or expense falls back to `other`.
        if (type == u"transfer")
            type = QStringLiteral("other");
        const QString categoryId = idMember(record, "category_id");
        if (categoryId.isEmpty()) {
            record["category_id"] = nullptr;
            record["category"] = nullptr;
        } else {
            const QString problem = logic::categoryProblem(categories, categoryId, direction);
            if (!problem.isEmpty())
                throw HttpError(400, problem);
            // The stored name is taken from the category and replaces whatever name the record
            // carried. The result is dereferenced untested, so this relies on categoryProblem
            // having reported an id that is not in `categories`.
            record["category"] = (*logic::findCategory(categories, categoryId))["name"];
        }
    }
    record["type"] = type.toStdString();

    // Fills person_id only when it is empty: if the list yields p2 and p5, it becomes p2. With no
    // persons at all it is set to null.
    const QStringList persons = logic::personIdsOf(record);
    if (idMember(record, "person_id").isEmpty())
        record["person_id"] = persons.isEmpty() ? Json(nullptr) : Json(persons.first().toStdString());
    // Missing or null tags are accepted, and so is an empty list; a single element that is not
    // text refuses the whole record.
    if (auto tags = record.find("tags"); tags != record.end() && !tags->is_null()) {
        if (!tags->is_array())
            throw HttpError(400, QStringLiteral("标签必须是文字列表"));
        for (const Json &tag : *tags)
            if (!tag.is_string())
                throw HttpError(400, QStringLiteral("标签必须是文字列表"));
    }
}

// Builds a LIKE pattern for an id inside the person_ids list text. The quotes make it match a
// whole element, so p1 does not find p12. Wildcards in the id are escaped to count as plain
// characters: a_1 becomes %"a\_1"%. The backslash is the ESCAPE character of the query, so it must
// be escaped as well.
QString likeMember(const QString &id)
{
    QString escaped;
    for (const QChar c : id) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return QStringLiteral("%\"") + escaped + QStringLiteral("\"%");
}

Response listTransactions(Request &request)
{
    const qint64 skip = request.queryInt(QStringLiteral("skip"), 0, 0, 10000000);
    const qint64 limit = request.queryInt(QStringLiteral("limit"), 100, 1, 1000);
    const auto from = queryDate(request, QStringLiteral("start_date"), QStringLiteral("开始日期"));
    const auto to = queryDate(request, QStringLiteral("end_date"), QStringLiteral("结束日期"));
    checkRange(from, to);
    // Conditions and arguments grow side by side: each placeholder needs its value appended in the
    // same order, or later values bind to the wrong condition.
    QStringList where;
    QVariantList args;
    if (from) {
        where << QStringLiteral("SUBSTR(date, 1, 10) >= ?");
        args << QString::fromStdString(logic::dateText(*from));
    }
    // Cutting the column to ten characters keeps the last day whole: 2025-03-31T18:00 sorts after
    // 2025-03-31 as text, but its first ten characters are equal to it.
    if (to) {
        where << QStringLiteral("SUBSTR(date, 1, 10) <= ?");
        args << QString::fromStdString(logic::dateText(*to));
    }
    const QString personId = request.queryValue(QStringLiteral("person_id")).trimmed();
    if (!personId.isEmpty()) {
        where << QStringLiteral("(person_id = ? OR person_ids LIKE ? ESCAPE '\\')");
        args << personId << likeMember(personId);
    }
    // The key is compared through string_view because == on two char pointers would compare
    // addresses. An account matches on either side of a transfer, so its value is bound twice.
    for (const char *key : {"account_id", "category_id"}) {
        const QString value = request.queryValue(QString::fromLatin1(key)).trimmed();
        if (!value.isEmpty()) {
            where << (key == std::string_view("account_id") ? QStringLiteral("(account_id = ? OR target_account_id = ?)")
                                                            : QStringLiteral("category_id = ?"));
            args << value;
            if (key == std::string_view("account_id"))
                args << value;
        }
    }
    // Not checked against the known names; the text is only compared with the column, so an
    // unknown direction raises no error here.
    const QString direction = request.queryValue(QStringLiteral("direction")).trimmed().toLower();
    if (!direction.isEmpty()) {
        where << QStringLiteral("direction = ?");
        args << direction;
    }
    // Undated rows are put last explicitly, since databases differ in where they sort NULL. The id
    // settles ties in date and creation time, so skip and limit cut pages from a fixed order.
    const std::vector<Json> rows = RecordStore(request.database(), transactions())
        .select(request.userId(), where.join(QStringLiteral(" AND ")), args,
                QStringLiteral("CASE WHEN date IS NULL THEN 1 ELSE 0 END, date DESC, created_at DESC, id DESC"),
                limit, skip);
    Json list = Json::array();
    for (const Json &row : rows)
        list.push_back(row);
    return Response::json(list);
}

Response getTransaction(Request &request)
{
    auto record = RecordStore(request.database(), transactions()).find(request.userId(), request.param(0));
    if (!record)
        throw notFound();
    return Response::json(*record);
}

Response createTransaction(Request &request)
{
    const Json body = request.jsonObject();
    Json record = tableFields(transactions(), body);
    // Opened before the checks, so the accounts and categories are read within the same write as
    // the insert. A failed check throws before commit() is reached.
    UserWrite write(request.database(), request.userId());
    checkTransaction(request, record, MoneySupport::allCategories(request));
    // Runs after the check, so a repeated create with an invalid body is refused, not answered
    // with the stored row.
    const RouteSupport::CreateId created = RouteSupport::createId(request, transactions(), body);
    RecordStore store(request.database(), transactions());
    if (created.existing) {
        // Stored by an earlier create whose answer was lost: answered, not stored again.
        write.commit();
        return Response::json(*created.existing);
    }
    // The stamp is drawn only here, once the record is known to be new and valid. `true` stores
    // the row as active.
    store.insert(request.userId(), created.id, RecordCodec::fieldValues(transactions(), record), true,
                 write.clock().next(transactions()));
    write.commit();
    // Read back so the answer shows the row as stored, including the settled members.
    return Response::json(*store.find(request.userId(), created.id));
}

Response updateTransaction(Request &request)
{
    const Json fields = tableFields(transactions(), request.jsonObject());
    const QString id = request.param(0);
    // The check gets the merged record, not just the fields sent: changing only the direction also
    // tests the category already stored against the new direction.
    updateOwnRecord(request, transactions(), id, fields, notFound(), [&](Json &merged) {
        checkTransaction(request, merged, MoneySupport::allCategories(request));
    });
    return Response::json(*RecordStore(request.database(), transactions()).find(request.userId(), id));
}

Response deleteTransaction(Request &request)
{
    const QString id = request.param(0);
    softDeleteOwnRecord(request, transactions(), id, notFound());
    return Response::json(deletedAnswer(id));
}

// Both bounds are optional and go to the store as they are, after the same range check the list
// uses.
Response summary(Request &request)
{
    const auto from = queryDate(request, QStringLiteral("start_date"), QStringLiteral("开始日期"));
    const auto to = queryDate(request, QStringLiteral("end_date"), QStringLiteral("结束日期"));
    checkRange(from, to);
    return Response::json(MoneyStore(request.database()).summary(request.userId(), from, to));
}

} // namespace

// `summary` would also fit the {id} pattern, so its literal path is registered ahead of it. The
// handlers read {id} as param(0).
void addTransactionRoutes(Router &router)
{
    router.get(QStringLiteral("/transactions"), listTransactions);
    router.post(QStringLiteral("/transactions"), createTransaction);
    router.get(QStringLiteral("/transactions/summary"), summary);
    router.get(QStringLiteral("/transactions/{id}"), getTransaction);
    router.put(QStringLiteral("/transactions/{id}"), updateTransaction);
    router.del(QStringLiteral("/transactions/{id}"), deleteTransaction);
}

} // namespace srv::Routes
