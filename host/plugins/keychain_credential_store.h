#pragma once

#include "platform/credential_store.h"

#include <QHash>
#include <QString>

#include <chrono>

// Secrets in the desktop's Secret Service (through QtKeychain), under the
// service name "Tallymere".
//
// When the Secret Service does not answer (none running, locked and no one
// to unlock it, access refused) the store switches to memory only for the
// rest of the run and says so once in the debug log. Secrets are never
// written anywhere in clear: QtKeychain's plain-file fallback stays off.
class KeychainCredentialStore : public CredentialStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
    // The first read may have to wait for the desktop to unlock the keyring
    // (the user types a password into its prompt): giving up after the usual
    // limit would sign the user out for the whole run.
    static constexpr std::chrono::milliseconds kFirstReadTimeout{120000};

    explicit KeychainCredentialStore(const QString &service = QStringLiteral("Tallymere"),
                                     std::chrono::milliseconds timeout = kDefaultTimeout,
                                     std::chrono::milliseconds firstReadTimeout = kFirstReadTimeout);

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<bool> write(const QString &key, const QString &value) override;
    QCoro::Task<bool> remove(const QString &key) override;
    bool isPersistent() const override { return !m_memoryOnly; }

private:
    void switchToMemory(const QString &why);

    QString m_service;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_firstReadTimeout;
    bool m_answeredOnce = false;
    bool m_memoryOnly = false;
    QHash<QString, QString> m_memory;
};
