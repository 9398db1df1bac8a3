/*
 * Keeps secrets in the Secret Service through QtKeychain jobs, or in a hash in memory once that
 * service has failed. Each operation builds a job, lets runJob wait for it within a time limit,
 * and decides from the JobOutcome what to return. Failures that count as a missing service set
 * m_memoryOnly, which nothing clears; from then on calls use m_memory and start no job.
 */
#include "keychain_credential_store.h"
#include "plugin_log.h"

#include <algorithm>

#include <qt6keychain/keychain.h>

#include <QCoroSignal>
#include <QDebug>
#include <QPointer>

#include <type_traits>

namespace {

// The error and texts mean something only when answered is true; the defaults describe a job that
// timed out.
struct JobOutcome {
    bool answered = false; // false: no answer in time
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QString text; // the secret, for a read
};

// Starts `job` and waits for it to finish, copying out what it found before
// the job deletes itself. A job that does not finish in time deletes itself
// whenever it does.
template<typename JobType>
QCoro::Task<JobOutcome> runJob(JobType *job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(true);
    // Never fall back to QtKeychain's plain-text settings file.
    job->setInsecureFallback(false);
    // Turns null if the job is destroyed during the wait, so the job is not touched afterwards.
    QPointer<JobType> guard(job);
    // Set up before start() so that the finished signal is already awaited when the job runs.
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const std::optional<QKeychain::Job *> done = co_await std::move(finished);
    JobOutcome outcome;
    if (!done.has_value() || !guard)
        co_return outcome;
    outcome.answered = true;
    outcome.error = job->error();
    outcome.errorText = job->errorString();
    // Compiled for read jobs only, as the other job types have no textData() to call.
    if constexpr (std::is_same_v<JobType, QKeychain::ReadPasswordJob>)
        outcome.text = job->textData();
    co_return outcome;
}

} // namespace

// The first read never gets less time than the others: a timeout of 200000 ms raises a first limit
// of 120000 to 200000.
KeychainCredentialStore::KeychainCredentialStore(const QString &service, std::chrono::milliseconds timeout,
                                                 std::chrono::milliseconds firstReadTimeout)
    : m_service(service)
    , m_timeout(timeout)
    , m_firstReadTimeout(std::max(timeout, firstReadTimeout))
{
}

void KeychainCredentialStore::switchToMemory(const QString &why)
{
    if (m_memoryOnly)
        return;
    m_memoryOnly = true;
    qCDebug(lcPlugins).noquote() << "KeychainCredentialStore: the Secret Service is not available (" + why
            + "); secrets are kept in memory for this run only";
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(const QString &key)
{
    if (m_memoryOnly) {
        // Holds only what was written after the switch; secrets stored in the keyring earlier are
        // not copied here.
        const auto it = m_memory.constFind(key);
        if (it == m_memory.constEnd())
            co_return std::nullopt;
        co_return *it;
    }
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    // Only a read sets m_answeredOnce, so a write that comes first does not shorten the wait for
    // the first read.
    auto running = runJob(job, m_answeredOnce ? m_timeout : m_firstReadTimeout);
    const JobOutcome outcome = co_await std::move(running);
    if (!outcome.answered) {
        switchToMemory(QStringLiteral("no answer"));
        co_return std::nullopt;
    }
    m_answeredOnce = true;
    switch (outcome.error) {
    case QKeychain::NoError:
        co_return outcome.text;
    // A missing entry is a normal answer from a working service, so it causes no switch.
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        switchToMemory(outcome.errorText);
        co_return std::nullopt;
    }
}

QCoro::Task<bool> KeychainCredentialStore::write(const QString &key, const QString &value)
{
    if (!m_memoryOnly) {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value);
        auto running = runJob(job, m_timeout);
        const JobOutcome outcome = co_await std::move(running);
        if (outcome.answered && outcome.error == QKeychain::NoError)
            co_return true;
        // Any failed write ends up in memory and still returns true. True therefore means the
        // value can be read back in this run; isPersistent() tells whether the keyring is still in
        // use.
        switchToMemory(outcome.answered ? outcome.errorText : QStringLiteral("no answer"));
    }
    m_memory.insert(key, value);
    co_return true;
}

QCoro::Task<bool> KeychainCredentialStore::remove(const QString &key)
{
    m_memory.remove(key);
    if (m_memoryOnly)
        co_return true;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    auto running = runJob(job, m_timeout);
    const JobOutcome outcome = co_await std::move(running);
    // Without an answer the secret may still be stored, hence false.
    if (!outcome.answered) {
        switchToMemory(QStringLiteral("no answer"));
        co_return false;
    }
    switch (outcome.error) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        co_return true;
    // These errors come from a service that is present but refuses, so the store stays with the
    // keyring and reports the failure.
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::CouldNotDeleteEntry:
        qCDebug(lcPlugins).noquote() << "KeychainCredentialStore: cannot delete a secret:" << outcome.errorText;
        co_return false;
    default:
        // No Secret Service: nothing of ours can be stored there.
        switchToMemory(outcome.errorText);
        co_return true;
    }
}
