/*
 * Turns a device's JSON record and platform code into the title, time line, icon and colour that
 * present it. title and timeLine read members through field, which gives JSON null in place of a
 * missing one, and fall back step by step until there is a text to show.
 */
#include "utils/device_text.h"

#include <QHash>

namespace {

// Returns a reference, not a copy: into the given object, or to a static null that outlives the
// call. The object must therefore outlive the use of the result.
const Json &field(const Json &object, const char *key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

} // namespace

namespace DeviceText {

QString platformLabel(const QString &deviceType)
{
    if (deviceType.isEmpty())
        return QStringLiteral("Unknown");
    static const QHash<QString, QString> labels{
        {QStringLiteral("android"), QStringLiteral("Android")}, {QStringLiteral("ios"), QStringLiteral("iOS")},
        {QStringLiteral("windows"), QStringLiteral("Windows")}, {QStringLiteral("macos"), QStringLiteral("macOS")},
        {QStringLiteral("linux"), QStringLiteral("Linux")},     {QStringLiteral("web"), QStringLiteral("Web")},
    };
    // The code itself is the default value, so an unlisted or differently cased one comes back as
    // given.
    return labels.value(deviceType, deviceType);
}

PlatformLook platformLook(const QString &deviceType)
{
    if (deviceType == QLatin1String("android"))
        return {QStringLiteral("android"), QColor(0x3D, 0xDC, 0x84)};
    if (deviceType == QLatin1String("ios"))
        return {QStringLiteral("phone_iphone"), QColor(0x1F, 0x23, 0x29)};
    if (deviceType == QLatin1String("windows"))
        return {QStringLiteral("desktop_windows"), QColor(0x00, 0x78, 0xD4)};
    if (deviceType == QLatin1String("macos"))
        return {QStringLiteral("laptop_mac"), QColor(0x8E, 0x44, 0xAD)};
    if (deviceType == QLatin1String("linux"))
        return {QStringLiteral("computer"), QColor(0x00, 0x96, 0x88)};
    if (deviceType == QLatin1String("web"))
        return {QStringLiteral("language"), QColor(0xF5, 0x7C, 0x00)};
    return {QStringLiteral("devices_other"), QColor(0x8A, 0x90, 0x99)};
}

QString title(const Json &device)
{
    const QString name = jStr(field(device, "device_name"));
    if (!name.isEmpty())
        return name;
    return platformLabel(jStr(field(device, "device_type")));
}

QString localTime(const QString &iso)
{
    // On a machine at UTC+8, "2024-03-05T06:07:09Z" becomes "2024-03-05 14:07".
    if (const std::optional<QDateTime> parsed = parseIsoDateTime(iso))
        return parsed->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (iso.size() < 16)
        return iso;
    // Without a parsed time there is no zone conversion. 16 is the length of "yyyy-MM-dd HH:mm",
    // so in a text of that shape the seconds and a zone suffix fall away.
    QString text = iso;
    if (const qsizetype t = text.indexOf(QLatin1Char('T')); t >= 0)
        text[t] = QLatin1Char(' ');
    return text.left(16);
}

QString timeLine(const Json &device)
{
    const QString lastLogin = jStr(field(device, "last_login_at"));
    if (!lastLogin.isEmpty())
        return QStringLiteral("最后登录 ") + localTime(lastLogin);
    const QString created = jStr(field(device, "created_at"));
    if (!created.isEmpty())
        return QStringLiteral("创建于 ") + localTime(created);
    return QStringLiteral("尚未登录");
}

} // namespace DeviceText
