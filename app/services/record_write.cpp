#include "services/record_write.h"

#include "services/api_client.h"
#include "services/feature_service.h"
#include "services/local_database.h"
#include "services/service_request.h"
#include "utils/log_categories.h"

namespace RecordWrite {

QCoro::Task<Json> update(const FeatureService &service, QString table, QString id, Json changes, QUrl url,
                         QString what)
{
    LocalDatabase &db = service.database();
    Json result = Json::object();
    result["id"] = id.toStdString();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        result[it.key()] = it.value();

    if (!service.token()) {
        co_await db.updateRecordLocally(table, id, changes);
        co_return result;
    }
    try {
        const QByteArray payload = ServiceRequest::body(changes);
        HttpResponse response = co_await service.send("PUT", url, payload);
        Json reply = ApiClient::decode(response);
        if (!reply.is_object())
            co_return reply;
        // The service holds the change: its answer (the whole record) goes
        // to the local row unflagged, so no later push re-sends fields that
        // another device may change meanwhile. A row still carrying an
        // earlier offline change keeps that change and its flag.
        try {
            QStringList sent;
            for (auto it = changes.begin(); it != changes.end(); ++it)
                sent.append(QString::fromStdString(it.key()));
            co_await db.storeServiceReply(table, id, reply, sent);
        } catch (const std::exception &error) {
            qCWarning(lcDatabase).noquote() << what + " local write error:" << error.what();
        }
        co_return reply;
    } catch (const std::exception &error) {
        qCWarning(lcHttp).noquote() << what + " error, saving locally:" << error.what();
    }
    co_await db.updateRecordLocally(table, id, changes);
    result["locally_updated"] = 1;
    co_return result;
}

QCoro::Task<Json> remove(const FeatureService &service, QString table, QString id, QUrl url, QString what)
{
    LocalDatabase &db = service.database();
    if (service.token()) {
        try {
            HttpResponse response = co_await service.send("DELETE", url);
            Json reply = ApiClient::decode(response);
            // Deleted on the service: hide the row here too, without a flag.
            co_await db.markRecordSyncNeeded(table, id, QStringLiteral("delete"));
            co_await db.clearRecordUpdated(table, id);
            co_return reply;
        } catch (const std::exception &error) {
            qCWarning(lcHttp).noquote() << what + " error, deleting locally:" << error.what();
        }
    }
    co_await db.markRecordSyncNeeded(table, id, QStringLiteral("delete"));
    Json result = Json::object();
    result["id"] = id.toStdString();
    result["status"] = "deleted_locally";
    co_return result;
}

} // namespace RecordWrite
