/*
 * Runs one synchronisation between the local database and the service: register the device, pull,
 * then push. sync drives that order; pullFromCloud collects each table with _fetchAllFromCloud and
 * stores it with _cacheCloudRecords, and pushToCloud sends the flagged rows and unflags those the
 * service took. The steps handle most of their own errors and leave the cause in m_runUnreachable
 * and m_runUnauthorized, which sync clears at the start and copies into the result. m_status is
 * what keeps calls to sync from overlapping.
 */
#include "services/sync_manager.h"

#include "platform/platform.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "services/auth_storage.h"
#include "services/fire_and_forget.h"
#include "services/http_client.h"
#include "services/local_database.h"
#include "services/sync_tables.h"
#include "services/token_source.h"
#include "utils/api_error.h"
#include "utils/log_categories.h"
#include "utils/network_errors.h"

#include <QSet>

#include <exception>
#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

const QString kSyncFallback = QStringLiteral("同步失败，请稍后重试");

// An answer member read as an integer; 0 when absent or unreadable.
int readCount(const Json &body, const char *key)
{
    if (!body.is_object())
        return 0;
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return 0;
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->get<int>();
    // The fraction is cut off, so 2.9 counts as 2.
    if (it->is_number_float())
        return int(it->get<double>());
    // " 12 " gives 12, and text that is not a whole number gives 0, because toInt returns 0 on
    // failure.
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>()).trimmed().toInt();
    return 0;
}

// The text a value is compared as when looking for a page's smallest stamp.
std::string stampText(const Json &value)
{
    return value.is_string() ? value.get<std::string>() : dumpJson(value);
}

// Only a clear false, 0 or "0" means deleted. Null, a missing value or any other text counts as
// active, so a row with an unclear state is pushed as an update and not as a delete.
bool isDeleted(const Json &active)
{
    if (active.is_boolean())
        return !active.get<bool>();
    if (active.is_number())
        return active.get<double>() == 0;
    if (active.is_string())
        return active.get<std::string>() == "0";
    return false;
}

ConnectivityMonitor *connectivityMonitor()
{
    return Platform::current().connectivity;
}

// One "none" in the list is enough to count as offline, whatever else it holds; an empty list
// counts as connected.
bool reportsNoConnection(const QStringList &kinds)
{
    return kinds.contains(QString::fromLatin1(ConnectivityKind::None));
}

} // namespace

SyncManager::SyncManager(LocalDatabase &database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
}

SyncManager::~SyncManager()
{
    // The callback captures this, so the subscription must end with the manager. m_monitor is only
    // used while the platform still hands out the same monitor; otherwise the pointer is compared
    // but not followed.
    if (m_subscribed && connectivityMonitor() == m_monitor)
        m_monitor->unsubscribe(m_subscription);
}

// With `publish` false the status changes without a signal. sync uses that for `error`, which it
// replaces with `idle` before the run ends, so listeners see `syncing` followed by `idle` even for
// a failed run.
void SyncManager::setStatus(SyncStatus status, bool publish)
{
    m_status = status;
    if (publish)
        emit statusChanged(status);
}

QCoro::Task<void> SyncManager::init(TokenSource *account)
{
    m_account = account;
    ConnectivityMonitor *monitor = connectivityMonitor();
    // A second init replaces the account but keeps the first subscription; subscribing again would
    // make each report ask for two runs.
    if (monitor && !m_subscribed) {
        m_monitor = monitor;
        m_subscription = monitor->subscribe([this](const QStringList &kinds) {
            if (reportsNoConnection(kinds))
                return;
            // Called without an account, so the run uses whatever m_account holds when the report
            // arrives. If a run is already going, sync turns this one away.
            startDetached(sync(), "SyncManager.sync after a connectivity change");
        });
        m_subscribed = true;
    }
    co_return;
}

