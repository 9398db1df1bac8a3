/*
 * Keeps transactions, period sums, categories and accounts in step with the transaction service.
 * Each loadTransactions() starts a new generation, and list answers from an older generation are
 * dropped after their wait. Transaction writes edit the held list from the service's answer, then
 * fetch the sums of the last summed period again. Category and account calls leave the loading and
 * error state alone and report a failure through the log, the writes also by rethrowing it.
 */
#include "providers/transaction_provider.h"

#include "services/local_database.h"
#include "services/service_request.h"
#include "utils/log_categories.h"

namespace {

bool isTopLevel(const TransactionCategory &category)
{
    return !category.parentId().has_value();
}

// Decides whether a write counts as saved: a non-object, a missing or null id and an id with empty
// text all fail. Callers rely on it before they use at("id").
bool hasId(const Json &result)
{
    if (!result.is_object())
        return false;
    const auto it = result.find("id");
    return it != result.end() && !it->is_null() && !jStr(*it).isEmpty();
}

} // namespace

TransactionProvider::TransactionProvider(TransactionService *service, QObject *parent)
    : ProviderBase(parent)
    , m_service(service)
{
}

// Categories with a parent are left out here and reached through childrenOf().
QList<TransactionCategory> TransactionProvider::incomeCategories() const
{
    QList<TransactionCategory> out;
    for (const TransactionCategory &c : m_categories) {
        if (isTopLevel(c) && c.direction() == QLatin1String("income"))
            out.append(c);
    }
    return out;
}

QList<TransactionCategory> TransactionProvider::expenseCategories() const
{
    QList<TransactionCategory> out;
    for (const TransactionCategory &c : m_categories) {
        if (isTopLevel(c) && c.direction() == QLatin1String("expense"))
            out.append(c);
    }
    return out;
}

QList<TransactionCategory> TransactionProvider::childrenOf(const QString &parentId) const
{
    QList<TransactionCategory> out;
    for (const TransactionCategory &c : m_categories) {
        if (c.parentId() == parentId)
            out.append(c);
    }
    return out;
}

// ---- Transactions -------------------------------------------------------------

QCoro::Task<void> TransactionProvider::loadTransactions(QString userId, std::optional<QDate> startDate,
                                                        std::optional<QDate> endDate)
{
    // Makes loads still waiting drop their answer. If load A runs as generation 5 and load B then
    // starts as 6, A finds 5 != 6 on its return and leaves the list and the loading flag to B.
    const int generation = ++m_generation;
    m_query = {userId, startDate, endDate};
    // A page request overtaken by this load returns without clearing the flag; left set, it would
    // block loadMoreTransactions() from then on.
    m_loadingMore = false;
    setLoading(true);
    setHasError(false);
    notify();
    const bool signedIn = m_service->token().has_value();
    auto loading = m_service->getTransactionPage(userId, std::nullopt, startDate, endDate, kPageSize, 0);
    const std::optional<TransactionPage> loaded =
        co_await run(std::move(loading), QStringLiteral("加载失败，请稍后重试"));
    if (generation != m_generation)
        co_return; // a later load owns the list now
    // A failed read keeps the list it had (the service answers the local
    // copy itself when it cannot be asked).
    if (loaded) {
        _takePage(*loaded, signedIn, false);
    } else {
        // m_query already describes the new request while the list is still the old one, so
        // further pages must not be appended to it.
        m_hasMore = false;
        setHasError(true);
    }
    // Only a range with two valid dates is summed; otherwise the earlier totals stay, and
    // periodTotals() gives them out for their own dates only. The final notify() waits for the
    // sums, so list and totals are announced together.
    if (startDate && endDate && startDate->isValid() && endDate->isValid()) {
        auto summing = m_service->getPeriodTotals(userId, *startDate, *endDate);
        std::optional<PeriodTotals> sums;
        try {
            sums = co_await run(std::move(summing));
        } catch (const std::exception &error) {
            qCWarning(lcMoney).noquote() << "TransactionProvider: period sums error:" << error.what();
        }
        // A newer load can also start during the wait for the sums, hence the second comparison.
        if (generation != m_generation)
            co_return;
        if (sums)
            m_totals = Totals{userId, *startDate, *endDate, *sums};
    }
    setLoading(false);
    notify();
}

