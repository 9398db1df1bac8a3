/*
 * Turns a failed operation into the provider's error message and awaits work that has no result,
 * guarding against the provider being deleted meanwhile.
 */
#include "providers/provider_base.h"

#include "utils/api_error.h"
#include "utils/error_log.h"
#include "utils/log_categories.h"

ProviderBase::ProviderBase(QObject *parent)
    : QObject(parent)
{
}

void ProviderBase::setError(std::exception_ptr failure, const QString &fallback)
{
    m_error = AppError::from(failure, fallback);
}

void ProviderBase::logFailure(std::exception_ptr failure) const
{
    qCDebug(lcState).noquote() << metaObject()->className() << "operation failed:" << ErrorLog::describe(failure);
}

QCoro::Task<bool> ProviderBase::run(QCoro::Task<void> work, QString fallback)
{
    const QPointer<ProviderBase> self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the failure is looked at: `self` lives in the coroutine frame and stays
    // readable after deletion, while logFailure() and setError() need a live object.
    if (!self)
        throw OwnerGone();
    if (failure) {
        if (fallback.isEmpty())
            std::rethrow_exception(failure);
        logFailure(failure);
        setError(failure, fallback);
        co_return false;
    }
    co_return true;
}
