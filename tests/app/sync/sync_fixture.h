/*
 * Bundles a temporary database, an account and a SyncManager for one service address, so a test
 * can change rows, call run() and inspect what was stored. The helpers wait for the underlying
 * tasks, which lets tests read as plain sequential code. The address and clock overrides are
 * static settings outside the object, so the destructor resets them after taking the objects down.
 */
#pragma once

// Shared pieces of the synchronisation tests: platform doubles, a local
// database file in a temporary folder, a SyncManager over it, and readers of
// the raw local rows (soft-deleted ones included).

#include "test_platform.h"
#include "test_wait.h"

#include "services/detached_tasks.h"

#include "providers/auth_provider.h"
#include "services/auth_service.h"
#include "services/local_database.h"
#include "services/service_settings.h"
#include "services/sync_manager.h"
#include "utils/clock.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

struct SyncFixture {
    TestPlatform platform;
    QTemporaryDir folder;
    std::unique_ptr<LocalDatabase> db;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<SyncManager> sync;

    explicit SyncFixture(const QString &baseUrl)
    {
        ServiceSettings::overrideBaseUrl(baseUrl);
        db = std::make_unique<LocalDatabase>(folder.path());
        auth = std::make_unique<AuthProvider>();
        auth->setBaseUrl(baseUrl);
        sync = std::make_unique<SyncManager>(*db);
        sync->setRequestTimeout(std::chrono::seconds(10));
    }

    ~SyncFixture()
    {
        // SyncManager works on *db, so it goes before the database; the folder is a member and is
        // removed only after this body has closed the file.
        sync.reset();
        auth.reset();
        db.reset();
        Clock::setNowForTesting(std::nullopt);
        ServiceSettings::overrideBaseUrl(QString());
    }

    // Every row of a table as stored, soft-deleted ones included, by id.
    std::vector<Json> rows(const QString &table, const QString &where = QStringLiteral("1"))
    {
        const std::string sql = "SELECT * FROM " + table.toStdString() + " WHERE " + where.toStdString()
                                + " ORDER BY id";
        auto reading = db->run([sql](LocalStore &store) {
            std::vector<Json> out;
            SqliteStatement statement(store.connection(), sql);
            while (statement.step()) {
                Json row = Json::object();
                for (int i = 0; i < statement.columnCount(); ++i)
                    row[statement.columnName(i)] = statement.column(i);
                out.push_back(std::move(row));
            }
            return out;
        });
        return TestWait::await(std::move(reading), 20000);
    }

    Json row(const QString &table, const QString &id)
    {
        const auto found = rows(table, QStringLiteral("id = '%1'").arg(id));
        // A missing row gives a null Json, so a test can check for absence without an exception.
        return found.empty() ? Json() : found.front();
    }

    int count(const QString &table, const QString &where = QStringLiteral("1"))
    {
        return int(rows(table, where).size());
    }

    void change(const QString &table, const QString &id, Json fields)
    {
        TestWait::await(db->updateRecordLocally(table, id, std::move(fields)));
    }

    SyncResult run() { return TestWait::await(sync->sync(auth.get()), 60000); }
};

inline QString text(const Json &value)
{
    // Strings come out bare and other values as JSON text: 5 gives "5" and null gives "null".
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}