QCoro::Task<SyncResult> SyncManager::sync(TokenSource *runAccount)
{
    TokenSource *account = runAccount ? runAccount : m_account;
    // There is no co_await between this test and setting `syncing` below, so two calls on the same
    // event loop cannot both get past it. The caller turned away gets a default result: success
    // with zero counts, and no runFinished.
    if (m_status == SyncStatus::syncing)
        co_return SyncResult{};

    setStatus(SyncStatus::syncing, true);
    m_runUnreachable = false;
    m_runUnauthorized = false;
    SyncResult result;
    std::exception_ptr failure;
    try {
        ConnectivityMonitor *monitor = connectivityMonitor();
        // Without a monitor the run assumes there is a connection and lets the requests find out.
        const bool offline = monitor && reportsNoConnection(monitor->currentKinds());
        if (offline) {
            // An offline run is not an error: it ends with success, zero counts and no message,
            // and only `unreachable` tells it apart.
            m_runUnreachable = true;
        } else {
            if (account) {
                auto registering = registerDevice(account);
                co_await std::move(registering);
            }
            auto pulling = pullFromCloud(account);
            const SyncPullResult pulled = co_await std::move(pulling);
            // A service that could not be reached for the pull is not
            // there for the push either: the run ends here.
            SyncPushResult pushed;
            if (!m_runUnreachable) {
                auto pushing = pushToCloud(account);
                pushed = co_await std::move(pushing);
            }
            result.pulled = pulled.pulled;
            result.pushed = pushed.pushed;
            result.message = QStringLiteral("Sync complete - Pulled: %1, Pushed: %2")
                                 .arg(pulled.pulled)
                                 .arg(pushed.pushed);
        }
    } catch (...) {
        // The exception is kept for the code after the handler and rethrown here only to sort it
        // by type. Transport errors and timeouts mark the service as unreachable; anything else is
        // reported as a plain error.
        failure = std::current_exception();
        try {
            std::rethrow_exception(failure);
        } catch (const TransportError &) {
            m_runUnreachable = true;
        } catch (const TimeoutError &) {
            m_runUnreachable = true;
        } catch (...) {
        }
    }
    if (failure) {
        setStatus(SyncStatus::error, false);
        result = SyncResult{false, 0, 0, AppError::from(failure, kSyncFallback)};
    }
    // Both flags are copied before the status returns to idle. A listener of the signals below may
    // start the next run at once, and that run resets them.
    result.unreachable = m_runUnreachable;
    result.unauthorized = m_runUnauthorized;
    setStatus(SyncStatus::idle, true);
    emit runFinished(result);
    co_return result;
}

// Registration is best effort: without a token it does nothing, and most failures are logged while
// the run goes on to the pull. A transport error also sets the unreachable flag, which nothing
// clears within the run, so the push is skipped. Only a timeout is passed on and ends the run.
QCoro::Task<void> SyncManager::registerDevice(TokenSource *account)
{
    const std::optional<QString> token = account->token();
    if (!token)
        co_return;
    try {
        const QString deviceId = AuthService::resolveDeviceId();
        QString deviceName = getDeviceDisplayName();
        if (deviceName.isEmpty())
            deviceName = QStringLiteral("Web Browser");
        // m_devices is shared by all runs, so it is pointed at this run's account before each
        // registration.
        m_devices.setTokenSource(account);
        auto registering = m_devices.registerDevice(deviceId, deviceName, m_timeout);
        co_await std::move(registering);
    } catch (const TimeoutError &) {
        // A service that takes the request and never answers is not one to
        // pull from: the run ends with the error, and the next one starts
        // afresh.
        qCWarning(lcSync).noquote() << "Device registration failed: no answer within the time limit";
        throw;
    } catch (const TransportError &error) {
        qCWarning(lcSync).noquote() << "Device registration failed:" << error.what();
        noteUnreachable();
    } catch (const std::exception &error) {
        qCWarning(lcSync).noquote() << "Device registration failed:" << error.what();
    } catch (...) {
        qCWarning(lcSync).noquote() << "Device registration failed: unknown error";
    }
}