QCoro::Task<void> TransactionProvider::loadMoreTransactions()
{
    // A second request while one is out would use the same offset and append the same rows twice.
    // isLoading() also holds paging back during a create, update or delete, which can change the
    // list length.
    if (!m_hasMore || m_loadingMore || isLoading())
        co_return;
    const int generation = m_generation;
    const ListQuery query = m_query;
    m_loadingMore = true;
    notify();
    const bool signedIn = m_service->token().has_value();
    // The offset is the number of held rows: with 100 held, the next page starts at offset 100.
    auto loading = m_service->getTransactionPage(query.userId, std::nullopt, query.start, query.end, kPageSize,
                                                 int(m_transactions.size()));
    const std::optional<TransactionPage> loaded =
        co_await run(std::move(loading), QStringLiteral("加载失败，请稍后重试"));
    // An overtaken request leaves m_loadingMore alone as well: the newer load has reset it, and a
    // newer page request may have raised it again.
    if (generation != m_generation)
        co_return;
    m_loadingMore = false;
    if (loaded)
        _takePage(*loaded, signedIn, true);
    notify();
}

void TransactionProvider::_takePage(const TransactionPage &page, bool signedIn, bool append)
{
    if (append)
        m_transactions.append(page.items);
    else
        m_transactions = page.items;
    // A full page may have a successor. With exactly 2 * kPageSize rows in all, the second page is
    // full and keeps this true; the third is empty and ends the paging.
    m_hasMore = page.items.size() >= kPageSize;
    // A signed-in load the service could not answer shows the local copy.
    const bool offline = signedIn && page.fromCache;
    setHasError(offline);
    if (offline)
        setErrorText(kOfflineNotice);
}

// Answers only for exactly the dates last summed: totals held for 1 to 31 March give none for 1 to
// 15 March.
std::optional<PeriodTotals> TransactionProvider::periodTotals(QDate start, QDate end) const
{
    if (m_totals && m_totals->start == start && m_totals->end == end)
        return m_totals->sums;
    return std::nullopt;
}

QCoro::Task<void> TransactionProvider::_refreshTotals()
{
    if (!m_totals)
        co_return;
    // A copy, because a load may replace m_totals during the wait. The dates are compared again
    // afterwards so that sums of the old period are not stored under the new one.
    const Totals known = *m_totals;
    auto summing = m_service->getPeriodTotals(known.userId, known.start, known.end);
    try {
        const std::optional<PeriodTotals> sums = co_await run(std::move(summing));
        if (sums && m_totals && m_totals->start == known.start && m_totals->end == known.end)
            m_totals->sums = *sums;
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionProvider: period sums error:" << error.what();
    }
}

QCoro::Task<bool> TransactionProvider::createTransaction(QString userId, TransactionFields fields)
{
    setLoading(true);
    setErrorText(std::nullopt);
    notify();
    auto creating = m_service->createTransaction(fields, userId);
    const std::optional<Json> result = co_await run(std::move(creating), QStringLiteral("创建失败，请稍后重试"));
    bool saved = false;
    if (result && hasId(*result)) {
        m_transactions.prepend(Transaction(*result));
        setHasError(false);
        m_createdCount += 1;
        saved = true;
    } else {
        // Without a result run() has already set the message from the failure; an answer lacking a
        // usable id is no failure to run(), so its message is set here.
        if (result)
            setErrorText(kNotSaved);
        setHasError(true);
    }
    // Runs after a failed write too. It awaits without a fallback text, so the error state set
    // above stays as it is.
    co_await _refreshTotals();
    setLoading(false);
    notify();
    co_return saved;
}

QCoro::Task<bool> TransactionProvider::updateTransaction(QString id, TransactionFields fields)
{
    setLoading(true);
    setErrorText(std::nullopt);
    notify();
    auto updating = m_service->updateTransaction(id, fields);
    const std::optional<Json> result = co_await run(std::move(updating), QStringLiteral("更新失败，请稍后重试"));
    bool saved = false;
    if (result && hasId(*result)) {
        // Matched by the id in the answer; if no held transaction has it, the update still counts
        // as saved.
        const QString resultId = jStr(result->at("id"));
        for (Transaction &t : m_transactions) {
            if (t.id() == resultId) {
                t = Transaction(*result);
                break;
            }
        }
        setHasError(false);
        saved = true;
    } else {
        if (result)
            setErrorText(kNotSaved);
        setHasError(true);
    }
    co_await _refreshTotals();
    setLoading(false);
    notify();
    co_return saved;
}

QCoro::Task<void> TransactionProvider::deleteTransaction(QString id)
{
    setLoading(true);
    notify();
    auto deleting = m_service->deleteTransaction(id);
    const std::optional<Json> result = co_await run(std::move(deleting), QStringLiteral("删除失败，请稍后重试"));
    if (result) {
        m_transactions.removeIf([&id](const Transaction &t) { return t.id() == id; });
        setHasError(false);
    } else {
        setHasError(true);
    }
    // The loading flag stays up until the sums are fetched again, so the shorter list and its
    // totals are announced by one notify().
    co_await _refreshTotals();
    setLoading(false);
    notify();
}

