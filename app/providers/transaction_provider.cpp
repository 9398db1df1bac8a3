#include "providers/transaction_provider.h"

#include "services/local_database.h"
#include "services/service_request.h"
#include "utils/api_error.h"

#include <QDebug>

namespace {

bool isTopLevel(const TransactionCategory &category)
{
    return !category.parentId().has_value();
}

bool hasId(const Json &result)
{
    if (!result.is_object())
        return false;
    const auto it = result.find("id");
    return it != result.end() && !it->is_null() && !jStr(*it).isEmpty();
}

} // namespace

TransactionProvider &TransactionProvider::instance()
{
    static auto *provider = new TransactionProvider();
    return *provider;
}

TransactionProvider::TransactionProvider(TransactionService *service, QObject *parent)
    : QObject(parent)
    , m_service(service ? service : &TransactionService::instance())
{
}

void TransactionProvider::setTokenIfGiven(const std::optional<QString> &token)
{
    if (token)
        m_service->token = token;
}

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

QCoro::Task<void> TransactionProvider::loadTransactions(std::optional<QString> token, QString userId,
                                                        std::optional<QDate> startDate, std::optional<QDate> endDate)
{
    m_isLoading = true;
    m_hasError = false;
    emit changed();
    std::exception_ptr failure;
    try {
        m_service->token = token;
        m_transactions = co_await m_service->getTransactions(userId, std::nullopt, startDate, endDate);
        // A signed-in load the service could not answer shows the local copy.
        m_hasError = token.has_value() && m_service->listFromCache;
        if (m_hasError)
            m_errorMessage = kOfflineNotice;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_errorMessage = AppError::from(failure, QStringLiteral("加载失败，请稍后重试"));
        co_await _loadFromCache(userId);
    }
    m_isLoading = false;
    emit changed();
}

