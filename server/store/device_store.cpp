#include "store/device_store.h"

#include "auth/secrets.h"
#include "util/timestamp.h"

namespace srv {

namespace {

const QString kColumns = QStringLiteral(
    "id, device_id, device_type, device_name, is_active, last_login_at, created_at");

DeviceRow fromRow(const QVariantList &v)
{
    DeviceRow row;
    row.id = v.at(0).toString();
    row.deviceId = v.at(1).toString();
    row.deviceType = v.at(2).toString();
    row.deviceName = v.at(3).toString();
    row.active = v.at(4).toLongLong() != 0;
    row.lastLoginAt = v.at(5).toString();
    row.createdAt = v.at(6).toString();
    return row;
}

Json textOrNull(const QString &text)
{
    return text.isEmpty() ? Json(nullptr) : Json(text.toStdString());
}

} // namespace

std::optional<DeviceRow> DeviceStore::byClientId(const QString &userId, const QString &deviceId)
{
    const SqlResult result = _db.exec(
        QStringLiteral("SELECT %1 FROM devices WHERE user_id = ? AND device_id = ?").arg(kColumns),
        {userId, deviceId});
    if (result.empty())
        return std::nullopt;
    return fromRow(result.rows.front());
}

std::optional<DeviceRow> DeviceStore::byServiceId(const QString &userId, const QString &id)
{
    const SqlResult result = _db.exec(
        QStringLiteral("SELECT %1 FROM devices WHERE user_id = ? AND id = ?").arg(kColumns), {userId, id});
    if (result.empty())
        return std::nullopt;
    return fromRow(result.rows.front());
}

DeviceRow DeviceStore::upsert(const QString &userId, const QString &deviceId, const QString &type,
                              const QString &name, bool reactivate)
{
    const QString now = Timestamp::now();
    if (auto existing = byClientId(userId, deviceId)) {
        DeviceRow row = *existing;
        if (!type.isEmpty())
            row.deviceType = type;
        if (!name.isEmpty())
            row.deviceName = name;
        if (reactivate)
            row.active = true;
        if (row.active)
            row.lastLoginAt = now;
        _db.exec(QStringLiteral("UPDATE devices SET device_type = ?, device_name = ?, is_active = ?, "
                                "last_login_at = ?, updated_at = ? WHERE id = ?"),
                 {row.deviceType, row.deviceName, QVariant::fromValue<qlonglong>(row.active ? 1 : 0),
                  row.lastLoginAt.isEmpty() ? nullText() : QVariant(row.lastLoginAt), now, row.id});
        return row;
    }
    DeviceRow row;
    row.id = Secrets::newId();
    row.deviceId = deviceId;
    row.deviceType = type;
    row.deviceName = name;
    row.active = true;
    row.lastLoginAt = now;
    row.createdAt = now;
    try {
        _db.exec(QStringLiteral("INSERT INTO devices (id, user_id, device_id, device_type, device_name, "
                                "is_active, last_login_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?)"),
                 {row.id, userId, deviceId, type, name, now, now, now});
    } catch (const SqlError &error) {
        // Registered by a parallel request a moment ago.
        if (error.kind() == SqlError::Kind::UniqueViolation) {
            if (auto existing = byClientId(userId, deviceId))
                return *existing;
        }
        throw;
    }
    return row;
}

DeviceRow DeviceStore::signIn(const QString &userId, const QString &deviceId, const QString &type,
                              const QString &name)
{
    return upsert(userId, deviceId, type, name, true);
}

DeviceRow DeviceStore::registerDevice(const QString &userId, const QString &deviceId,
                                      const QString &type, const QString &name)
{
    return upsert(userId, deviceId, type, name, false);
}

std::vector<DeviceRow> DeviceStore::list(const QString &userId)
{
    const SqlResult result = _db.exec(
        QStringLiteral("SELECT %1 FROM devices WHERE user_id = ? AND is_active = 1 "
                       "ORDER BY last_login_at DESC, created_at DESC").arg(kColumns),
        {userId});
    std::vector<DeviceRow> rows;
    for (const QVariantList &v : result.rows)
        rows.push_back(fromRow(v));
    return rows;
}

void DeviceStore::deactivate(const QString &userId, const QString &id)
{
    _db.exec(QStringLiteral("UPDATE devices SET is_active = 0, updated_at = ? WHERE user_id = ? AND id = ?"),
             {Timestamp::now(), userId, id});
}

Json DeviceStore::toJson(const DeviceRow &row)
{
    Json device = Json::object();
    device["id"] = row.id.toStdString();
    device["device_id"] = row.deviceId.toStdString();
    device["device_type"] = textOrNull(row.deviceType);
    device["device_name"] = textOrNull(row.deviceName);
    device["is_active"] = row.active;
    device["last_login_at"] = textOrNull(row.lastLoginAt);
    device["created_at"] = row.createdAt.toStdString();
    return device;
}

} // namespace srv