// Tables are fetched one after another with the token read at the start. An error that is neither
// a transport error nor a timeout costs only its own table, and the loop moves on to the next.
// Without a token nothing is requested and the pull counts as a success with 0 records.
QCoro::Task<SyncPullResult> SyncManager::pullFromCloud(TokenSource *account)
{
    const std::optional<QString> token = account ? account->token() : std::nullopt;
    if (!token)
        co_return SyncPullResult{true, 0};

    int total = 0;
    for (const QString &table : SyncTables::tables()) {
        try {
            auto fetching = _fetchAllFromCloud(*token, table);
            std::vector<Json> records = co_await std::move(fetching);
            if (records.empty())
                continue;
            // Taken before the records are moved away. The total counts fetched records, not
            // written ones: 10 fetched with 3 skipped for unsent local changes still adds 10.
            const int fetched = int(records.size());
            auto merging = _cacheCloudRecords(table, std::move(records));
            co_await std::move(merging);
            total += fetched;
        } catch (const TransportError &error) {
            // Not there: the other tables would only fail the same way.
            qCWarning(lcSync).noquote() << "Sync pull " + table + " error: " + QString::fromUtf8(error.what());
            noteUnreachable();
            break;
        } catch (const TimeoutError &error) {
            qCWarning(lcSync).noquote() << "Sync pull " + table + " error: " + QString::fromUtf8(error.what());
            noteUnreachable();
            break;
        } catch (const std::exception &error) {
            qCWarning(lcSync).noquote() << "Sync pull " + table + " error: " + QString::fromUtf8(error.what());
        } catch (...) {
            qCWarning(lcSync).noquote() << "Sync pull " + table + " error: unknown error";
        }
    }
    co_return SyncPullResult{true, total};
}

// Walks back through the table page by page, each request asking from the smallest stamp of the
// page before. Token and table are taken by value because the coroutine needs its own copies while
// it is suspended. When the loop ends early on a bad status or an unusable answer, the pages
// gathered so far are still returned.
QCoro::Task<std::vector<Json>> SyncManager::_fetchAllFromCloud(QString token, QString table)
{
    std::vector<Json> result;
    QSet<QString> seen;
    std::optional<std::string> cursor;
    const QUrl url = ApiClient::url(QStringLiteral("/sync/pull"));
    const HttpHeaders headers = ApiClient::headersFor(token);

    while (true) {
        Json request = Json::object();
        request["table_name"] = table.toStdString();
        request["limit"] = kPageLimit;
        if (cursor)
            request["since"] = *cursor;
        const QByteArray body = QByteArray::fromStdString(dumpJson(request));
        auto posting = HttpClient::post(url, headers, body, m_timeout);
        const HttpResponse response = co_await std::move(posting);
        if (response.statusCode == 401) {
            noteUnauthorized();
            auto clearing = AuthStorage::handleAuthError();
            co_await std::move(clearing);
            break;
        }
        // Other statuses end this table without an exception, so the caller goes on with the next
        // one.
        if (response.statusCode != 200)
            break;

        const Json answer = ApiClient::parseBody(response.body);
        if (!answer.is_object())
            break;
        auto records = answer.find("records");
        if (records == answer.end() || !records->is_array() || records->empty())
            break;

        std::optional<std::string> smallest;
        for (const Json &element : *records) {
            if (!element.is_object())
                continue;
            auto id = element.find("id");
            // A record without an id is not collected, yet its stamp below still counts towards
            // the cursor. When an id comes again on a later page, the first copy is kept.
            if (id != element.end() && !id->is_null()) {
                const QString idText = jsonTextForm(*id);
                if (!seen.contains(idText)) {
                    seen.insert(idText);
                    result.push_back(element);
                }
            }
            auto stamp = element.find("updated_at");
            if (stamp != element.end() && !stamp->is_null()) {
                std::string text = stampText(*stamp);
                // Stamps are compared as text, character by character, so the order matches time
                // only while they share one format: "09:05" sorts before "10:00", but "9:05" would
                // not.
                if (!smallest || text < *smallest)
                    smallest = std::move(text);
            }
        }

        auto more = answer.find("has_more");
        const bool hasMore = more != answer.end() && more->is_boolean() && more->get<bool>();
        // The last test stops an endless loop. If pages have the smallest stamps 30, 20 and 20,
        // the third would ask for the same page again, so the loop ends there. On the first page
        // the cursor is unset and differs from any stamp.
        if (!hasMore || !smallest || smallest == cursor)
            break;
        cursor = std::move(smallest);
    }
    co_return result;
}