QCoro::Task<void> TransactionProvider::_loadFromCache(QString userId)
{
    try {
        const std::vector<Json> rows = co_await m_service->database().getCachedTransactions(userId);
        if (!rows.empty()) {
            QList<Transaction> cached;
            for (const Json &row : rows)
                cached.append(Transaction(ServiceRequest::fromCache(row)));
            m_transactions = cached;
            m_hasError = true;
            m_errorMessage = kOfflineNotice;
            qDebug().noquote() << "TransactionProvider: loaded" << rows.size() << "records from cache";
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "TransactionProvider: cache load error:" << error.what();
    }
}

QCoro::Task<bool> TransactionProvider::createTransaction(std::optional<QString> token, QString userId,
                                                         TransactionFields fields)
{
    m_isLoading = true;
    m_errorMessage.reset();
    emit changed();
    bool saved = false;
    std::exception_ptr failure;
    try {
        m_service->token = token;
        const Json result = co_await m_service->createTransaction(fields, userId);
        if (hasId(result)) {
            m_transactions.prepend(Transaction(result));
            m_hasError = false;
            m_createdCount += 1;
            saved = true;
        } else {
            m_errorMessage = kNotSaved;
            m_hasError = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_errorMessage = AppError::from(failure, QStringLiteral("创建失败，请稍后重试"));
        m_hasError = true;
    }
    m_isLoading = false;
    emit changed();
    co_return saved;
}

QCoro::Task<bool> TransactionProvider::updateTransaction(QString id, std::optional<QString> token,
                                                         TransactionFields fields)
{
    m_isLoading = true;
    m_errorMessage.reset();
    emit changed();
    bool saved = false;
    std::exception_ptr failure;
    try {
        m_service->token = token;
        const Json result = co_await m_service->updateTransaction(id, fields);
        if (hasId(result)) {
            const QString resultId = jStr(result.at("id"));
            for (Transaction &t : m_transactions) {
                if (t.id() == resultId) {
                    t = Transaction(result);
                    break;
                }
            }
            m_hasError = false;
            saved = true;
        } else {
            m_errorMessage = kNotSaved;
            m_hasError = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_errorMessage = AppError::from(failure, QStringLiteral("更新失败，请稍后重试"));
        m_hasError = true;
    }
    m_isLoading = false;
    emit changed();
    co_return saved;
}

QCoro::Task<void> TransactionProvider::deleteTransaction(QString id, std::optional<QString> token)
{
    m_isLoading = true;
    emit changed();
    std::exception_ptr failure;
    try {
        m_service->token = token;
        co_await m_service->deleteTransaction(id);
        m_transactions.removeIf([&id](const Transaction &t) { return t.id() == id; });
        m_hasError = false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_errorMessage = AppError::from(failure, QStringLiteral("删除失败，请稍后重试"));
        m_hasError = true;
    }
    m_isLoading = false;
    emit changed();
}

// ---- Categories and accounts --------------------------------------------------

QCoro::Task<void> TransactionProvider::loadCategories(std::optional<QString> token)
{
    try {
        setTokenIfGiven(token);
        m_categories = co_await m_service->getTransactionCategories();
        emit changed();
    } catch (const std::exception &error) {
        qDebug().noquote() << "TransactionProvider: categories load error:" << error.what();
    }
}

QCoro::Task<void> TransactionProvider::loadAccounts(std::optional<QString> token, QString userId)
{
    try {
        setTokenIfGiven(token);
        m_accounts = co_await m_service->getAccounts(userId);
        emit changed();
    } catch (const std::exception &error) {
        qDebug().noquote() << "TransactionProvider: accounts load error:" << error.what();
    }
}

QCoro::Task<Json> TransactionProvider::createAccount(QString type, QString name, std::optional<QString> personId,
                                                     std::optional<QString> token,
                                                     std::optional<double> initialBalance,
                                                     std::optional<QDate> initialDate)
{
    setTokenIfGiven(token);
    try {
        Json result = co_await m_service->createAccount(type, name, personId, initialBalance, initialDate);
        if (hasId(result)) {
            m_accounts.append(Account(result));
            emit changed();
        }
        co_return result;
    } catch (const std::exception &error) {
        qDebug().noquote() << "TransactionProvider: create account error:" << error.what();
        throw;
    }
}

QCoro::Task<Json> TransactionProvider::updateAccount(QString id, QString type, bool clearPerson,
                                                     std::optional<double> initialBalance,
                                                     std::optional<QDate> initialDate, QString name,
                                                     std::optional<QString> personId, std::optional<QString> token)
{
    setTokenIfGiven(token);
    try {
        Json result = co_await m_service->updateAccount(id, type, clearPerson, initialBalance, initialDate, name,
                                                        personId);
        if (hasId(result)) {
            const QString resultId = jStr(result.at("id"));
            for (Account &a : m_accounts) {
                if (a.id() == resultId)
                    a = Account(result);
            }
            emit changed();
        }
        co_return result;
    } catch (const std::exception &error) {
        qDebug().noquote() << "TransactionProvider: update account error:" << error.what();
        throw;
    }
}

QCoro::Task<void> TransactionProvider::deleteAccount(QString id, std::optional<QString> token)
{
    setTokenIfGiven(token);
    try {
        co_await m_service->deleteAccount(id);
        m_accounts.removeIf([&id](const Account &a) { return a.id() == id; });
        emit changed();
    } catch (const std::exception &error) {
        qDebug().noquote() << "TransactionProvider: delete account error:" << error.what();
        throw;
    }
}

QCoro::Task<Json> TransactionProvider::createTransactionCategory(QString direction, QString name,
                                                                 std::optional<QString> token)
{
    setTokenIfGiven(token);
    try {
        Json result = co_await m_service->createTransactionCategory(direction, name);
        if (hasId(result)) {
            m_categories.append(TransactionCategory(result));
            emit changed();
        }
        co_return result;
    } catch (const std::exception &error) {
        qDebug().noquote() << "TransactionProvider: create category error:" << error.what();
        throw;
    }
}

QCoro::Task<std::optional<Json>> TransactionProvider::loadAccountStatement(QString accountId, QDate endDate,
                                                                           QDate startDate,
                                                                           std::optional<QString> token)
{
    m_service->token = token;
    try {
        std::optional<Json> statement = co_await m_service->getAccountStatement(accountId, startDate, endDate);
        co_return statement;
    } catch (const std::exception &error) {
        qDebug().noquote() << "TransactionProvider: account statement error:" << error.what();
        throw;
    }
}

QCoro::Task<Json> TransactionProvider::parseTransaction(QString text, std::optional<QString> token)
{
    m_service->token = token;
    Json result = co_await m_service->parseTransaction(text);
    co_return result;
}

QCoro::Task<int> TransactionProvider::getAccountTransactionCount(QString id, std::optional<QString> token)
{
    setTokenIfGiven(token);
    try {
        const int count = co_await m_service->getAccountTransactionCount(id);
        co_return count;
    } catch (const std::exception &error) {
        qDebug().noquote() << "TransactionProvider: transaction count error:" << error.what();
    }
    co_return 0;
}
