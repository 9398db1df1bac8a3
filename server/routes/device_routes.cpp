// The devices a user signed in from.

#include "routes/routes.h"

#include "http/json_input.h"
#include "store/device_store.h"
#include "store/sql_connection.h"
#include "store/token_store.h"

namespace srv::Routes {

namespace {

using namespace JsonInput;

Response listDevices(Request &request)
{
    Json list = Json::array();
    for (const DeviceRow &row : DeviceStore(request.database()).list(request.userId()))
        list.push_back(DeviceStore::toJson(row));
    return Response::json(list);
}

// Registers a device without issuing a token, unlike signing in. An overlong identifier is
// refused, because cutting it could make two devices look the same, while the type and name are
// simply cut to 32 and 128 characters.
Response registerDevice(Request &request)
{
    const Json body = request.jsonObject();
    const QString deviceId = requiredText(body, "device_id", QStringLiteral("设备标识")).trimmed();
    checkLength(deviceId, 128, QStringLiteral("设备标识"));
    const QString type = optText(body, "device_type").value_or(QString()).trimmed().left(32);
    const QString name = optText(body, "device_name").value_or(QString()).trimmed().left(128);
    SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
    // A device deactivated elsewhere stays deactivated: the answer's
    // "is_active": false tells the program to sign out.
    const DeviceRow row = DeviceStore(request.database()).registerDevice(request.userId(), deviceId, type, name);
    transaction.commit();
    return Response::json(DeviceStore::toJson(row));
}

// The id in the path is the service's own id for the device, the one tokens carry, and not the
// identifier the client chose.
Response deactivateDevice(Request &request)
{
    const QString id = request.param(0);
    DeviceStore devices(request.database());
    // The lookup, the deactivation and the token removal share this transaction. A device is
    // therefore not left inactive with its tokens still valid, and the two refusals below leave
    // before anything is changed.
    SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
    const auto device = devices.byServiceId(request.userId(), id);
    if (!device)
        throw HttpError(404, QStringLiteral("设备不存在"));
    // The caller's own device is refused, since the request would end the very session it came in
    // on.
    if (id == request.user().deviceId)
        throw HttpError(400, QStringLiteral("不能注销当前设备"));
    devices.deactivate(request.userId(), id);
    // The device's sessions end with it.
    TokenStore(request.database()).revokeDevice(request.userId(), id);
    transaction.commit();
    Json answer = Json::object();
    answer["id"] = id.toStdString();
    answer["is_active"] = false;
    return Response::json(answer);
}

} // namespace

void addDeviceRoutes(Router &router)
{
    router.get(QStringLiteral("/auth/devices"), listDevices);
    router.post(QStringLiteral("/auth/devices/register"), registerDevice);
    router.post(QStringLiteral("/auth/devices/{id}/deactivate"), deactivateDevice);
}

} // namespace srv::Routes