QCoro::Task<int> SyncManager::_cacheCloudRecords(QString table, std::vector<Json> records)
{
    // Only names from the fixed table list are passed on to the database.
    if (!SyncTables::tables().contains(table))
        co_return 0;
    // Skipping flagged ids, normalising and writing happen in one step on the
    // database thread, so a row flagged meanwhile by the user is still kept.
    auto merging = m_database.mergeCloudRecords(table, std::move(records));
    const int written = co_await std::move(merging);
    co_return written;
}

Json SyncManager::_buildPushRecord(const QString &table, const Json &stored)
{
    // The stored row is normalised first, so the values read below are the normalised ones. A row
    // without is_active gives null here and becomes an update.
    const Json row = normalizeEnumFields(stored);
    Json record = Json::object();
    record["table_name"] = table.toStdString();
    record["id"] = row.value("id", Json());
    const Json active = row.value("is_active", Json());
    record["operation"] = isDeleted(active) ? "delete" : "update";
    record["updated_at"] = row.value("updated_at", Json());

    if (record["operation"] == "delete")
        return record; // the service keeps the record's values; only its state changes

    // A row that records which fields its change touched sends those (a
    // cleared one as null) and nothing else, so the service keeps what other
    // devices changed in the other fields. Without that record (created
    // here, or flagged by an older version) every field that has a value.
    std::optional<std::vector<std::string>> changed;
    if (auto list = row.find("changed_fields"); list != row.end() && list->is_string()) {
        if (std::optional<Json> keys = parseJson(list->get_ref<const std::string &>()); keys && keys->is_array()) {
            // From here an empty list differs from no list: "[]" sends no fields beyond the four
            // set above, while text that does not parse leaves `changed` unset and sends every
            // field that has a value. With ["note"] and a null note, the record carries note as
            // null and no other field.
            changed.emplace();
            for (const Json &key : *keys) {
                if (key.is_string())
                    changed->push_back(key.get<std::string>());
            }
        }
    }
    for (const QString &field : SyncTables::fieldsFor(table)) {
        const std::string key = field.toStdString();
        if (changed && std::find(changed->begin(), changed->end(), key) == changed->end())
            continue;
        auto it = row.find(key);
        if (it == row.end() || it->is_null()) {
            if (changed)
                record[key] = nullptr;
            continue;
        }
        const Json &value = *it;
        // The row may hold the list as JSON text, while the service is sent a real list.
        // '["a","b"]' is decoded to two ids, an empty text becomes an empty list, and text that is
        // not JSON, such as abc, becomes the single id "abc".
        if (key == "person_ids" && value.is_string()) {
            const std::string &text = value.get_ref<const std::string &>();
            std::optional<Json> decoded = parseJson(text);
            if (decoded)
                record[key] = std::move(*decoded);
            else if (text.empty())
                record[key] = Json::array();
            else
                record[key] = Json::array({text});
        } else if (key == "reminder" && value.is_string()) {
            // Text that cannot be decoded is sent as null, not as raw text.
            std::optional<Json> decoded = parseJson(value.get_ref<const std::string &>());
            record[key] = decoded ? std::move(*decoded) : Json();
        } else {
            record[key] = value;
        }
    }
    return record;
}

