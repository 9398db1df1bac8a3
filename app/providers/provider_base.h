#pragma once

#include "utils/owner_gone.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

// The shape every shared state object has: a loading flag, an error flag
// with its Chinese message, and changed() ("notify listeners"). Derived
// providers change the state through the protected setters and call
// notify() when a change should be seen; nothing here notifies on its own.
//
// Operations await their services through run(): it turns a failure into
// error() and, when the provider is deleted while the work is out, stops
// the calling operation (OwnerGone is thrown into it) so no operation ever
// resumes into a freed provider. A typical operation:
//
//   QCoro::Task<void> ThingProvider::load()
//   {
//       setLoading(true);
//       notify();
//       auto loading = m_service->getThings();
//       const std::optional<QList<Thing>> things =
//           co_await run(std::move(loading), QStringLiteral("加载失败，请稍后重试"));
//       if (things)
//           m_things = *things;          // the provider is alive here
//       setLoading(false);
//       notify();
//   }
class ProviderBase : public QObject {
    Q_OBJECT

public:
    bool isLoading() const { return m_isLoading; }
    // The last operation failed, or the data shown is a fallback (offline).
    bool hasError() const { return m_hasError; }
    // The message of the last failure (or notice), if any.
    std::optional<QString> error() const { return m_error; }

signals:
    void changed();

protected:
    explicit ProviderBase(QObject *parent = nullptr);

    void notify() { emit changed(); }
    void setLoading(bool loading) { m_isLoading = loading; }
    void setHasError(bool hasError) { m_hasError = hasError; }
    // error() becomes AppError::from(failure, fallback); hasError() is left
    // as it is.
    void setError(std::exception_ptr failure, const QString &fallback);
    void setErrorText(std::optional<QString> message) { m_error = std::move(message); }

    // Awaits `work` on behalf of this provider.
    //  - The provider was deleted meanwhile: throws OwnerGone (the caller
    //    stops; startDetached drops it silently).
    //  - The work failed: with a `fallback`, error() is set from the failure
    //    (setError) and the answer is none; without one the failure is
    //    rethrown to the caller.
    //  - Otherwise the work's result.
    template<typename T>
    QCoro::Task<std::optional<T>> run(QCoro::Task<T> work, QString fallback = {});
    // The same for work without a result: true when it succeeded.
    QCoro::Task<bool> run(QCoro::Task<void> work, QString fallback = {});

private:
    void logFailure(std::exception_ptr failure) const;

    bool m_isLoading = false;
    bool m_hasError = false;
    std::optional<QString> m_error;
};

template<typename T>
QCoro::Task<std::optional<T>> ProviderBase::run(QCoro::Task<T> work, QString fallback)
{
    const QPointer<ProviderBase> self(this);
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        result.emplace(co_await std::move(work));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw OwnerGone();
    if (failure) {
        if (fallback.isEmpty())
            std::rethrow_exception(failure);
        logFailure(failure);
        setError(failure, fallback);
    }
    co_return result;
}
