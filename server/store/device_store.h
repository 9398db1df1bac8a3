#pragma once

#include "http/json.h"
#include "store/sql_connection.h"

#include <QString>

#include <optional>
#include <vector>

namespace srv {

struct DeviceRow
{
    QString id;           // the service's id (what the program keeps as current device id)
    QString deviceId;     // the client's own stable id
    QString deviceType;
    QString deviceName;
    bool active = true;
    QString lastLoginAt;
    QString createdAt;
};

// The devices a user signed in from.
class DeviceStore
{
public:
    explicit DeviceStore(SqlConnection &db) : _db(db) {}

    // A sign-in with credentials: creates the device or reactivates it.
    DeviceRow signIn(const QString &userId, const QString &deviceId, const QString &type,
                     const QString &name);
    // The program's start-up registration: creates or refreshes the device
    // but never reactivates one that was deactivated.
    DeviceRow registerDevice(const QString &userId, const QString &deviceId, const QString &type,
                             const QString &name);
    std::vector<DeviceRow> list(const QString &userId);
    std::optional<DeviceRow> byServiceId(const QString &userId, const QString &id);
    void deactivate(const QString &userId, const QString &id);

    static Json toJson(const DeviceRow &row);

private:
    std::optional<DeviceRow> byClientId(const QString &userId, const QString &deviceId);
    DeviceRow upsert(const QString &userId, const QString &deviceId, const QString &type,
                     const QString &name, bool reactivate);
    SqlConnection &_db;
};

} // namespace srv