// Gathers the flagged rows of all tables into one request and unflags them by the answer. It needs
// both a token and a user id, since pending rows are read per user; lacking either, it reports
// success with nothing pushed. Errors thrown while reading or sending come back as a failed
// result, so sync can still finish with its pull count.
QCoro::Task<SyncPushResult> SyncManager::pushToCloud(TokenSource *account)
{
    const std::optional<QString> token = account ? account->token() : std::nullopt;
    const QString userId = account ? account->userId() : QString();
    if (!token || userId.isEmpty())
        co_return SyncPushResult{true, 0, {}};

    try {
        Json records = Json::array();
        // Per table, each sent row's id and updated_at as read: only rows
        // still carrying that stamp when the answer comes are unflagged.
        std::vector<std::pair<QString, std::vector<Json>>> sent;
        for (const QString &table : SyncTables::tables()) {
            auto reading = m_database.getPendingSync(userId, table);
            const std::vector<Json> rows = co_await std::move(reading);
            if (rows.empty())
                continue;
            std::vector<Json> stamps;
            stamps.reserve(rows.size());
            for (const Json &row : rows) {
                records.push_back(_buildPushRecord(table, row));
                Json stamp = Json::object();
                stamp["id"] = row.value("id", Json());
                stamp["updated_at"] = row.value("updated_at", Json());
                stamps.push_back(std::move(stamp));
            }
            sent.emplace_back(table, std::move(stamps));
        }
        // With nothing flagged, no request is made at all.
        if (records.empty())
            co_return SyncPushResult{true, 0, {}};

        Json request = Json::object();
        request["records"] = std::move(records);
        const QByteArray body = QByteArray::fromStdString(dumpJson(request));
        const QUrl url = ApiClient::url(QStringLiteral("/sync/push"));
        const HttpHeaders headers = ApiClient::headersFor(token);
        auto posting = HttpClient::post(url, headers, body, m_timeout);
        const HttpResponse response = co_await std::move(posting);

        // Each return before the unflagging further down leaves the rows flagged, so a later run
        // sends them again.
        if (response.statusCode == 401) {
            noteUnauthorized();
            auto clearing = AuthStorage::handleAuthError();
            co_await std::move(clearing);
            co_return SyncPushResult{false, 0, AppError::httpStatus(401)};
        }
        if (response.statusCode != 200) {
            co_return SyncPushResult{false, 0,
                                     QStringLiteral("Sync push failed: HTTP %1: %2")
                                         .arg(response.statusCode)
                                         .arg(QString::fromUtf8(response.body))};
        }
        const Json answer = ApiClient::parseBody(response.body);
        const int pushed = readCount(answer, "pushed");
        const int conflicts = readCount(answer, "conflicts");
        // The records the service refused stay flagged (and are sent again);
        // every other sent row is unflagged. An answer that counts conflicts
        // without naming them leaves every row flagged.
        std::set<std::pair<std::string, std::string>> refused;
        // For an answer that is not an object, end() is only a placeholder; `listed` tests
        // is_object first and so never looks at it.
        const auto named = answer.is_object() ? answer.find("conflict_records") : answer.end();
        const bool listed = answer.is_object() && named != answer.end() && named->is_array();
        if (listed) {
            for (const Json &entry : *named) {
                if (!entry.is_object())
                    continue;
                const std::string table = jStr(entry.value("table_name", Json())).toStdString();
                const std::string id = jStr(entry.value("id", Json())).toStdString();
                refused.emplace(table, id);
                qCWarning(lcSync).noquote() << "Sync push: the service refused" << QString::fromStdString(table)
                                     << QString::fromStdString(id) << "-" << jStr(entry.value("reason", Json()));
            }
        }
        // Of 5 sent rows, 2 conflicts named in the list leave those 2 flagged and unflag 3. With 2
        // conflicts and no list there is no telling which rows were meant, so all 5 stay flagged.
        if (conflicts == 0 || listed) {
            for (auto &[table, stamps] : sent) {
                std::vector<Json> accepted;
                accepted.reserve(stamps.size());
                const std::string tableName = table.toStdString();
                for (Json &stamp : stamps) {
                    // Table and id are matched together, because the same id could occur in two
                    // tables. Both sides go through jStr, so the ids are compared in the same text
                    // form.
                    if (!refused.count({tableName, jStr(stamp.value("id", Json())).toStdString()}))
                        accepted.push_back(std::move(stamp));
                }
                auto clearing = m_database.clearRecordsUpdatedIfUnchanged(table, std::move(accepted));
                co_await std::move(clearing);
            }
        }
        co_return SyncPushResult{true, pushed, {}};
    } catch (const TransportError &) {
        // Records the cause for sync, which otherwise would not learn of it, as the exception ends
        // here.
        noteUnreachable();
        co_return SyncPushResult{false, 0, AppError::from(std::current_exception(), kSyncFallback)};
    } catch (const TimeoutError &) {
        noteUnreachable();
        co_return SyncPushResult{false, 0, AppError::from(std::current_exception(), kSyncFallback)};
    } catch (...) {
        co_return SyncPushResult{false, 0, AppError::from(std::current_exception(), kSyncFallback)};
    }
}