// ---- Categories and accounts --------------------------------------------------
// Failures of these are logged; the loads keep what they held, the writes
// pass the failure on to the calling screen.

QCoro::Task<void> TransactionProvider::loadCategories()
{
    auto loading = m_service->getTransactionCategories();
    try {
        const std::optional<QList<TransactionCategory>> loaded = co_await run(std::move(loading));
        // Has a value here: without a fallback text run() either gives the result or throws. The
        // dereferences in the account and category methods below rest on the same rule.
        m_categories = *loaded;
        notify();
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionProvider: categories load error:" << error.what();
    }
}

QCoro::Task<void> TransactionProvider::loadAccounts(QString userId)
{
    auto loading = m_service->getAccounts(userId);
    try {
        const std::optional<QList<Account>> loaded = co_await run(std::move(loading));
        m_accounts = *loaded;
        notify();
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionProvider: accounts load error:" << error.what();
    }
}

QCoro::Task<Json> TransactionProvider::createAccount(QString type, QString name, std::optional<QString> personId,
                                                     std::optional<double> initialBalance,
                                                     std::optional<QDate> initialDate)
{
    auto creating = m_service->createAccount(type, name, personId, initialBalance, initialDate);
    std::optional<Json> result;
    try {
        result = co_await run(std::move(creating));
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionProvider: create account error:" << error.what();
        throw;
    }
    // The answer goes back to the caller with or without a usable id; only the held list and the
    // notification depend on one.
    if (hasId(*result)) {
        m_accounts.append(Account(*result));
        notify();
    }
    co_return *result;
}

QCoro::Task<Json> TransactionProvider::updateAccount(QString id, QString type, bool clearPerson,
                                                     std::optional<double> initialBalance,
                                                     std::optional<QDate> initialDate, QString name,
                                                     std::optional<QString> personId)
{
    auto updating = m_service->updateAccount(id, type, clearPerson, initialBalance, initialDate, name, personId);
    std::optional<Json> result;
    try {
        result = co_await run(std::move(updating));
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionProvider: update account error:" << error.what();
        throw;
    }
    if (hasId(*result)) {
        const QString resultId = jStr(result->at("id"));
        for (Account &a : m_accounts) {
            if (a.id() == resultId)
                a = Account(*result);
        }
        notify();
    }
    co_return *result;
}

QCoro::Task<void> TransactionProvider::deleteAccount(QString id)
{
    auto deleting = m_service->deleteAccount(id);
    try {
        // The result can be ignored: without a fallback text a failure throws, so the account
        // leaves the held list only after a successful delete.
        co_await run(std::move(deleting));
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionProvider: delete account error:" << error.what();
        throw;
    }
    m_accounts.removeIf([&id](const Account &a) { return a.id() == id; });
    notify();
}

QCoro::Task<Json> TransactionProvider::createTransactionCategory(QString direction, QString name)
{
    auto creating = m_service->createTransactionCategory(direction, name);
    std::optional<Json> result;
    try {
        result = co_await run(std::move(creating));
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionProvider: create category error:" << error.what();
        throw;
    }
    if (hasId(*result)) {
        m_categories.append(TransactionCategory(*result));
        notify();
    }
    co_return *result;
}

// Takes the end date before the start date, while the service gets the start first; both are
// QDate, so swapped arguments would compile unnoticed.
QCoro::Task<std::optional<Json>> TransactionProvider::loadAccountStatement(QString accountId, QDate endDate,
                                                                           QDate startDate)
{
    try {
        // Awaited without run(), so there is no check for a deleted provider; the code after the
        // wait uses only locals and the log.
        std::optional<Json> statement = co_await m_service->getAccountStatement(accountId, startDate, endDate);
        co_return statement;
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionProvider: account statement error:" << error.what();
        throw;
    }
}

QCoro::Task<Json> TransactionProvider::parseTransaction(QString text)
{
    // Neither logged nor kept as an error: a failure goes straight to the caller.
    Json result = co_await m_service->parseTransaction(text);
    co_return result;
}

QCoro::Task<int> TransactionProvider::getAccountTransactionCount(QString id)
{
    try {
        const int count = co_await m_service->getAccountTransactionCount(id);
        co_return count;
    } catch (const std::exception &error) {
        qCWarning(lcMoney).noquote() << "TransactionProvider: transaction count error:" << error.what();
    }
    // Also the answer when the count failed, so 0 is no proof that the account has no
    // transactions.
    co_return 0;
}
